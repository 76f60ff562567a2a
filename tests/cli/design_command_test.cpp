// The design command: the worked examples come out as the workbench gives
// them, every edit is refused as its editor refuses it, units convert, a
// driver is found by number or name, and the files it writes read back.
#include "cli_run.hpp"

#include "design_file/saved_design.hpp"
#include "designs/design_options.hpp"
#include "designs/failures.hpp"
#include "designs/solve_design.hpp"
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tuneloft {
namespace {

using testing::run_command;
using json = nlohmann::json;

driver make(const char* brand, const char* model, double fs, double qts, double qes, double vas) {
    return testing::cli_test_driver(brand, model, fs, qts, qes, vas);
}

// The drivers of the worked examples: a ported one (Qts 0.3, fs 30 Hz,
// Vas 2) and a closed one (Qts 0.8, fs 40 Hz, Vas 1).
struct design_files : ::testing::Test {
    // Googletest makes a new fixture object for each test, so this is constructed before SetUp
    // writes the driver file and destroyed after the test body. The relative file names used below
    // therefore fall within its lifetime.
    testing::working_directory dir;
    void SetUp() override {
        // The order of the records is what gives the drivers their numbers: 1 is V30, 2 is S40 and
        // 3 is S40B. Many cases below call them by number, and the ambiguous-name test expects 2
        // and 3 in its list. S40 is on purpose the beginning of S40B, so moving, renaming or
        // adding a record changes what those tests expect.
        std::string text = driver_record_text(make("Vented", "V30", 30, 0.3, 0.33, 2)) +
                           driver_record_text(make("Sealed", "S40", 40, 0.8, 0.88, 1)) +
                           driver_record_text(make("Sealed", "S40B", 40, 0.8, 0.88, 1.5));
        // This is the file the commands below read when no --file is given.
        testing::write_bytes("speaker.dat", text);
    }
    // Runs the design command with --json and returns its parsed output. The list is taken by
    // value because the command name and the flag are added to it; callers therefore pass the
    // options without "design".
    json design_json(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "design");
        arguments.push_back("--json");
        testing::cli_outcome o = run_command(arguments);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // stand in a function that returns one. The command's error text is printed with the
        // failure.
        EXPECT_EQ(o.status, 0) << o.err;
        // After a failed run the output need not be JSON and parsing it could throw, so a null
        // value is returned. Reading a number from that null then throws in the caller, which ends
        // the test there.
        return o.status == 0 ? json::parse(o.out) : json();
    }
};

TEST_F(design_files, TheWorkedExamplesComeOutAsTheWorkbenchShowsThem) {
    json ported = design_json({"1"});
    // The expected figures agree with 15 x Qts^2.87 x Vas and 0.42 x fs x Qts^-0.9: 15 x 0.3^2.87
    // x 2 = 0.94724 cubic feet, and 0.42 x 30 x 0.3^-0.9 = 37.236 Hz. No --box is given, and this
    // driver comes out ported.
    EXPECT_NEAR(ported["vb_ft3"].get<double>(), 0.9472383, 1e-7);
    EXPECT_NEAR(ported["fb_hz"].get<double>(), 37.2358623, 1e-6);
    EXPECT_EQ(ported["f3_hz"].get<double>(), 41);
    EXPECT_EQ(ported["slope_db_per_octave"].get<double>(), 19);
    // Index i of a curve stands for 10 + i Hz and its values are whole tenths of a decibel. So
    // index 0 is -43.7 dB at 10 Hz, and index 31 is -3.2 dB at 41 Hz, the cut-off frequency
    // expected above. Index 190 is 200 Hz, the last point.
    EXPECT_EQ(ported["curves"]["response_tenths_db"][0], -437);
    EXPECT_EQ(ported["curves"]["response_tenths_db"][31], -32);
    EXPECT_EQ(ported["curves"]["response_tenths_db"][190], -1);
    EXPECT_EQ(ported["curves"]["maxpower_w"][0], 28);
    EXPECT_EQ(ported["curves"]["maxpower_w"][10], 86);
    EXPECT_EQ(ported["curves"]["maxresponse_tenths_db"][0], 593);
    EXPECT_EQ(ported["curves"]["maxresponse_tenths_db"][90], 1080);
    EXPECT_EQ(ported["curves"]["frequency_hz"].size(), 191u);
    const std::vector<std::string> report = {
        "Vented V30 test driver",
        "Single driver configuration.",
        "The optimum box volume is 0.95 cubic feet.",
        "The box frequency is 37.2 hz.",
        "The cut off frequency is 41.0 hz at a slope of - 19.0 decibels/octave.",
        "The amplifier is supplying 100 watts at 8 ohms.",
    };
    // The whole list is compared, so a line added, dropped or moved fails as well as a changed
    // word. The figures are the ones above rounded for reading: 0.9472 becomes 0.95 and 37.2359
    // becomes 37.2.
    EXPECT_EQ(ported["report"].get<std::vector<std::string>>(), report);

    // "Sealed S40" is also the beginning of driver 3's name, so this call already depends on an
    // exact name being preferred. With Qts 0.8 and no --box the design comes out closed.
    json closed = design_json({"Sealed S40"});
    EXPECT_EQ(closed["box"], "closed");
    EXPECT_EQ(closed["design"]["box"], "closed");
    // The three closed figures hang together through the ratio Qtc / Qts = 0.9 / 0.8 = 1.125. The
    // volume is Vas / (1.125^2 - 1) = 1 / 0.265625 = 3.7647 cubic feet, and the resonance is 40 x
    // 1.125 = 45 Hz.
    EXPECT_NEAR(closed["qtc"].get<double>(), 0.9, 1e-9);
    EXPECT_NEAR(closed["vb_ft3"].get<double>(), 3.7647059, 1e-7);
    EXPECT_NEAR(closed["fc_hz"].get<double>(), 45, 1e-9);
    EXPECT_EQ(closed["fb_hz"], nullptr);
    EXPECT_EQ(closed["report"][3], "The system Q is 0.9.");
}

TEST_F(design_files, TheTextShowsTheReportThenTheMetricSummary) {
    // One round duct 3 inches across has an area of pi x 9 / 4 = 7.07 square inches, the figure
    // looked for at the end. The duct also gives the port air speed line something to report.
    testing::cli_outcome o = run_command({"design", "1", "--duct", "1x3in"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "Vented V30 test driver");
    // The labels are looked for anywhere in the output; only the report's first line has its place
    // checked. The box volume is the optimum of the worked example in liters, 0.9472 x 28.32 =
    // 26.8.
    for (const char* label :
         {"Box volume:           26.8 l", "Tuning:               37.2 Hz", "Duct:",
          "Peak cone excursion:", "Peak port air speed:", "Highest group delay:", "Impedance:"})
        EXPECT_NE(o.out.find(label), std::string::npos) << label;
    EXPECT_NE(o.out.find("The duct is 7.07 square inches by"), std::string::npos);
}

TEST_F(design_files, EditsApplyInOrderAsTheirEditorsMakeThem) {
    // Closed, volume: the worked example of the volume editor.
    std::string text = driver_record_text(make("Ed", "E1", 30, 0.4, 0.44, 2));
    // A file of its own, so the three drivers of speaker.dat keep their numbers. "1" together with
    // --file means the first driver of that file.
    testing::write_bytes("edit.dat", text);
    // With Vas 2 and a volume of 1, Vas / Vb is 2, and both fs and Qts rise by sqrt(1 + 2). That
    // gives 30 x 1.732 = 51.96 Hz and 0.4 x 1.732 = 0.693.
    json j = design_json({"1", "--file", "edit.dat", "--box", "closed", "--volume", "1"});
    EXPECT_NEAR(j["fc_hz"].get<double>(), 30 * std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(j["qtc"].get<double>(), 0.4 * std::sqrt(3.0), 1e-9);
    EXPECT_EQ(j["report"][2], "The box volume is 1.00 cubic feet.");
    // Ported: 2 cubic feet tunes to fs exactly; the duct of the port editor.
    j = design_json({"1", "--file", "edit.dat", "--box", "ported", "--volume", "2", "--tuning",
                     "30", "--duct", "1x2"});
    EXPECT_EQ(j["fb_hz"].get<double>(), 30);
    // A single duct 2 inches across has a radius of 1 inch, so its area is pi square inches. The
    // length is checked more loosely, to a thousandth of an inch.
    EXPECT_NEAR(j["duct_area_in2"].get<double>(), 3.14159265, 1e-7);
    EXPECT_NEAR(j["duct_length_in"].get<double>(), 3.137, 1e-3);
    // The system Q sets the volume; the power is the amplifier's total.
    j = design_json(
        {"1", "--file", "edit.dat", "--box", "closed", "--qtc", "0.8", "--power", "50"});
    // 0.8 is twice this driver's Qts of 0.4, so by the relation used above Vas / Vb has to be 2^2
    // - 1 = 3. The Q read back must be the one asked for to within rounding, although it is
    // reached by way of a volume.
    EXPECT_NEAR(j["qtc"].get<double>(), 0.8, 1e-12);
    EXPECT_EQ(j["amp_rms_w"], 50);
    j = design_json({"1", "--file", "edit.dat", "--arrangement", "push-pull", "--wiring", "series",
                     "--power", "50"});
    // The 50 watts asked for are shared by the two drivers, so the figure kept for each is 25
    // while the report still names the total. Series wiring doubles the 8 ohms reported for a
    // single driver to 16. The blank at the start of the report line is part of the expected text.
    EXPECT_EQ(j["amp_rms_w"], 25);
    EXPECT_EQ(j["report"].back(), " total of 50 watts at 16 ohms.");
}

TEST_F(design_files, ValuesTakeTheUnitsTheEditorsOffer) {
    auto volume_of = [&](const char* typed) {
        return design_json({"1", "--volume", typed})["vb_ft3"].get<double>();
    };
    // 56.64 / 28.32 = 2 exactly in the program's own liters. EXPECT_DOUBLE_EQ allows a difference
    // of four units in the last place, so a more exact 28.3168 liters to the cubic foot would give
    // 2.0002 and fail here.
    EXPECT_DOUBLE_EQ(volume_of("56.64l"), 2.0);
    EXPECT_DOUBLE_EQ(volume_of("56.64L"), 2.0);
    EXPECT_DOUBLE_EQ(volume_of("2ft3"), 2.0);
    EXPECT_DOUBLE_EQ(volume_of("2"), 2.0);
    auto area_of = [&](const char* typed) {
        return design_json({"1", "--duct", typed})["duct_area_in2"].get<double>();
    };
    double two_inches = area_of("1x2");
    // 5.08 cm and 50.8 mm are both 2 inches. The three spellings need not give the same last bit
    // after conversion, hence a tolerance in place of equality.
    for (const char* same : {"1x2in", "1x5.08cm", "1x50.8mm"})
        EXPECT_NEAR(area_of(same), two_inches, 1e-12) << same;
    // Three numbers mean a count, a width and a height, where two mean a count and a diameter: 2
    // ducts of 2 x 3 inches make 12 square inches. A unit at the end applies to both sides, as
    // 5.08 x 7.62 cm is again 2 x 3 inches.
    EXPECT_NEAR(area_of("2x2x3"), 12, 1e-12);
    EXPECT_NEAR(area_of("2x5.08x7.62cm"), 12, 1e-9);
    EXPECT_NEAR(design_json({"1", "--tuning", "35hz"})["fb_hz"].get<double>(), 35, 1e-12);
    EXPECT_EQ(design_json({"1", "--power", "80W"})["amp_rms_w"], 80);
}

TEST_F(design_files, EachRefusalHasItsEditorsWordsAndStatusTwo) {
    struct refusal {
        std::vector<std::string> arguments;
        const char* line;
    };
    // Several cases sit just at a limit. Driver 2 has Qts 0.8, so a system Q of 0.8 is refused for
    // being equal, not smaller. An isobaric pair needs 2 watts because each of its drivers needs
    // 1. --from 300 is refused without any --to, because the end frequency left at its default
    // lies below 300.
    const refusal cases[] = {
        {{"1", "--volume", "0"}, "Invalid box volume."},
        {{"1", "--volume", "big"}, "Invalid box volume."},
        {{"1", "--volume", "0l"}, "Invalid box volume."},
        {{"1", "--volume", "1e9"}, "The box volume must be less than 100000000 cubic feet."},
        {{"1", "--volume", "1e9l"}, "The box volume must be less than 100000000 liters."},
        {{"2", "--qtc", "0.8"}, "Sorry, it must be larger than the driver's Q."},
        {{"2", "--qtc", "x"}, "The system Q must be a number."},
        {{"1", "--qtc", "0.8"}, "The system Q is for a closed box; a ported box has a Q loss"},
        {{"1", "--qloss", "2.9"}, "Accuracy is lost for Qloss less than three."},
        {{"1", "--qloss", "q"}, "The Q loss must be a number."},
        {{"2", "--qloss", "7"}, "The Q loss is for a ported box; this one is closed"},
        {{"1", "--tuning", "0"}, "The port frequency must be a number above zero."},
        {{"1", "--tuning", "1e9"}, "The port frequency must be less than 100000000 hz."},
        {{"2", "--tuning", "30"}, "The port frequency is for a ported box; this one is closed"},
        {{"1", "--duct", "0x2"}, "The number of ducts must be a whole number above zero."},
        {{"1", "--duct", "1.5x2"}, "The number of ducts must be a whole number above zero."},
        {{"1", "--duct", "1x0"}, "The duct size must be a number above zero."},
        {{"1", "--duct", "1x2furlongs"}, "The duct size must be a number above zero."},
        {{"1", "--duct", "1x1e9"}, "The duct size must be less than 100000000 inches."},
        {{"1", "--power", "0.5"}, "The amplifier power must be at least 1 watt."},
        {{"1", "--arrangement", "isobaric", "--power", "1"},
         "The amplifier power must be at least 2 watts."},
        {{"1", "--power", "40000"},
         "The amplifier power can be at most 32767 watts for each driver."},
        {{"1", "--power", "lots"}, "The amplifier power must be a number."},
        {{"1", "--box", "bandpass"},
         "--box must be closed, ported, bandpass4 or passive, not \"bandpass\""},
        {{"1", "--arrangement", "triple"},
         "--arrangement must be single, isobaric, push-pull or side-by-side, not \"triple\""},
        {{"1", "--wiring", "star"}, "--wiring must be parallel or series, not \"star\""},
        {{"1", "--from", "300"},
         "the frequencies must lie from 1 Hz to 20000 Hz, --from below --to"},
        {{"1", "--json", "--csv"}, "give --json or --csv, not both"},
        {{}, "name a DRIVER (its number or part of its name) or --load a design"},
        {{"9"}, "there is no driver 9; the file holds 3 (1 to 3)"},
        {{"Nobody"}, "no driver matches \"Nobody\""},
        {{"1", "--file", "missing.dat"}, "Sorry, missing.dat was not found."},
        {{"1", "--file", "."}, "Sorry, . is a directory, not a driver file."},
    };
    for (const refusal& c : cases) {
        // The cases are const, so the command name goes into a copy. The case with an empty list
        // then runs plain "design" and must ask for a driver.
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "design");
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 2) << c.line;
        // The whole of the error output is compared, so a refusal has to be one line with the
        // program's name in front, with no second message after it.
        EXPECT_EQ(o.err, std::string("tuneloft-cli: ") + c.line + "\n");
        EXPECT_EQ(o.out, "") << c.line;
    }
}

TEST_F(design_files, AnAmbiguousNameListsItsMatchesAndAnExactOneWins) {
    // The name is matched without regard to case and as a part of brand and model. When several
    // drivers match, none is chosen: the command fails and lists each with the number that would
    // single it out.
    testing::cli_outcome o = run_command({"design", "sealed"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "tuneloft-cli: \"sealed\" matches 2 drivers; name one by its number or more "
                     "of its name:\n  2  Sealed S40\n  3  Sealed S40B\n");
    // "SEALED s40" is contained in the names of drivers 2 and 3, yet it equals the whole name of
    // driver 2, and that settles it.
    EXPECT_EQ(design_json({"SEALED s40"})["design"]["driver"]["model"], "S40");
    EXPECT_EQ(design_json({"s40b"})["design"]["driver"]["model"], "S40B");
    // "3" also occurs in "V30", so this holds the rule that an argument which is a number is taken
    // as the driver's position in the file and not as part of a name.
    EXPECT_EQ(design_json({"3"})["design"]["driver"]["model"], "S40B");
}

TEST_F(design_files, WarningsGoToStderrAndTheDesignIsStillMade) {
    // The test drivers are rated at 100 watts, so 150 brings the warning. Exceeding the rating is
    // not a refusal: the status stays 0.
    testing::cli_outcome o = run_command({"design", "1", "--power", "150"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "tuneloft-cli: Warning: Running a driver at more than it's rated power may "
                     "cause damage to the driver!\n");
    // A duct too wide for its tuning is dropped, as the port editor drops it.
    o = run_command({"design", "1", "--tuning", "150", "--duct", "1x2", "--json"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "tuneloft-cli: Duct needs to be bigger.\n");
    // The message went to the error stream, which leaves the standard output as JSON that still
    // parses. The design is made without the duct, and its area reads null.
    EXPECT_EQ(json::parse(o.out)["duct_area_in2"], nullptr);
}

// Reads a table of numbers written as text, one row a line. Empty lines and lines starting with
// "*", the comment mark of FRD and ZMA files, are skipped. A file that cannot be opened gives no
// rows, which the callers' size checks catch.
std::vector<std::vector<double>> numbers_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*')
            continue;
        std::istringstream fields(line);
        std::vector<double> row;
        double x;
        // The row ends at the first field that is not a number or at the end of the line, so a
        // row's length tells how many numbers the line began with.
        while (fields >> x)
            row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(design_files, FrdZmaAndCsvHoldTheExtendedQuantities) {
    testing::cli_outcome o = run_command({"design", "1", "--duct", "1x3", "--frd", "a.frd", "--zma",
                                          "a.zma", "--json", "--points-per-octave", "12"});
    ASSERT_EQ(o.status, 0) << o.err;
    json extended = json::parse(o.out)["extended"];
    std::size_t n = extended["frequency_hz"].size();
    // The point after the last would be 10 x 2^(52/12) = 201.6 Hz, past the 200 Hz at which the
    // range ends. Steps 0 to 51 make the 52 points.
    ASSERT_EQ(n, 52u); // 10 Hz to 10 * 2^(51/12) = 190 Hz, 12 points an octave
    auto frd = numbers_of("a.frd");
    auto zma = numbers_of("a.zma");
    // These checks must stop the test, since the loop below indexes both tables up to n.
    ASSERT_EQ(frd.size(), n);
    ASSERT_EQ(zma.size(), n);
    // The FRD file is at 2.83 V where no drive was asked for: the design's
    // own level moved by the ratio of the voltages, the phase the same.
    json design = json::parse(o.out);
    // A level follows the voltage as 20 log10 of the ratio. A design driven at 28.3 V would be
    // shifted by -20 dB, for example, and one at 2.83 V by nothing. The impedance columns are
    // compared without any shift because they do not depend on the drive.
    const double at_283_db = 20 * std::log10(2.83 / design["drive"]["amplifier_v"].get<double>());
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(frd[i].size(), 3u);
        EXPECT_NEAR(frd[i][0], extended["frequency_hz"][i].get<double>(), 1e-4);
        EXPECT_NEAR(frd[i][1], extended["spl_db"][i].get<double>() + at_283_db, 1e-4);
        EXPECT_NEAR(frd[i][2], extended["phase_deg"][i].get<double>(), 1e-4);
        EXPECT_NEAR(zma[i][1], extended["impedance_ohm"][i].get<double>(), 1e-4);
        EXPECT_NEAR(zma[i][2], extended["impedance_phase_deg"][i].get<double>(), 1e-4);
    }
    // Without --points-per-octave the rows come one a hertz from 10 to 200 Hz, which makes the 191
    // counted below.
    o = run_command({"design", "1", "--csv"});
    ASSERT_EQ(o.status, 0);
    std::istringstream csv(o.out);
    std::string header, row;
    std::getline(csv, header);
    // The header is compared whole because programs that read the file find a quantity by its
    // column. port_velocity_m_s and radiator_excursion_mm are neighbours, so a design with neither
    // a duct nor a radiator shows two commas in a row.
    EXPECT_EQ(header, "frequency_hz,response_db,phase_deg,group_delay_ms,spl_db,max_spl_db,"
                      "max_power_w,excursion_mm,port_velocity_m_s,radiator_excursion_mm,"
                      "impedance_ohm,impedance_phase_deg");
    int rows = 0;
    while (std::getline(csv, row)) {
        ++rows;
        // Without a duct the air speed column stays empty, as the radiators' does.
        EXPECT_NE(row.find(",,"), std::string::npos) << row;
    }
    EXPECT_EQ(rows, 191);
}

TEST_F(design_files, AKeptDesignIsComputedAgainWhenLoaded) {
    testing::cli_outcome made =
        run_command({"design", "1", "--volume", "30l", "--tuning", "33", "--duct", "2x5cm",
                     "--power", "60", "--json", "--save", "kept.json"});
    ASSERT_EQ(made.status, 0) << made.err;
    testing::cli_outcome loaded = run_command({"design", "--load", "kept.json", "--json"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The outputs are compared byte for byte. This holds only if each input is written to the file
    // and read back without loss, since the results are worked out anew from them.
    EXPECT_EQ(loaded.out, made.out);
    // An option given with --load changes the kept design's edit.
    json changed = design_json({"--load", "kept.json", "--power", "80"});
    EXPECT_EQ(changed["amp_rms_w"], 80);
    // The tuning was not given again, so it must still be the 33 Hz kept in the file: an option
    // replaces its own edit and leaves the others alone.
    EXPECT_EQ(changed["fb_hz"].get<double>(), 33);

    // Stored results are never trusted: only the inputs count.
    json kept = json::parse(testing::read_bytes("kept.json"));
    EXPECT_FALSE(kept.contains("curves"));
    // Changing an input by hand in the file must change the result that follows from it.
    kept["edits"]["tuning_hz"] = 36;
    testing::write_bytes("edited.json", kept.dump());
    EXPECT_EQ(design_json({"--load", "edited.json"})["fb_hz"].get<double>(), 36);

    // Each case spoils one thing in a design that is otherwise good, so the line expected can only
    // be about that one thing.
    struct broken {
        std::function<void(json&)> change;
        const char* line;
    };
    const broken cases[] = {
        {[](json& j) { j["version"] = 3; },
         "version 3 is not 1 to 2, the versions this program reads"},
        {[](json& j) { j["driver"].erase("fs_hz"); }, "driver.fs_hz is missing"},
        {[](json& j) { j.erase("edits"); }, "edits is missing"},
        {[](json& j) { j["driver"]["qes"] = "low"; }, "driver.qes must be a number"},
        {[](json& j) { j["box"] = "horn"; },
         "box must be closed, ported, bandpass4 or passive, not \"horn\""},
        {[](json& j) { j["driver"]["model"] = "ABCDEFGHIJ"; },
         "driver.model is longer than 9 characters"},
        {[](json& j) { j["edits"]["colour"] = 1; },
         "edits.colour is not an edit this program knows"},
    };
    for (const broken& c : cases) {
        // A fresh copy for each case, so that the damage of one does not carry over to the next.
        json j = kept;
        c.change(j);
        testing::write_bytes("broken.json", j.dump());
        testing::cli_outcome o = run_command({"design", "--load", "broken.json"});
        EXPECT_EQ(o.status, 2) << c.line;
        // The message starts with the file's name and then gives the path of the field within it,
        // such as driver.fs_hz, so that a hand-edited file can be put right.
        EXPECT_EQ(o.err, std::string("tuneloft-cli: broken.json: ") + c.line + "\n");
    }
    testing::write_bytes("broken.json", "{not json");
    // The brace is column 1 and the "n" of "not" column 2. That letter could still begin the
    // literal null, so the parser gives up at the "o" in column 3.
    EXPECT_EQ(run_command({"design", "--load", "broken.json"}).err,
              "tuneloft-cli: broken.json: not JSON at line 1, column 3 (invalid "
              "literal; expected string literal)\n");
    // A driver named beside --load is refused, as the kept design already holds its own driver.
    EXPECT_EQ(run_command({"design", "1", "--load", "kept.json"}).status, 2);
}

TEST_F(design_files, BandpassAndPassiveRadiatorBoxesWithTheirOwnInputs) {
    json bandpass = design_json({"1", "--box", "bandpass4", "--rear", "40l", "--front", "25l",
                                 "--tuning", "55", "--duct", "1x8cm"});
    EXPECT_EQ(bandpass["box"], "bandpass4");
    // For a bandpass box vb_l stands for the closed rear chamber; the ported front one has its own
    // field. The curves of whole tenths are null for this box, and its results are under
    // "extended" and "summary".
    EXPECT_NEAR(bandpass["vb_l"].get<double>(), 40, 1e-9);
    EXPECT_NEAR(bandpass["front_l"].get<double>(), 25, 1e-9);
    EXPECT_EQ(bandpass["fb_hz"].get<double>(), 55);
    EXPECT_EQ(bandpass["curves"], nullptr);
    json band = bandpass["summary"]["passband"];
    double lower = band["lower_hz"].get<double>(), upper = band["upper_hz"].get<double>();
    double peak_hz = band["peak_spl"]["frequency_hz"].get<double>();
    EXPECT_LT(lower, peak_hz);
    EXPECT_GT(upper, peak_hz);
    EXPECT_GT(band["gain_db"].get<double>(), 0);
    // The extended SPL is 3 dB below the peak at the passband's lower edge.
    json at_edge =
        design_json({"1", "--box", "bandpass4", "--rear", "40l", "--front", "25l", "--tuning", "55",
                     "--from", std::to_string(lower), "--to", std::to_string(lower + 1)});
    EXPECT_NEAR(at_edge["extended"]["spl_db"][0].get<double>(),
                band["peak_spl"]["value"].get<double>() - 3, 0.05);
    EXPECT_FALSE(bandpass["extended"]["port_velocity_m_s"].is_null());

    // The radiator's parts are count, diameter, own resonance, Qms and Vas: one of 12 inches, 20
    // Hz, 5 and 80 liters. The 3 mm of --radiator-xmax is set low enough for the radiator to
    // exceed it and bring the warning counted below.
    json passive = design_json({"1", "--box", "passive", "--volume", "50l", "--radiator",
                                "1:12in:20:5:80l", "--radiator-xmax", "3"});
    EXPECT_EQ(passive["box"], "passive");
    double tuning = passive["summary"]["radiator_tuning_hz"].get<double>();
    EXPECT_GT(tuning, 20); // the box's air stiffens the radiator above its own fs
    EXPECT_EQ(passive["fb_hz"].get<double>(), tuning);
    EXPECT_EQ(passive["extended"]["radiator_excursion_mm"].size(), 191u);
    std::vector<std::string> passive_warnings = passive["warnings"];
    EXPECT_EQ(
        std::count_if(passive_warnings.begin(), passive_warnings.end(),
                      [](const std::string& w) { return w.rfind("The radiators move ", 0) == 0; }),
        1);
    // The same radiator given by its mass and compliance, a heavier one tunes lower.
    json heavier = design_json({"1", "--box", "passive", "--volume", "50l", "--radiator",
                                "1:12in:20:5:80l", "--radiator-mass", "100g"});
    EXPECT_LT(heavier["summary"]["radiator_tuning_hz"].get<double>(), tuning);
    // Units of mass and compliance in the third and fourth parts select the other form. 80 g on
    // 0.5 mm/N would resonate by themselves at 1 / (2 pi sqrt(0.08 x 0.0005)) = 25.2 Hz.
    json direct = design_json(
        {"1", "--box", "passive", "--volume", "50l", "--radiator", "2:20cm:80g:0.5mm/N:6"});
    EXPECT_GT(direct["summary"]["radiator_tuning_hz"].get<double>(), 0);

    // A kept bandpass design reads back to the same results.
    testing::cli_outcome saved =
        run_command({"design", "1", "--box", "bandpass4", "--rear", "40l", "--front", "25l",
                     "--tuning", "55", "--highpass", "20:4", "--json", "--save", "bp.json"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The same outputs from both runs show that the chambers and the high-pass filter were kept
    // too, not the edits of a closed or ported box alone.
    EXPECT_EQ(run_command({"design", "--load", "bp.json", "--json"}).out, saved.out);
    // Kept designs of the other boxes plot as the workbench's do.
    ASSERT_EQ(run_command({"design", "1", "--box", "passive", "--volume", "50l", "--radiator",
                           "1:12in:20:5:80l", "--save", "pr.json"})
                  .status,
              0);
    testing::cli_outcome plotted = run_command({"plot", "bp.json", "pr.json", "-o", "both.svg"});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    std::string svg = testing::read_bytes("both.svg");
    EXPECT_NE(svg.find("bandpass 40.0 + 25.0 l, 55.0 Hz, high-pass 20 Hz"), std::string::npos);
    EXPECT_NE(svg.find("passive 50.0 l, 1 radiator"), std::string::npos);
}

TEST_F(design_files, AHighPassShapesTheExtendedQuantitiesOnly) {
    json plain = design_json({"1"});
    json filtered = design_json({"1", "--highpass", "30:2"});
    // The curves and the cut-off frequency must come out the same with and without the filter,
    // which acts on the extended quantities alone.
    EXPECT_EQ(filtered["curves"], plain["curves"]);
    EXPECT_EQ(filtered["f3_hz"], plain["f3_hz"]);
    // At the corner a second-order Butterworth takes 3.01 dB and halves
    // nothing else but the drive: the excursion falls by the same factor.
    std::size_t corner = 20; // 30 Hz
    double drop = plain["extended"]["spl_db"][corner].get<double>() -
                  filtered["extended"]["spl_db"][corner].get<double>();
    // At its corner a Butterworth filter passes 1 / sqrt(2) of the voltage, and 20 log10 of that
    // is -3.0103 dB. As a plain factor this is 0.7071, the ratio expected of the excursions below.
    EXPECT_NEAR(drop, 3.0103, 1e-3);
    EXPECT_NEAR(filtered["extended"]["excursion_mm"][corner].get<double>() /
                    plain["extended"]["excursion_mm"][corner].get<double>(),
                std::pow(10, -3.0103 / 20), 1e-4);
    // Impedance is a ratio of voltage to current, so less drive in front of the box leaves it as
    // it was.
    EXPECT_EQ(filtered["extended"]["impedance_ohm"], plain["extended"]["impedance_ohm"]);
}

TEST_F(design_files, TheBuildersNumbersGiveBackTheVolume) {
    // Bracing and the driver's displacement are set to nothing so that the inside of the box holds
    // just the 50 liters asked for. With either left at its default the products below need not
    // agree.
    json j = design_json({"1", "--box", "closed", "--volume", "50l", "--build", "--panel", "18mm",
                          "--bracing", "0%", "--driver-displacement", "0l"});
    json b = j["build"];
    double inner = b["inner_mm"]["width"].get<double>() * b["inner_mm"]["height"].get<double>() *
                   b["inner_mm"]["depth"].get<double>() / 1e9;
    // 50 of the program's liters (28.32 to the cubic foot) in true cubic metres.
    EXPECT_NEAR(inner, 50 / 28.32 * 0.028316846592, 1e-12);
    // At the golden ratio the width is the volume's cube root, 368.389 mm,
    // the height 1.618 times it and the depth 0.618 times it.
    const std::pair<const char*, double> inside[] = {
        {"width", 368.389}, {"height", 596.067}, {"depth", 227.677}};
    for (const auto& [side, mm] : inside) {
        SCOPED_TRACE(side);
        EXPECT_NEAR(b["inner_mm"][side].get<double>(), mm, 0.001);
        // A panel of 18 mm on both sides adds 36 mm to each dimension.
        EXPECT_NEAR(b["outer_mm"][side].get<double>(), mm + 36, 0.001);
    }
    EXPECT_EQ(b["panels"].size(), 3u);
    EXPECT_EQ(b["duct"], nullptr);
    json ported = design_json({"1", "--box", "ported", "--duct", "1x2", "--build"});
    EXPECT_FALSE(ported["build"]["duct"].is_null());
    EXPECT_GT(ported["build"]["duct"]["pipe_resonance_hz"].get<double>(), 200);
}

// The test drivers' piston is 10 inches across: a cut-out of about
// 0.9 x 10 / 0.82 = 10.98 in (278.8 mm), two in a row 588.5 mm.
TEST_F(design_files, TheBuilderWarnsOfCutOutsTheFrontCannotTake) {
    struct cutout_case {
        const char* arrangement;
        const char* volume;
        int count;
        const char* warning; // "" where they fit
    };
    // 15 liters makes a front 247 mm wide, too narrow for 279 mm although its height would do. Two
    // cut-outs in a row need 589 mm: 45 liters gives a height of 575 and fails, 60 liters gives
    // about 633 and fits. An isobaric pair counts one cut-out, as it shows one driver on the
    // front.
    const cutout_case cases[] = {
        {"single", "15l", 1,
         "The driver's cut-out of about 279 mm (11.0 in) does not fit: the front is 247 x 399 mm "
         "(9.7 x 15.7 in) inside; make the box wider and shallower."},
        {"single", "45l", 1, ""},
        {"isobaric", "45l", 1, ""},
        {"side-by-side", "45l", 2,
         "The two drivers' cut-outs of about 279 mm (11.0 in), with their frames side by side, "
         "take 589 mm (23.2 in) in a row: the front is 356 x 575 mm (14.0 x 22.7 in) inside; make "
         "the box taller and shallower."},
        {"push-pull", "45l", 2,
         "The two drivers' cut-outs of about 279 mm (11.0 in), with their frames side by side, "
         "take 589 mm (23.2 in) in a row: the front is 356 x 575 mm (14.0 x 22.7 in) inside; make "
         "the box taller and shallower."},
        {"side-by-side", "60l", 2, ""},
    };
    for (const cutout_case& c : cases) {
        SCOPED_TRACE(std::string(c.arrangement) + " " + c.volume);
        std::vector<std::string> arguments = {"1",
                                              "--arrangement",
                                              c.arrangement,
                                              "--box",
                                              "closed",
                                              "--volume",
                                              c.volume,
                                              "--build",
                                              "--bracing",
                                              "0%",
                                              "--driver-displacement",
                                              "0l"};
        json j = design_json(arguments);
        json cutout = j["build"]["cutout"];
        EXPECT_EQ(cutout["count"], c.count);
        EXPECT_EQ(cutout["panel"], "front");
        EXPECT_NEAR(cutout["diameter_mm"].get<double>(), 278.780, 0.001);
        // An empty warning text in the table stands for a design that fits; the expected list is
        // then empty and must match exactly, so a needless warning fails too.
        bool fits = *c.warning == '\0';
        EXPECT_EQ(cutout["fits"], fits);
        std::vector<std::string> expected;
        if (!fits)
            expected.push_back(c.warning);
        EXPECT_EQ(cutout["warnings"], json(expected));
        // The design's warnings and the text (one line) give it too, beside
        // the cone's.
        auto about_cutouts = [](const std::string& w) {
            // The design's list also holds warnings of other kinds, so those about cut-outs are
            // picked out before comparing.
            return w.find("cut-out") != std::string::npos;
        };
        std::vector<std::string> listed;
        for (const json& w : j["warnings"])
            if (about_cutouts(w.get<std::string>()))
                listed.push_back(w.get<std::string>());
        EXPECT_EQ(listed, expected);
        // design_json added the command's name to its own copy, so it has to be added here before
        // the same options are run for their text.
        arguments.insert(arguments.begin(), "design");
        testing::cli_outcome text = run_command(arguments);
        ASSERT_EQ(text.status, 0) << text.err;
        std::vector<std::string> warning_lines;
        for (const std::string& line : testing::lines_of(text.out))
            if (line.rfind("Warning: ", 0) == 0 && about_cutouts(line))
                warning_lines.push_back(line.substr(9));
        // The text lines were cut after the 9 characters of "Warning: ", so they must equal the
        // JSON warnings word for word.
        EXPECT_EQ(warning_lines, expected);
    }
    // A bandpass box's driver is on its divider.
    json bandpass = design_json(
        {"1", "--box", "bandpass4", "--rear", "8l", "--front", "4l", "--tuning", "60", "--build"});
    EXPECT_EQ(bandpass["build"]["cutout"]["panel"], "divider");
    // A fatal check, since the next line reads element 0.
    ASSERT_EQ(bandpass["build"]["cutout"]["warnings"].size(), 1u);
    EXPECT_NE(bandpass["build"]["cutout"]["warnings"][0].get<std::string>().find(
                  "does not fit: the divider is"),
              std::string::npos);
}

// Each length of the builder's text reads the same in every line it is in.
TEST_F(design_files, TheBuildersLengthsReadTheSameWhereverTheyAreShown) {
    const std::vector<std::string> arguments = {"design", "1",   "--box",  "ported",
                                                "--duct", "1x3", "--build"};
    testing::cli_outcome o = run_command(arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    // sscanf leaves a variable alone when a line does not match its pattern. A value still 0 after
    // the loop therefore means that its line never came, which the two fatal checks below turn
    // into a failure.
    int width = 0, height = 0, depth = 0, needing = 0, needs = 0, deep = 0;
    for (const std::string& line : testing::lines_of(o.out)) {
        std::sscanf(line.c_str(), "  inside %d x %d x %d mm", &width, &height, &depth);
        if (line.rfind("Duct: ", 0) == 0)
            needing = std::atoi(line.substr(line.find("needing ") + 8).c_str());
        // %*f reads the figure in inches without storing it, so the two pointers take the depth
        // needed and the depth of the box.
        std::sscanf(line.c_str(),
                    "Warning: The duct needs a depth of %d mm (%*f in); the box is %d", &needs,
                    &deep);
    }
    ASSERT_GT(depth, 0) << o.out;
    ASSERT_GT(deep, 0) << "the duct should not fit the shallow golden box:\n" << o.out;
    EXPECT_EQ(deep, depth);
    EXPECT_EQ(needs, needing);
    // The design is chosen so that the duct does not fit; without that the warning, and with it
    // one of the places compared, would be absent.
    EXPECT_GT(needs, deep);
    json j = design_json({arguments.begin() + 1, arguments.end()});
    // The JSON holds the unrounded lengths. Rounded to the nearest millimetre they must give the
    // numbers the text shows.
    EXPECT_EQ(std::lround(j["build"]["inner_mm"]["depth"].get<double>()), depth);
    EXPECT_EQ(std::lround(j["build"]["duct"]["depth_needed_mm"].get<double>()), needs);
}

// The port's peak air speed reads the same in the summary and in the
// builder's warning, and the warning comes only when the figure shown is
// above the limit. The sample's subwoofer through a 10 cm duct is 68.95 m/s
// at its fastest, which the warning rounded up to 69.0 beside the summary's
// 68.9.
TEST_F(design_files, ThePortSpeedReadsTheSameInTheSummaryAndTheBuilder) {
    // Replaces the three test drivers written by SetUp with the sample data, where the driver
    // named below is found.
    testing::write_bytes("speaker.dat", testing::read_bytes(TUNELOFT_SAMPLE_DATA));
    testing::cli_outcome o =
        run_command({"design", "OV-12SW", "--box", "ported", "--duct", "1x10cm", "--build"});
    ASSERT_EQ(o.status, 0) << o.err;
    double summary = 0, warned = 0;
    for (const std::string& line : testing::lines_of(o.out)) {
        std::sscanf(line.c_str(), "Peak port air speed: %lf", &summary);
        std::sscanf(line.c_str(), "Warning: The air in the duct reaches %lf", &warned);
    }
    // Being above 17 shows both that the summary line was found, as the variable starts at 0, and
    // that the speed is high enough for the warning to be due.
    ASSERT_GT(summary, 17) << o.out;
    // Exact equality is meant: both numbers are parsed from printed text, and the same digits
    // parse to the same double.
    EXPECT_EQ(warned, summary) << o.out;
}

TEST_F(design_files, TheOtherBoxesRefuseWhatTheyCannotBe) {
    struct refusal {
        std::vector<std::string> arguments;
        const char* line;
    };
    const refusal cases[] = {
        {{"--box", "bandpass4", "--front", "25l", "--tuning", "55"},
         "A bandpass box needs the volume of its closed rear chamber."},
        {{"--box", "bandpass4", "--rear", "40l", "--tuning", "55"},
         "A bandpass box needs the volume of its ported front chamber."},
        {{"--box", "bandpass4", "--rear", "40l", "--front", "25l"},
         "A bandpass box needs the tuning of its front chamber."},
        {{"--box", "bandpass4", "--rear", "-40l", "--front", "25l", "--tuning", "55"},
         "The rear chamber's volume must be a number above zero."},
        {{"--box", "bandpass4", "--rear", "40l", "--front", "0", "--tuning", "55"},
         "The front chamber's volume must be a number above zero."},
        {{"--box", "bandpass4", "--rear", "40l", "--front", "25l", "--tuning", "-5"},
         "The port frequency must be a number above zero."},
        {{"--box", "bandpass4", "--rear", "40l", "--front", "25l", "--tuning", "55", "--volume",
          "2"},
         "A box volume is not for a bandpass box; it has a rear and a front chamber"},
        {{"--box", "passive", "--volume", "50l"}, "A passive-radiator box needs its radiators."},
        {{"--box", "passive", "--radiator", "1:12in:20:5:80l", "--radiator-mass", "-1000g"},
         "The radiator's moving mass with the added mass must be above zero."},
        {{"--box", "passive", "--radiator", "0:12in:20:5:80l"},
         "The number of radiators must be a whole number from 1 to 16."},
        {{"--box", "passive", "--radiator", "1:0:20:5:80l"},
         "The radiator's diameter must be a number above zero."},
        {{"--box", "passive", "--radiator", "1:12in:20:5:-80l"},
         "The radiator's Vas must be a number above zero."},
        {{"--box", "passive", "--radiator", "1:12in:20:5:80l", "--tuning", "30"},
         "A port frequency is not for a passive-radiator box; its radiators tune it"},
        {{"--box", "closed", "--rear", "40l"},
         "A rear or front chamber is not for a closed or ported box"},
        {{"--highpass", "0"},
         "The high-pass frequency must be a number above zero, at most 20000 hz."},
        {{"--highpass", "20:5"}, "The high-pass order must be 1, 2, 3 or 4."},
        {{"--highpass", "20:3:0.7"}, "A high-pass Q is for order 2 only."},
        {{"--highpass", "20hz:x"},
         "--highpass must be F, F:ORDER (1 to 4) or F:2:Q, not \"20hz:x\""},
        {{"--build", "--ratio", "1:0:2"}, "Each part of the ratio must be a number above zero."},
        {{"--build", "--panel", "-1"}, "The panel thickness must be a number above zero."},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Each case runs with driver 1, which is ported unless --box says otherwise, so the cases
        // that name no box are refused for their own option and not for the driver.
        arguments.insert(arguments.begin(), {"design", "1"});
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 2) << c.line;
        EXPECT_EQ(o.err, std::string("tuneloft-cli: ") + c.line + "\n");
    }
}

// A design whose results the model cannot compute is refused in one line,
// as its editors refuse such an edit; a bandpass box's -3 dB point beyond
// the band searched (2 Hz to 5 kHz) is no failure, and is said so.
TEST_F(design_files, ADesignThatCannotBeComputedIsRefusedAndAPassbandBeyondTheBandSaid) {
    ASSERT_EQ(run_command({"design", "1", "--save", "kept.json"}).status, 0);
    // A design kept by the program serves as the pattern, so that the driver and the other fields
    // are good and only the radiator is extreme.
    json tiny_radiator = json::parse(testing::read_bytes("kept.json"));
    tiny_radiator["box"] = "passive";
    // 1e-300 passes as a number above zero, but its square would be 1e-600, below the smallest
    // double, and becomes 0. The trouble then shows in a result and not in the input, which is why
    // the refusal speaks of the tuning.
    tiny_radiator["edits"] = {
        {"radiator",
         {{"count", 1}, {"diameter_cm", 1e-300}, {"fs_hz", 20}, {"qms", 5}, {"vas_l", 60}}}};
    testing::write_bytes("tiny.json", tiny_radiator.dump());
    struct refused_case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const refused_case cases[] = {
        {{"design", "1", "--box", "bandpass4", "--rear", "40l", "--front", "20l", "--tuning",
          "1e-300"},
         "Sorry, this design cannot be computed: its response at 10 Hz is no finite number."},
        {{"design", "--load", "tiny.json"},
         "Sorry, this design cannot be computed: its tuning is no finite number."},
        {{"plot", "tiny.json", "-o", "tiny.svg"},
         "tiny.json: Sorry, this design cannot be computed: its tuning is no finite number."},
    };
    for (const refused_case& c : cases) {
        testing::cli_outcome o = run_command(c.arguments);
        EXPECT_EQ(o.status, 2) << c.said;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "tuneloft-cli: " + c.said + "\n");
    }
    // A refused plot must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists("tiny.svg"));

    // A front chamber of 1 cm3 puts the whole passband above 5 kHz: the
    // level still rises at the band's end.
    std::vector<std::string> tiny_front{"1",       "--box",  "bandpass4", "--rear", "40l",
                                        "--front", "0.001l", "--tuning",  "55"};
    std::vector<std::string> design_tiny_front{"design"};
    design_tiny_front.insert(design_tiny_front.end(), tiny_front.begin(), tiny_front.end());
    testing::cli_outcome beyond = run_command(design_tiny_front);
    // No passband edges inside the searched band still makes a valid design: the status is 0 and
    // the text says where the level was highest.
    EXPECT_EQ(beyond.status, 0) << beyond.err;
    EXPECT_NE(beyond.out.find("Passband (-3 dB):     none within 2 Hz to 5000 Hz (the level is "
                              "highest at 4942 Hz)\n"),
              std::string::npos)
        << beyond.out;
    EXPECT_EQ(beyond.out.find("nan"), std::string::npos);
    json passband = design_json(tiny_front)["summary"]["passband"];
    // In the JSON an edge that was not found is null. The 10 liter front chamber below is the
    // counterpart, with both edges found on either side of its 55 Hz tuning.
    EXPECT_TRUE(passband["lower_hz"].is_null());
    EXPECT_TRUE(passband["upper_hz"].is_null());
    json found = design_json({"1", "--box", "bandpass4", "--rear", "40l", "--front", "10l",
                              "--tuning", "55"})["summary"]["passband"];
    EXPECT_LT(found["lower_hz"].get<double>(), 55);
    EXPECT_GT(found["upper_hz"].get<double>(), 55);
}

// What a front-end other than the command line sends: the options by their
// names without dashes, and every refusal names the one it is about, so that
// a page can show it beside that control.
TEST_F(design_files, EachRefusalNamesTheOptionItIsAbout) {
    struct refusal {
        std::vector<std::pair<const char*, const char*>> options;
        const char* input;
    };
    const refusal cases[] = {
        {{{"driver", "Nobody"}}, "driver"},
        {{{"driver", "1"}, {"box", "horn"}}, "box"},
        {{{"driver", "1"}, {"arrangement", "triple"}}, "arrangement"},
        {{{"driver", "1"}, {"wiring", "star"}}, "wiring"},
        {{{"driver", "1"}, {"volume", "big"}}, "volume"},
        {{{"driver", "1"}, {"volume", "1e9"}}, "volume"},
        {{{"driver", "2"}, {"qtc", "0.8"}}, "qtc"},
        {{{"driver", "1"}, {"qtc", "0.8"}}, "qtc"},
        {{{"driver", "1"}, {"qloss", "1"}}, "qloss"},
        {{{"driver", "2"}, {"tuning", "30"}}, "tuning"},
        {{{"driver", "1"}, {"tuning", "0"}}, "tuning"},
        {{{"driver", "1"}, {"duct", "2"}}, "duct"},
        {{{"driver", "1"}, {"duct", "0x2"}}, "duct"},
        {{{"driver", "1"}, {"duct", "1x0"}}, "duct"},
        {{{"driver", "1"}, {"power", "0.5"}}, "power"},
        {{{"driver", "1"}, {"power", "lots"}}, "power"},
        {{{"driver", "1"}, {"voltage", "high"}}, "voltage"},
        {{{"driver", "1"}, {"voltage", "-2"}}, "voltage"},
        {{{"driver", "1"}, {"box", "bandpass4"}, {"front", "25l"}, {"tuning", "55"}}, "rear"},
        {{{"driver", "1"}, {"box", "bandpass4"}, {"rear", "40l"}, {"tuning", "55"}}, "front"},
        {{{"driver", "1"}, {"box", "bandpass4"}, {"rear", "x"}}, "rear"},
        {{{"driver", "1"}, {"box", "closed"}, {"front", "25l"}}, "front"},
        {{{"driver", "1"}, {"box", "passive"}}, "radiator"},
        {{{"driver", "1"}, {"box", "passive"}, {"radiator", "1:12in"}}, "radiator"},
        {{{"driver", "1"},
          {"box", "passive"},
          {"radiator", "1:12in:20:5:80l"},
          {"radiator-mass", "-1000g"}},
         "radiator-mass"},
        {{{"driver", "1"}, {"highpass", "20:5"}}, "highpass"},
        {{{"driver", "1"}, {"from", "0"}}, "from"},
        {{{"driver", "1"}, {"to", "30000"}}, "to"},
        {{{"driver", "1"}, {"from", "low"}}, "from"},
        {{{"driver", "1"}, {"points-per-octave", "200"}}, "points-per-octave"},
        {{{"driver", "1"}, {"build", "1"}, {"panel", "thick"}}, "panel"},
    };
    for (const refusal& c : cases) {
        // Stays as it is when nothing is thrown, so a value wrongly accepted fails the comparison
        // below with a readable text.
        std::string input = "(none)";
        try {
            // Everything from setting the options to computing the result is inside the try,
            // because a value may be refused at any of these stages. An unknown option name is
            // another matter: the setter returns false for it.
            design_options o;
            for (const auto& [name, text] : c.options)
                ASSERT_TRUE(set_design_option(o, name, text)) << name;
            build_request build = build_request_of(o.builder);
            // The build request goes along only when the build option was set; otherwise a null
            // pointer asks for the design without the builder's part.
            design_result_of(recipe_of(o, nullptr), grid_of(o.grid), o.build ? &build : nullptr);
        } catch (const refused_input& e) {
            input = e.input;
        }
        EXPECT_EQ(input, c.input) << c.options.back().first << "=" << c.options.back().second;
    }
    const std::pair<const char*, const char*> solve_cases[] = {
        {"max-volume", "0"},     {"max-volume", "big"},    {"ducts", "0"},
        {"duct-diameter", "-1"}, {"max-duct-length", "x"}, {"max-port-velocity", "fast"},
    };
    for (const auto& [name, text] : solve_cases) {
        std::string input = "(none)";
        try {
            solve_options o;
            ASSERT_TRUE(set_solve_option(o, "driver", "1"));
            // A driver comes first, so that the refusal caught is about the option under test and
            // not about a missing driver.
            ASSERT_TRUE(set_solve_option(o, name, text)) << name;
            solve_design(o);
        } catch (const refused_input& e) {
            input = e.input;
        }
        EXPECT_EQ(input, name) << text;
    }
    // The files a command reads and writes are the front-end's, never an
    // option a page or a script sets.
    design_options o;
    solve_options s;
    for (const char* name : {"file", "load", "save", "frd", "zma", "json", "csv", "output"}) {
        EXPECT_FALSE(set_design_option(o, name, "x")) << name;
        EXPECT_FALSE(set_solve_option(s, name, "x")) << name;
    }
}

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    testing::cli_outcome o = run_command({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("design"), std::string::npos);
    o = run_command({"design", "--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("--duct"), std::string::npos);
    o = run_command({"--version"});
    EXPECT_EQ(o.status, 0);
    // rfind with position 0 matches only at the very beginning. The version number after the name
    // is left open, so a new version does not fail the test.
    EXPECT_EQ(o.out.rfind("tuneloft-cli ", 0), 0u);
    o = run_command({"design", "--colour", "red"});
    EXPECT_EQ(o.status, 2);
    // One line end means that an unknown option gets a single line of error and not the whole help
    // text.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    // Only the program's name is passed on, and a missing command counts as wrong usage: status 2,
    // where --help gives 0.
    o = run_command({});
    EXPECT_EQ(o.status, 2);
}

} // namespace
} // namespace tuneloft
