// The rank command: every driver of the file designed as a new design
// starts, in the order asked with ties in file order, kept by the volume
// limit; drivers that give no design are left out and counted; the number
// of threads changes nothing.
#include "cli_run.hpp"

#include "designs/design_recipe.hpp"
#include "designs/ranking.hpp"
#include "engine/alignments.hpp"
#include "engine/data_file.hpp"
#include "engine/units.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <sstream>

namespace tuneloft {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using testing::run_command;

// The design as the design command builds it, apart from the ranking.
box built(const driver& d, std::optional<enclosure_type> enclosure = std::nullopt) {
    // The fields not set here keep the defaults of saved_design. The tests compare these results
    // with the command's figures by exact equality, so those defaults have to stay the ones that
    // rank uses when no option is given.
    saved_design recipe;
    recipe.s = d;
    recipe.enclosure = enclosure.value_or(recommended_enclosure(d));
    return build_design(recipe).t;
}

// The curve is stored in tenths of a decibel, so a stored 1123 is read as 112.3 dB. Dividing by
// 10.0 rather than 10 keeps the fraction.
double highest_spl(const box& t) {
    return *std::max_element(t.maxresponse, t.maxresponse + curve_points) / 10.0;
}

// The design of record n stands at index n - 1, which is why the tests below subtract one from a
// row's number before they look it up.
std::vector<box> sample_designs() {
    std::vector<box> designs;
    for (const driver& d : testing::read_all_records(testing::read_bytes(TUNELOFT_SAMPLE_DATA)))
        designs.push_back(built(d));
    return designs;
}

// Callers pass the options alone, since the command's name and --json are added here. A failed run
// is recorded with EXPECT because ASSERT cannot be used in a function that returns a value, and
// its output is not parsed, as the parser would throw on an empty text.
json ranked(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "rank");
    arguments.push_back("--json");
    testing::cli_outcome o = run_command(arguments);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.status == 0 ? json::parse(o.out) : json();
}

// Keeps the order of the rows, so the result can be compared both as a ranking and, once sorted,
// as a set. The numbers count from 1.
std::vector<std::size_t> numbers_of(const json& ranking) {
    std::vector<std::size_t> numbers;
    for (const json& row : ranking["drivers"])
        numbers.push_back(row["number"].get<std::size_t>());
    return numbers;
}

// Splits at runs of white space, so column padding disappears, but a brand such as "Café Né"
// becomes two words. Callers that want a figure therefore count from the end of the line.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Rounds as printf does, to give the text expected in a table cell: fixed(30, 1) is "30.0" and
// fixed(30, 0) is "30".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A record as a hand-edited file may hold it: "qes qms qts vas fs".
std::string hand_edited_record(const std::string& model, const std::string& small_signal) {
    // The text is put together by hand instead of with driver_record_text, so that values such as
    // 1e-300 or a bare 0 reach the reader exactly as typed.
    return "Broken@" + model + "@edited by hand@\r\n" + small_signal +
           "\r\n0.254 5.810 8.100 105\r\n";
}

// The expected order is worked out here, from the designs, and then compared with the whole list
// of numbers the command gives. The figures of each row are checked as well, so a right order with
// wrong values does not pass.
TEST(Rank, EachSortOrdersTheDesignsAsBuiltWithTiesInFileOrder) {
    std::vector<box> designs = sample_designs();
    // The limited figures' keys are the rows' own (their values are checked
    // against the design command's below); a missing one comes last.
    auto row_value = [](const json& row, const char* key, double sign) {
        // The sign turns a descending order into an ascending one: levels of 112 and 105 dB become
        // -112 and -105, and the louder comes first. A null gives HUGE_VAL without the sign,
        // because a negated one would put the missing figure first.
        return row[key].is_null() ? HUGE_VAL : sign * row[key].get<double>();
    };
    // This ranking serves to collect the limited figures by driver number, so its own order does
    // not matter. Filling a slot for every design relies on no driver of the sample file being
    // left out.
    json by_number = ranked({"--file", TUNELOFT_SAMPLE_DATA, "--sort", "volume"});
    std::vector<json> rows(designs.size());
    for (const json& row : by_number["drivers"])
        rows[row["number"].get<std::size_t>() - 1] = row;
    // An empty sort stands for a command line without --sort. The key takes both the design and
    // the row, since the limited figures are read from the row and the others from the design.
    struct order_case {
        const char* sort;
        std::function<double(const box&, const json&)> key;
    };
    // The first two cases share one key, which fixes limited-f3 as the order used when none is
    // asked for.
    const order_case cases[] = {
        {"", [&](const box&, const json& r) { return row_value(r, "limited_minus3db_hz", 1); }},
        {"limited-f3",
         [&](const box&, const json& r) { return row_value(r, "limited_minus3db_hz", 1); }},
        {"max-spl", [&](const box&, const json& r) { return row_value(r, "limited_spl_db", -1); }},
        {"f3", [](const box& t, const json&) { return t.f3; }},
        {"volume", [](const box& t, const json&) { return t.vb; }},
        {"spl", [](const box& t, const json&) { return -highest_spl(t); }},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.sort);
        std::vector<std::size_t> expected(designs.size());
        std::iota(expected.begin(), expected.end(), 1);
        // The numbers start in ascending order and a stable sort leaves equal keys as they stand,
        // so ties come out in file order. With std::sort their order would be unspecified and the
        // comparison could fail at random.
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return c.key(designs[a - 1], rows[a - 1]) < c.key(designs[b - 1], rows[b - 1]);
        });
        std::vector<std::string> arguments{"--file", TUNELOFT_SAMPLE_DATA};
        if (*c.sort)
            arguments.insert(arguments.end(), {"--sort", c.sort});
        json ranking = ranked(arguments);
        EXPECT_EQ(numbers_of(ranking), expected);
        for (const json& row : ranking["drivers"]) {
            const box& t = designs[row["number"].get<std::size_t>() - 1];
            // Exact equality is intended: the JSON library writes doubles so that they read back
            // unchanged, and the same computation must give the same bits.
            EXPECT_EQ(row["vb_ft3"].get<double>(), t.vb);
            EXPECT_EQ(row["f3_hz"].get<double>(), t.f3);
            EXPECT_EQ(row["slope_db_per_octave"].get<double>(), t.slope);
            EXPECT_EQ(row["max_spl_db"].get<double>(), highest_spl(t));
        }
    }
}

TEST(Rank, AVolumeLimitKeepsTheBoxesOfAtMostThatVolumeInEitherUnit) {
    std::vector<box> designs = sample_designs();
    char exact[32]; // one design's own volume is "at most" itself
    // Seventeen significant digits are enough for a double to read back as the same value. With
    // fewer, the typed limit could round to just below the design's volume and drop the design it
    // is meant to keep.
    std::snprintf(exact, sizeof exact, "%.17g", designs[4].vb);
    // The number in ft3 is in the unit that was typed: it holds liters where in_liters is set, and
    // cubic feet otherwise.
    struct limit_case {
        std::string typed;
        double ft3;
        bool in_liters;
    };
    // A number without a unit is read as cubic feet, and the liter sign is accepted in either
    // case.
    const limit_case cases[] = {
        {exact, designs[4].vb, false},
        {"1.5ft3", 1.5, false},
        {"42l", 42, true},
        {"42L", 42, true},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<std::size_t> expected;
        // The design is converted to the unit of the limit, not the limit to cubic feet. At about
        // 28.317 liters per cubic foot, a box of 1.4 ft3 is 39.6 l and stays under 42 l, while one
        // of 1.5 ft3 is 42.5 l and goes.
        for (std::size_t i = 0; i < designs.size(); ++i)
            if ((c.in_liters ? designs[i].vb * liters_per_cubic_foot : designs[i].vb) <= c.ft3)
                expected.push_back(i + 1);
        // The limit has to split the sample file. If it kept all the drivers or none, a command
        // that ignored it, or applied it wrongly, could still pass.
        ASSERT_GT(expected.size(), 0u);
        ASSERT_LT(expected.size(), designs.size());
        std::vector<std::size_t> kept = numbers_of(
            ranked({"--file", TUNELOFT_SAMPLE_DATA, "--max-volume", c.typed, "--sort", "volume"}));
        // The order is checked first, because the sort that follows destroys it in order to
        // compare the kept drivers as a set.
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            return designs[a - 1].vb < designs[b - 1].vb;
        }));
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, expected);
    }
}

// A small file of its own, with a brand of code page 437 letters, so the
// columns can be checked to line up, and a model JSON must escape.
struct rank_files : ::testing::Test {
    testing::working_directory dir;
    std::vector<driver> drivers;
    // The twelve drivers are spread widely enough that both kinds of box are recommended among
    // them, which the JSON test insists on. As in the sample, drivers[i] is record i + 1 of the
    // file.
    void SetUp() override {
        for (int n = 1; n <= 12; ++n)
            drivers.push_back(testing::numbered_driver(n * 20));
        // "Café Né": shorter than the others, longer in UTF-8.
        std::strcpy(drivers[3].brand, "Caf\x82 N\x82");
        std::strcpy(drivers[5].model, "W\"12\\A"); // JSON escapes these
        write(drivers);
    }
    // Replaces the whole of speaker.dat, the file rank reads when no --file is given. A test that
    // changes drivers after SetUp must call this again, or the command still sees the old records.
    static void write(const std::vector<driver>& ds) {
        std::string text;
        for (const driver& d : ds)
            text += driver_record_text(d);
        testing::write_bytes("speaker.dat", text);
    }
};

// Counts the bytes that do not continue a UTF-8 character, which have the form 10xxxxxx. "Né" is
// three bytes and gives 2, so accented brands can be measured by the width they take on the
// screen.
std::size_t characters_in(const std::string& utf8) {
    return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; });
}

TEST_F(rank_files, TheBoxChosenShowsItsTuningOrADashAndTheColumnsLineUp) {
    for (enclosure_type enclosure : {enclosure_type::closed, enclosure_type::ported}) {
        bool ported = enclosure == enclosure_type::ported;
        SCOPED_TRACE(ported ? "ported" : "closed");
        testing::cli_outcome o = run_command({"rank", "--box", ported ? "ported" : "closed"});
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<std::string> lines = lines_of(o.out);
        ASSERT_EQ(lines.size(), drivers.size() + 1);
        EXPECT_EQ(words_of(lines[0]),
                  (std::vector<std::string>{
                      "No",     "Brand",  "Model", "Volume",  "ft3", "Volume", "l",   "Tuning",
                      "Hz",     "f3",     "Hz",    "Limited", "f3",  "Hz",     "SPL", "in",
                      "limits", "dB",     "Slope", "dB/oct",  "Max", "SPL",    "dB",  "(SPL",
                      "in",     "limits", "at",    "40",      "Hz)"}));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // The header ends with a note that the rows do not have. Without its 26 characters,
            // the widths must agree, counted in characters since the row of "Café Né" has more
            // bytes than its neighbours.
            EXPECT_EQ(characters_in(lines[i]),
                      characters_in(lines[0]) - std::strlen("  (SPL in limits at 40 Hz)"))
                << lines[i];
            std::vector<std::string> w = words_of(lines[i]);
            ASSERT_GE(w.size(), 9u);
            const box t = built(drivers[std::stoul(w[0]) - 1], enclosure);
            // The last eight words are the volume in ft3 and in liters, the tuning, f3, the
            // limited f3, the SPL in limits, the slope and the highest SPL. Erasing positions 4
            // and 5 leaves the six that a design built here can supply.
            std::vector<std::string> numbers(w.end() - 8, w.end());
            numbers.erase(numbers.begin() + 4, numbers.begin() + 6); // the limited two
            EXPECT_EQ(numbers, (std::vector<std::string>{
                                   fixed(t.vb, 2), fixed(t.vb * liters_per_cubic_foot, 1),
                                   ported ? fixed(t.fb, 1) : "-", fixed(t.f3, 1), fixed(t.slope, 0),
                                   fixed(highest_spl(t), 1)}));
        }
        EXPECT_NE(o.out.find("Café Né"), std::string::npos);
    }
}

TEST_F(rank_files, JsonHasTheStableKeysAndTheCountLeftOut) {
    json ranking = ranked({"--arrangement", "isobaric"});
    ASSERT_EQ(ranking["drivers"].size(), drivers.size());
    EXPECT_EQ(ranking["left_out"], 0);
    // Indexed by ported, so seen[0] stands for closed and seen[1] for ported.
    bool seen[2] = {false, false};
    for (const json& row : ranking["drivers"]) {
        std::vector<std::string> keys;
        for (auto it = row.begin(); it != row.end(); ++it)
            keys.push_back(it.key());
        // Sorted so that the test fixes the names of the keys and not the order in which they are
        // written.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"box", "brand", "f3_hz", "fb_hz", "limited_minus3db_hz",
                                            "limited_spl_db", "max_spl_db", "model", "number",
                                            "slope_db_per_octave", "vb_ft3", "vb_l"}));
        const driver& d = drivers[row["number"].get<std::size_t>() - 1];
        bool ported = recommended_enclosure(d) == enclosure_type::ported;
        seen[ported] = true;
        EXPECT_EQ(row["box"], ported ? "ported" : "closed");
        // A closed box has no tuning, but its key is still present with a null, so a reader of the
        // JSON finds the same keys in both kinds of row.
        EXPECT_EQ(row["fb_hz"].is_null(), !ported);
        EXPECT_EQ(row["brand"], std::string(d.brand) == "Caf\x82 N\x82" ? "Café Né" : d.brand);
        EXPECT_EQ(row["model"], d.model);
        EXPECT_DOUBLE_EQ(row["vb_l"].get<double>(),
                         row["vb_ft3"].get<double>() * liters_per_cubic_foot);
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "the file should hold drivers for both boxes";
    // The arrangement is the one asked for: isobaric halves the compliance.
    saved_design isobaric;
    isobaric.s = drivers[0];
    isobaric.arrangement = box_type::isobaric;
    isobaric.enclosure = recommended_enclosure(drivers[0]);
    EXPECT_EQ(ranking["drivers"][0]["number"], 1);
    EXPECT_EQ(ranking["drivers"][0]["vb_ft3"].get<double>(), build_design(isobaric).t.vb);
}

TEST_F(rank_files, ADriverThatGivesNoDesignIsLeftOutAndCounted) {
    // An empty box means that --box is not given and the recommended enclosure is used. The cases
    // that name one need that kind of box to be tried.
    struct broken_case {
        const char* model;
        const char* small_signal; // qes qms qts vas fs
        const char* box;
    };
    const broken_case cases[] = {
        {"fs 0", "0.350 4.490 0.325 2.650 0.000", ""},
        {"vas 0", "0.350 4.490 0.325 0.000 28.400", ""},
        {"vas -2", "0.350 4.490 0.325 -2.000 28.400", ""},
        {"qts 0", "0.350 4.490 0.000 2.650 28.400", ""},
        // A negative Qts still gives finite numbers, of no box.
        {"qts -.3", "0.350 4.490 -0.300 2.650 28.400", ""},
        {"zeros", "0 0 0 0 0", "ported"},
        {"zeros", "0 0 0 0 0", "closed"},
        // No response at the grid's frequencies.
        {"fs tiny", "0.350 4.490 0.325 2.650 1e-300", ""},
        // A box of no volume, around which the response is finite.
        {"qts tiny", "0.350 4.490 1e-300 2.650 28.400", "closed"},
    };
    for (const broken_case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.box);
        // The broken record stands between two good ones, so the rows left must be numbered 1 and
        // 3: a driver left out still uses up its number, and the numbers remain those of the file.
        std::string file = driver_record_text(drivers[0]) +
                           hand_edited_record(c.model, c.small_signal) +
                           driver_record_text(drivers[1]);
        testing::write_bytes("speaker.dat", file);
        std::vector<std::string> arguments{"rank"};
        if (*c.box)
            arguments.insert(arguments.end(), {"--box", c.box});
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "tuneloft-cli: 1 driver left out: its parameters give no design\n");
        EXPECT_EQ(lines_of(o.out).size(), 3u) << o.out;
        // The command's name is taken off again because ranked() adds its own.
        arguments.erase(arguments.begin());
        json ranking = ranked(arguments);
        EXPECT_EQ(ranking["left_out"], 1);
        std::vector<std::size_t> numbers = numbers_of(ranking);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 3}));
    }
    // Two broken records, at the start and the end this time, bring out the plural wording of the
    // message.
    testing::write_bytes("speaker.dat", hand_edited_record("fs 0", cases[0].small_signal) +
                                            driver_record_text(drivers[0]) +
                                            hand_edited_record("vas 0", cases[1].small_signal));
    EXPECT_EQ(run_command({"rank"}).err,
              "tuneloft-cli: 2 drivers left out: their parameters give no design\n");
}

// A ranking that finds no driver says so in one line, as text or JSON,
// and why: none gives a design, or none fits the volume limit.
TEST_F(rank_files, ARankingOfNoDriverSaysSoInOneLine) {
    const char* broken = "0.350 4.490 0.325 2.650 0.000";
    testing::write_bytes("none.dat", hand_edited_record("fs 0", broken) +
                                         hand_edited_record("fs 0 too", broken));
    testing::write_bytes("one.dat",
                         hand_edited_record("fs 0", broken) + driver_record_text(drivers[0]));
    struct empty_case {
        std::vector<std::string> arguments;
        std::string said;
    };
    // The reasons are kept apart: no driver has a design, designs exist but none fits, or both a
    // driver is left out and the rest do not fit. In the last case the limit is the reason given
    // and the count follows in brackets. The limit is repeated as it was typed.
    const empty_case cases[] = {
        {{"--file", "none.dat"}, "no driver of none.dat gives a design that can be computed"},
        {{"--max-volume", "0.001l"}, "no driver of speaker.dat fits in a box of at most 0.001l"},
        {{"--file", "one.dat", "--max-volume", "0.001"},
         "no driver of one.dat fits in a box of at most 0.001 (1 driver left out: its "
         "parameters give no design)"},
    };
    for (const empty_case& c : cases) {
        // Asking for JSON changes nothing here: standard output stays empty and the message goes
        // to standard error, so a script has to look at the status before it parses.
        for (bool as_json : {false, true}) {
            std::vector<std::string> arguments{"rank"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            if (as_json)
                arguments.push_back("--json");
            testing::cli_outcome o = run_command(arguments);
            EXPECT_EQ(o.status, 2) << c.said;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "tuneloft-cli: " + c.said + "\n");
        }
    }
}

TEST_F(rank_files, ADriverWithNoPowerHasNoLevelAndComesLastByLevel) {
    drivers[0].rms = 0;
    write(drivers);
    json ranking = ranked({"--sort", "spl"});
    ASSERT_EQ(ranking["drivers"].size(), drivers.size());
    // With no power there is still a box to compute, so the driver keeps its row. What is missing
    // is the level alone, shown as null in JSON and as a dash in the table.
    EXPECT_EQ(ranking["left_out"], 0);
    EXPECT_EQ(ranking["drivers"].back()["number"], 1);
    EXPECT_TRUE(ranking["drivers"].back()["max_spl_db"].is_null());
    std::vector<std::string> lines = lines_of(run_command({"rank", "--sort", "spl"}).out);
    // The highest SPL is the last column, so the last word of the last line is its cell.
    EXPECT_EQ(words_of(lines.back()).back(), "-");
}

// The limited figures are those the design command gives the same design,
// and at the limited -3 dB point the level within Xmax is 3 dB below the
// passband level at the full drive.
TEST(Rank, TheLimitedFiguresAreTheDesignCommandsAndMeetTheirDefinition) {
    json ranking = ranked({"--file", TUNELOFT_SAMPLE_DATA, "--at", "50hz"});
    EXPECT_EQ(ranking["at_hz"].get<double>(), 50);
    // Six rows are enough, as each needs two runs of the design command. Rows without a limited -3
    // dB point are passed over, and the count checked at the end makes sure that the loop did not
    // pass by skipping them all.
    int checked = 0;
    for (const json& row : ranking["drivers"]) {
        if (checked == 6)
            break;
        if (row["limited_minus3db_hz"].is_null())
            continue;
        const std::string number = std::to_string(row["number"].get<int>());
        const double at = row["limited_minus3db_hz"].get<double>();
        SCOPED_TRACE(number + " at " + std::to_string(at));
        // Runs the design command over a sweep that starts at f and is 1 Hz wide, so that element
        // 0 of each curve is the value at f. std::to_string keeps six decimals, which moves the
        // frequency by at most half a millionth of a hertz.
        auto point = [&](double f) {
            testing::cli_outcome o =
                run_command({"design", number, "--file", TUNELOFT_SAMPLE_DATA, "--json", "--from",
                             std::to_string(f), "--to", std::to_string(f + 1)});
            EXPECT_EQ(o.status, 0) << o.err;
            return json::parse(o.out);
        };
        json design = point(at);
        EXPECT_NEAR(design["limited_minus3db_hz"].get<double>(), at, 1e-9);
        // There the level within the limits is 3 dB below the reference: the
        // passband level, or less where the cone passes Xmax at 100 Hz in a
        // closed box of ten times Vas.
        const json& x = design["extended"];
        // The response is relative to the passband, so taking it from the level leaves the
        // passband level: 90 dB at a response of -3 dB gives 93 dB. The result does not depend on
        // which point of the sweep is used.
        const double passband_db = x["spl_db"][0].get<double>() - x["response_db"][0].get<double>();
        const double reference_db = design["limited_reference_spl_db"].get<double>();
        EXPECT_LE(reference_db, passband_db + 1e-9);
        // With a reference of 110 dB, the level within the limits at this frequency has to be 107
        // dB. The tolerance is wider than the others because the frequency was found by the
        // command and then rounded on its way through the command line.
        EXPECT_NEAR(x["max_spl_db"][0].get<double>() - reference_db, -3, 1e-3);
        EXPECT_NEAR(point(50)["extended"]["max_spl_db"][0].get<double>(),
                    row["limited_spl_db"].get<double>(), 1e-9);
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

// A 4-inch driver resonating low has the lowest small-signal cut-off, but
// its cone passes Xmax many times over at its power: within Xmax the
// 15-inch subwoofer reaches lower and plays louder at 40 Hz.
TEST_F(rank_files, ASmallDriverPastItsXmaxNoLongerHeadsASubwooferRanking) {
    driver small = testing::numbered_driver(1);
    std::strcpy(small.model, "4IN");
    small.fs = 20, small.qts = 0.5, small.qes = 0.55, small.qms = 5.5, small.vas = 0.3;
    small.size = 3.2, small.xmax = 0.08, small.rms = 40;
    driver sub = testing::numbered_driver(2);
    std::strcpy(sub.model, "15IN");
    sub.fs = 25, sub.qts = 0.4, sub.qes = 0.44, sub.qms = 4.4, sub.vas = 6;
    sub.size = 13, sub.xmax = 0.5, sub.rms = 500;
    // The small driver is record 1 and the subwoofer record 2, so the lists expected below read as
    // "small first" or "subwoofer first". Both runs of numbers are for closed boxes, so the kind
    // of box does not affect the comparison.
    write({small, sub});
    EXPECT_EQ(numbers_of(ranked({"--box", "closed", "--sort", "f3"})),
              (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(numbers_of(ranked({"--box", "closed"})), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(numbers_of(ranked({"--box", "closed", "--sort", "max-spl"})),
              (std::vector<std::size_t>{2, 1}));
    // Its peak excursion at 40 W is several times its Xmax of 2 mm.
    testing::cli_outcome o = run_command({"design", "1", "--box", "closed", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_GT(json::parse(o.out)["summary"]["excursion_mm"]["value"].get<double>(),
              3 * 0.08 * 25.4);
}

TEST_F(rank_files, AVolumePutsEveryDriverInThatBoxTunedAsTheAlignmentTunesIt) {
    // The ported box is asked for because a closed one has no tuning to compare. No driver may
    // drop out, since the volume is given and not derived from its parameters.
    json ranking = ranked({"--volume", "30l", "--box", "ported"});
    ASSERT_EQ(ranking["drivers"].size(), drivers.size());
    for (const json& row : ranking["drivers"]) {
        // The volume goes from liters to cubic feet and back, so it is compared with a tolerance,
        // while the tuning below must equal the design command's exactly.
        EXPECT_NEAR(row["vb_l"].get<double>(), 30, 1e-9);
        const std::string number = std::to_string(row["number"].get<int>());
        testing::cli_outcome o =
            run_command({"design", number, "--box", "ported", "--volume", "30l", "--json"});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(row["fb_hz"].get<double>(), json::parse(o.out)["fb_hz"].get<double>());
    }
}

TEST_F(rank_files, BadOptionValuesAreRefusedWithStatusTwoAndOneLine) {
    // Names of orders are matched exactly, so "F3" and "limited_f3" are refused although "f3" and
    // "limited-f3" exist. Volumes must be finite, above zero and in a known unit, and the number
    // of jobs a whole number within a range.
    const std::vector<std::string> cases[] = {
        {"--box", "open"},        {"--box", "bandpass"}, {"--arrangement", "triple"},
        {"--sort", "bass"},       {"--sort", "F3"},      {"--max-volume", "big"},
        {"--max-volume", "2gal"}, {"--max-volume", "0"}, {"--max-volume", "-1l"},
        {"--max-volume", "nan"},  {"--jobs", "0"},       {"--jobs", "1.5"},
        {"--jobs", "x"},          {"--jobs", "100000"},  {"--file", "missing.dat"},
        {"--volume", "0"},        {"--volume", "big"},   {"--at", "0"},
        {"--at", "30000hz"},      {"--at", "x"},         {"--sort", "limited_f3"},
    };
    for (const std::vector<std::string>& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        testing::cli_outcome o = run_command({"rank", c[0], c[1]});
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.rfind("tuneloft-cli: ", 0), 0u) << o.err;
        // A missing file is not a badly formed value, so its message is not held to the "must be"
        // wording.
        if (c[0] != "--file") {
            EXPECT_NE(o.err.find(c[0] + " must be"), std::string::npos) << o.err;
        }
    }
}

// The figures are compared for exact equality, because threads and parts may change who computes a
// row but not its result. Given both ends of each range, std::equal also returns false when the
// numbers of rows differ. Brands and models are left to the tests that call this.
bool same_rows(const ranking& a, const ranking& b) {
    auto same = [](const ranked_design& x, const ranked_design& y) {
        return x.number == y.number && x.enclosure == y.enclosure && x.vb_ft3 == y.vb_ft3 &&
               x.fb_hz == y.fb_hz && x.f3_hz == y.f3_hz &&
               x.slope_db_per_octave == y.slope_db_per_octave && x.max_spl_db == y.max_spl_db;
    };
    return a.left_out == b.left_out &&
           std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), same);
}

TEST(Rank, ThreadsGiveExactlyWhatOneThreadGives) {
    std::vector<driver> drivers;
    // Multiples of 7 trade places, 7 with 294 and 14 with 287, since 301 is itself a multiple of
    // 7. The file thus holds each of the 300 drivers once, but not in plain numeric order.
    for (int n = 1; n <= 300; ++n)
        drivers.push_back(testing::numbered_driver(n % 7 == 0 ? 301 - n : n));
    drivers[150].fs = 0; // a driver left out, in a chunk of its own thread
    for (rank_order order : {rank_order::f3, rank_order::spl}) {
        rank_request request;
        request.order = order;
        ranking one = rank_drivers(drivers, request, 1);
        ASSERT_EQ(one.rows.size(), drivers.size() - 1);
        ASSERT_EQ(one.left_out, 1u);
        // Neither 7 nor 64 divides 300, so the drivers cannot be shared out equally among the
        // threads in those cases.
        for (unsigned threads : {2u, 4u, 7u, 64u}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(same_rows(rank_drivers(drivers, request, threads), one));
        }
    }
}

// A file is ranked a part at a time: the numbers and rows run on across
// the parts as if the whole file were ranked at once.
TEST(Rank, AFileRankedAPartAtATimeGivesWhatItsDriversGiveAtOnce) {
    testing::working_directory dir;
    std::vector<driver> drivers;
    std::string text;
    // The 300 drivers repeat, so records 1 and 301 are alike and tie. With copies on both sides of
    // record 8192, ties must keep file order across the parts as well as within one.
    for (int n = 1; n <= 8192 + 300; ++n) {
        drivers.push_back(testing::numbered_driver(n % 300 + 1));
        if (n == 8200)
            drivers.back().fs = 0; // left out, in the second part
        text += driver_record_text(drivers.back());
    }
    testing::write_bytes("many.dat", text);
    rank_request request;
    request.order = rank_order::spl;
    driver_source source("many.dat");
    ranking streamed = rank_drivers(source, request, 4);
    // The records as the file holds them, with three decimals.
    drivers = testing::read_all_records(text);
    EXPECT_TRUE(same_rows(streamed, rank_drivers(drivers, request, 4)));
    EXPECT_EQ(streamed.left_out, 1u);
    EXPECT_EQ(streamed.rows.size(), drivers.size() - 1);
    // The rows are in order of level, so the last record has to be searched for by number. It must
    // be 8492 although there are 8491 rows, and its texts must still be those of the file's end
    // after the parts were joined.
    const ranked_design& last = *std::max_element(
        streamed.rows.begin(), streamed.rows.end(),
        [](const ranked_design& a, const ranked_design& b) { return a.number < b.number; });
    EXPECT_EQ(last.number, drivers.size());
    EXPECT_STREQ(last.brand, drivers.back().brand);
    EXPECT_STREQ(last.model, drivers.back().model);
}

TEST_F(rank_files, TheWholeFileIsRankedNotOnlyTheFirst200) {
    testing::write_bytes("speaker.dat", testing::numbered_drivers_text(250));
    json ranking = ranked({"--sort", "volume", "--jobs", "3"});
    std::vector<std::size_t> numbers = numbers_of(ranking);
    EXPECT_EQ(numbers.size(), 250u);
    // Record 201 is the first beyond the 200 of the test's name and 250 is the last of the file,
    // so a ranking cut short at either place is noticed.
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 201), numbers.end());
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 250), numbers.end());
}

} // namespace
} // namespace tuneloft
