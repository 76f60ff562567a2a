// The fit command end to end, on synthetic measurements of known drivers
// (0.5 % and 0.5 degree noise): the parameters come back within the figures
// asked for, the fitted model's ZMA reproduces the measurement it came from,
// the fitted driver kept as a design has, above 1 kHz where the box's air no
// longer matters, the impedance of its free-air measurement, the record
// added to a data file reads back; and every refusal is one line, exit 2,
// with no file written.
#include "cli_run.hpp"

#include "engine/data_file.hpp"
#include "engine/driver_file.hpp"
#include "support/driver_files.hpp"
#include "support/synthetic_impedance.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::synthetic_driver;

// A 10-inch woofer: fs 28 Hz, Re 5.8 ohms, Qms 4.5, Qes 0.35, Mms 50 g, a
// coil of 1.1 mH at 1 kHz with n = 0.68, and its piston of 330 cm^2.
constexpr double woofer_fs = 28, woofer_re = 5.8, woofer_qms = 4.5, woofer_qes = 0.35;
// Both are in SI units, while the command line and the JSON use grams and square centimetres:
// 0.050 kg is passed as 50g and 0.033 m2 as 330cm2. A change here has to be made in those
// arguments too.
constexpr double woofer_mms_kg = 0.050, woofer_sd_m2 = 0.033;

synthetic_driver fit_woofer() {
    // The coil is given in henries, so 0.0011 is the 1.1 expected of le_mh. The piston's area is
    // set afterwards, as it is not among the arguments of this call.
    synthetic_driver d = testing::synthetic_driver_of(woofer_fs, woofer_re, woofer_qms, woofer_qes,
                                                      woofer_mms_kg, 0.0011, 0.68);
    d.sd_m2 = woofer_sd_m2;
    return d;
}

double relative_error(double value, double truth) {
    // Relative to the truth, which must not be zero, and without sign: 5.916 against 5.8 gives
    // 0.02, and so does 5.684.
    return std::abs(value / truth - 1);
}

// The points of a ZMA file: frequency, ohms, degrees.
struct zma_point {
    double hz, ohm, deg;
};
std::vector<zma_point> zma_points(const std::string& text) {
    std::vector<zma_point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines that begin with an asterisk carry no data. Counted as points they
        // would add zeros and upset the comparisons of lengths.
        if (line.empty() || line[0] == '*')
            continue;
        std::istringstream row(line);
        // The point starts at zero, so a row without a third column gives a phase of 0 and not an
        // undefined value.
        zma_point p{};
        row >> p.hz >> p.ohm >> p.deg;
        points.push_back(p);
    }
    return points;
}

// Each test gets its own set of measurements of the same woofer: in free air, with a mass added,
// in a closed box, and with magnitude only. The known parameters of fit_woofer are what the
// results are judged by.
struct fit_files : ::testing::Test {
    testing::working_directory dir;
    void SetUp() override {
        synthetic_driver d = fit_woofer();
        testing::write_bytes("free.zma", testing::synthetic_zma(d));
        synthetic_driver loaded = d;
        // These 16 g must agree with the "--added-mass 16g" that the tests pass, as the 40 l box
        // below must agree with "--box-volume 40l". Otherwise the mechanics come out wrong by the
        // difference.
        loaded.mms_kg += 0.016;
        testing::synthetic_sweep other_noise;
        // A seed of its own gives the second measurement noise that differs from the first. With
        // equal noise in both, errors could cancel in the comparison and make the fit look better
        // than it is.
        other_noise.seed = 2;
        testing::write_bytes("loaded.zma", testing::synthetic_zma(loaded, other_noise));
        synthetic_driver boxed = d;
        boxed.box_m3 = 0.040;
        testing::write_bytes("boxed.zma", testing::synthetic_zma(boxed, other_noise));
        testing::synthetic_sweep magnitude;
        magnitude.with_phase = false;
        testing::write_bytes("magnitude.txt", testing::synthetic_zma(d, magnitude));
    }
    // Takes the arguments by value so that it can put the command's name in front and --json at
    // the end. A failed run is reported here with its error text and gives a null value, as there
    // may be no JSON to parse.
    nlohmann::json fit_json(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "fit");
        arguments.push_back("--json");
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.status == 0 ? nlohmann::json::parse(o.out) : nlohmann::json();
    }
};

// The figures: fs within 1 %, Re 2 %, the Q values 3 %, Bl and Mms
// by added mass 3 %; Vas by the closed box too.
TEST_F(fit_files, ASyntheticDriverComesBackWithinTheFigures) {
    synthetic_driver d = fit_woofer();
    // Vas is the volume of air as springy as the suspension: density times the speed of sound
    // squared, times area squared, times compliance, here with 1.18 kg/m3 and 345 m/s. The factor
    // 1000 turns cubic metres into litres. A compliance of 0.65 mm/N would give about 99 l.
    double vas_l = 1.18 * 345 * 345 * woofer_sd_m2 * woofer_sd_m2 * d.cms_m_per_n * 1000;
    // The two losses combine as in any driver record: 0.35 times 4.5 over 4.85 is about 0.325.
    double qts = woofer_qes * woofer_qms / (woofer_qes + woofer_qms);
    nlohmann::json j =
        fit_json({"free.zma", "--added-mass", "16g", "--loaded", "loaded.zma", "--sd", "330cm2"});
    EXPECT_LT(relative_error(j["fs_hz"], woofer_fs), 0.01);
    EXPECT_LT(relative_error(j["re_ohm"], woofer_re), 0.02);
    EXPECT_LT(relative_error(j["qes"], woofer_qes), 0.03);
    EXPECT_LT(relative_error(j["qms"], woofer_qms), 0.03);
    EXPECT_LT(relative_error(j["qts"], qts), 0.03);
    EXPECT_LT(relative_error(j["bl_tm"], d.bl_tm), 0.03);
    EXPECT_LT(relative_error(j["mms_g"], woofer_mms_kg * 1000), 0.03);
    EXPECT_LT(relative_error(j["cms_mm_per_n"], d.cms_m_per_n * 1000), 0.03);
    EXPECT_LT(relative_error(j["rms_kg_s"], d.rms_kg_s), 0.03);
    EXPECT_LT(relative_error(j["vas_l"], vas_l), 0.03);
    // The area is an input and not a result of the fit, so it must come back exactly but for the
    // rounding of the unit conversion.
    EXPECT_NEAR(j["sd_cm2"].get<double>(), 330, 1e-9);
    EXPECT_LT(relative_error(j["le_mh"], 1.1), 0.03);
    EXPECT_LT(relative_error(j["vc_n"], 0.68), 0.03);
    EXPECT_GT(j["vc_k_ohm_sn"].get<double>(), 0);
    EXPECT_LT(j["fit_error_percent"].get<double>(), 1);
    EXPECT_EQ(j["second_measurement"]["method"], "added-mass");
    EXPECT_EQ(j["warnings"].size(), 0u);

    // The same mechanics by the other method, with the piston given by its diameter: an area of
    // 0.033 m2 corresponds to 0.205 m, passed as about 20.5 cm. This covers the second way of
    // naming the area as well.
    nlohmann::json closed =
        fit_json({"free.zma", "--box-volume", "40l", "--boxed", "boxed.zma", "--diameter",
                  std::to_string(std::sqrt(4 * woofer_sd_m2 / std::numbers::pi) * 100) + "cm"});
    EXPECT_LT(relative_error(closed["vas_l"], vas_l), 0.03);
    EXPECT_LT(relative_error(closed["mms_g"], woofer_mms_kg * 1000), 0.03);

    // Without a second measurement the mechanics are not known; with Mms
    // they follow from it.
    nlohmann::json alone = fit_json({"free.zma"});
    EXPECT_TRUE(alone["bl_tm"].is_null() && alone["mms_g"].is_null() && alone["vas_l"].is_null());
    nlohmann::json with_mms = fit_json({"free.zma", "--mms", "50g"});
    EXPECT_LT(relative_error(with_mms["bl_tm"], d.bl_tm), 0.03);
    // The moving mass gives Bl and the compliance, but Vas needs the piston's area too, and none
    // is given here.
    EXPECT_TRUE(with_mms["vas_l"].is_null());
}

TEST_F(fit_files, TheFittedModelReproducesTheMeasurementItCameFrom) {
    testing::cli_outcome o = run_command({"fit", "free.zma", "--zma", "model.zma"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<zma_point> measured = zma_points(testing::read_bytes("free.zma"));
    std::vector<zma_point> model = zma_points(testing::read_bytes("model.zma"));
    ASSERT_EQ(model.size(), measured.size());
    // Two limits are kept at once. Each single point may be off by 2 %, and the root of the mean
    // square over all points must stay under 0.6 %, which a small error that goes through the
    // whole curve would break.
    double squares = 0;
    for (std::size_t i = 0; i < model.size(); ++i) {
        // The model is written at the frequencies of the measurement, so the points can be
        // compared by index. The small tolerance allows for the digits lost in the text.
        EXPECT_NEAR(model[i].hz, measured[i].hz, 1e-4 * measured[i].hz);
        double error = model[i].ohm / measured[i].ohm - 1;
        squares += error * error;
        // Four times the noise at most, anywhere.
        EXPECT_LT(std::abs(error), 0.02) << model[i].hz;
        EXPECT_NEAR(model[i].deg, measured[i].deg, 2) << model[i].hz;
    }
    // As noisy as the measurement, no more.
    EXPECT_LT(std::sqrt(squares / static_cast<double>(model.size())), 0.006);
    // The report's own figure must agree with the sum above: what is left over is the 0.5 % of
    // noise put in, not a misfit of the model.
    EXPECT_NE(o.out.find("Fit error    0.5"), std::string::npos) << o.out;
}

// The fitted driver kept as a design and computed again: above 1 kHz the
// box's air is far below the cone's mass, and its impedance is that of the
// driver in free air, voice coil and all.
TEST_F(fit_files, AFittedDriverInABoxHasItsFreeAirImpedanceAbove1kHz) {
    testing::cli_outcome o =
        run_command({"fit", "free.zma", "--added-mass", "16g", "--loaded", "loaded.zma", "--sd",
                     "330cm2", "--save", "fitted.json", "--brand", "Synthetic", "--model", "W10"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* box : {"closed", "ported"}) {
        testing::cli_outcome designed =
            run_command({"design", "--load", "fitted.json", "--box", box, "--zma", "box.zma",
                         "--from", "1000", "--to", "20000", "--points-per-octave", "6"});
        ASSERT_EQ(designed.status, 0) << designed.err;
        std::vector<zma_point> points = zma_points(testing::read_bytes("box.zma"));
        // From 1 to 20 kHz is about 4.3 octaves, so six points per octave give some 26. The check
        // keeps the loop below from passing on an empty or cut file.
        ASSERT_GT(points.size(), 20u);
        for (const zma_point& p : points) {
            // The truth is computed without noise from the known driver, not read from free.zma,
            // so the tight limits measure the fitted coil and not the scatter of the measurement.
            std::complex<double> truth = testing::synthetic_impedance(fit_woofer(), p.hz);
            EXPECT_LT(relative_error(p.ohm, std::abs(truth)), 0.01) << box << " " << p.hz;
            EXPECT_NEAR(p.deg, std::arg(truth) * 180 / std::numbers::pi, 1) << box << " " << p.hz;
        }
    }
}

TEST_F(fit_files, TheFittedDriverIsAddedToADataFileAsImportAddsOne) {
    // The file begins with one driver, so the fitted one must come second. An append that replaced
    // the file would fail the count below.
    testing::write_bytes("speaker.dat", driver_record_text(testing::numbered_driver(1)));
    testing::cli_outcome o =
        run_command({"fit", "free.zma", "--mms", "50g", "--sd", "330cm2", "--append", "speaker.dat",
                     "--brand", "Synthetic", "--model", "W10", "--notes", "fitted 2026", "--xmax",
                     "6mm", "--power", "100w"});
    ASSERT_EQ(o.status, 0) << o.err;
    driver_records file = read_driver_records(testing::read_bytes("speaker.dat"), 10);
    ASSERT_EQ(file.drivers.size(), 2u);
    const driver& d = file.drivers[1];
    EXPECT_STREQ(d.brand, "Synthetic");
    EXPECT_STREQ(d.model, "W10");
    EXPECT_STREQ(d.name, "fitted 2026");
    EXPECT_LT(relative_error(d.fs, woofer_fs), 0.01);
    // 6 mm is 0.236 in. The tolerance of 0.0005 is half of the last of the three decimals that a
    // record keeps, so no more than rounding is allowed.
    EXPECT_NEAR(d.xmax, 6 / 25.4, 0.0005);
    EXPECT_EQ(d.rms, 100);
    EXPECT_NEAR(d.size, std::sqrt(4 * woofer_sd_m2 / std::numbers::pi) / 0.0254, 0.0005);
    // A data file has no room for the coil and the mechanics, and the command says so. The library
    // in the next test keeps them and gives no such note.
    EXPECT_NE(o.err.find("keeps the driver's record"), std::string::npos) << o.err;
}

// A driver library keeps what the record cannot: the coil, Bl, Mms, Sd.
TEST_F(fit_files, ADriverLibraryKeepsTheFittedCoilAndMechanics) {
    // The first round creates the library and the second adds to it. The second entry is the one
    // examined, so both ways have to work.
    for (int twice = 0; twice < 2; ++twice) {
        testing::cli_outcome o =
            run_command({"fit", "free.zma", "--mms", "50g", "--sd", "330cm2", "--append",
                         "fitted.json", "--brand", "Synthetic", "--model", "W10"});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
    }
    testing::cli_outcome listed = run_command({"drivers", "--file", "fitted.json", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    nlohmann::json lib = nlohmann::json::parse(listed.out);
    ASSERT_EQ(lib.size(), 2u);
    EXPECT_EQ(lib[1]["number"], 2);
    EXPECT_LT(relative_error(lib[1]["vc_n"], 0.68), 0.03);
    EXPECT_LT(relative_error(lib[1]["le_mh"], 1.1), 0.03);
    EXPECT_LT(relative_error(lib[1]["bl_tm"], fit_woofer().bl_tm), 0.03);
    // The mass was given and not fitted, so it is compared as an exact value, unlike the coil and
    // Bl, which carry the noise of the measurement.
    EXPECT_DOUBLE_EQ(lib[1]["mms_g"].get<double>(), 50);
    EXPECT_NEAR(lib[1]["sd_cm2"].get<double>(), 330, 1e-9);
}

TEST_F(fit_files, AMagnitudeOnlyMeasurementSaysInOneLineThatTheFitIsLessCertain) {
    testing::cli_outcome o = run_command({"fit", "magnitude.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> lines = testing::lines_of(o.err);
    // One line is the limit as well as the requirement: the missing phase is told once, and
    // nothing else is said on standard error. The JSON form carries the same as a single warning.
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_NE(lines[0].find("less certain"), std::string::npos);
    EXPECT_NE(o.out.find("magnitude only"), std::string::npos);
    nlohmann::json j = fit_json({"magnitude.txt"});
    EXPECT_EQ(j["measurement"]["has_phase"], false);
    EXPECT_EQ(j["warnings"].size(), 1u);
    EXPECT_LT(relative_error(j["fs_hz"], woofer_fs), 0.01);
}

// The plot of measurement and fit: into a file, its title and curves named
// in words; on a terminal, after the report.
TEST_F(fit_files, MeasurementAndFitArePlottedTogether) {
    ASSERT_EQ(run_command({"fit", "free.zma", "--plot", "fit.svg"}).status, 0);
    std::string svg = testing::read_bytes("fit.svg");
    EXPECT_NE(svg.find("<title>Tuneloft fit of free.zma</title>"), std::string::npos);
    EXPECT_NE(svg.find("curve: measured: free.zma"), std::string::npos);
    EXPECT_NE(svg.find("curve: fitted: fs 28.0 Hz"), std::string::npos);
    EXPECT_NE(svg.find("panel: Impedance phase (deg)"), std::string::npos);

    const char* old_graphics = std::getenv("TUNELOFT_GRAPHICS");
    // Copied into a string because the pointer from getenv need not stay valid once setenv has
    // changed the variable. The copy is what is put back afterwards.
    std::string kept = old_graphics ? old_graphics : "";
    ::setenv("TUNELOFT_GRAPHICS", "symbols", 1);
    std::vector<const char*> argv{"tuneloft-cli", "fit", "free.zma", "--plot"};
    std::ostringstream out, err;
    // The streams are built by hand with the third value true, and with it --plot is accepted
    // without a file. Run through run_command, the same arguments are among the refusals tested
    // further down.
    cli_streams io{out, err, true};
    int status = run_cli(static_cast<int>(argv.size()), argv.data(), io);
    // The environment is restored before the first check. A variable that was not set is removed
    // again and not left empty, since the two can mean different things to tests that run later in
    // this process.
    if (old_graphics)
        ::setenv("TUNELOFT_GRAPHICS", kept.c_str(), 1);
    else
        ::unsetenv("TUNELOFT_GRAPHICS");
    EXPECT_EQ(status, 0) << err.str();
    std::string shown = out.str();
    std::size_t report = shown.find("Fit error");
    std::size_t legend = shown.find("measured: free.zma");
    EXPECT_NE(report, std::string::npos) << shown;
    EXPECT_NE(legend, std::string::npos) << shown;
    // Both positions were checked against npos above, so this compares real places: the report has
    // to come before the plot.
    EXPECT_LT(report, legend);
    EXPECT_NE(shown.find("Impedance (ohm)"), std::string::npos) << shown;
}

// One output that would be refused (a data file is never replaced) stops
// them all before any is written.
TEST_F(fit_files, AnOutputRefusedWritesNoneOfTheOthers) {
    std::string data = driver_record_text(testing::numbered_driver(1));
    testing::write_bytes("speaker.dat", data);
    // The output that is refused comes last in the arguments, after two that could be written.
    // That neither of those exists afterwards shows that all are checked before the first is
    // written.
    testing::cli_outcome o =
        run_command({"fit", "free.zma", "--mms", "50g", "--sd", "330cm2", "--zma", "model.zma",
                     "--plot", "fit.svg", "--save", "speaker.dat"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("speaker.dat is a driver data file"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists("model.zma") || fs::exists("fit.svg"));
    EXPECT_EQ(testing::read_bytes("speaker.dat"), data);
}

// A text of rows: `count` log-spaced points from 10 Hz to 20 kHz of
// `ohms(f)`, each line as `row` writes it.
std::string rows(int count, double (*ohms)(double), const char* format = "%.6g %.6g 0\n") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Equal steps of the exponent give equal ratios: the first point is 10 Hz, the last 10
        // times 2000 or 20 kHz. The count must be at least 2, as the division is by one less.
        double f = 10 * std::pow(2000.0, static_cast<double>(i) / (count - 1));
        char line[80];
        // The format must take exactly two doubles, the frequency and then the ohms. The text of a
        // line is limited to the buffer, and longer output would be cut.
        std::snprintf(line, sizeof line, format, f, ohms(f));
        text += line;
    }
    return text;
}

TEST_F(fit_files, RefusalsAreOneLineExitTwoAndWriteNothing) {
    // A driver in a ported box shows two impedance peaks. The model of a driver in free air has
    // one resonance, so the fit cannot follow this curve and has to say so instead of giving
    // parameters.
    synthetic_driver ported = fit_woofer();
    ported.box_m3 = 0.05;
    ported.port_hz = 30;
    testing::write_bytes("ported.zma", testing::synthetic_zma(ported));
    testing::write_bytes("resistor.zma", rows(200, [](double) { return 8.0; }));
    testing::synthetic_sweep twelve;
    twelve.points = 12;
    testing::write_bytes("short.zma", testing::synthetic_zma(fit_woofer(), twelve));
    testing::write_bytes("nan.zma", "* a point that is no number\n10 8 0\n20 nan 0\n");
    testing::write_bytes("negative.zma", "10 8 0\n20 -8 0\n");
    testing::write_bytes("comma.zma", "10;8,5;0\n20;8,1;0\n");
    testing::write_bytes("words.zma", "10 8 0\n20 8 0\nthe end\n");
    // Falls from 46 ohms at 10 Hz towards 6 ohms, so the highest value is the very first point and
    // the peak itself is not in the data. The flat 8 ohms of the resistor have no peak at all.
    testing::write_bytes("falling.zma", rows(200, [](double f) { return 6 + 400 / f; }));

    // The arguments are those after "fit", and the text is a part of the one line expected on
    // standard error.
    struct refusal {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Some cases use good files in the wrong roles: with loaded.zma as the free-air curve, the
    // supposed added mass raises the resonance, and with boxed.zma the supposed box lowers it. The
    // fit has to notice this from the curves, as each file is valid by itself.
    const refusal cases[] = {
        {{"resistor.zma"}, "resistor.zma: shows no resonance"},
        {{"falling.zma"}, "the resonance is at or below it"},
        {{"short.zma"}, "short.zma: has fewer than 20 points"},
        {{"nan.zma"}, "nan.zma: line 3 holds a value that is no finite number"},
        {{"negative.zma"}, "line 2 has an impedance of zero ohms or below"},
        {{"comma.zma"}, "decimal commas"},
        {{"words.zma"}, "line 3 is neither a row of numbers nor a comment"},
        {{"ported.zma"}, "the model follows the measurement only to"},
        {{"missing.zma"}, "missing.zma was not found"},
        {{"free.zma", "--re", "0"}, "--re must be a resistance (5.6 or 5.6ohm) above zero"},
        {{"free.zma", "--re", "9ohm"}, "is more than 10 % above the lowest impedance"},
        {{"loaded.zma", "--added-mass", "16g", "--loaded", "free.zma"}, "did not lower it"},
        {{"boxed.zma", "--box-volume", "40l", "--boxed", "free.zma", "--sd", "330cm2"},
         "the box did not raise it"},
        {{"free.zma", "--box-volume", "40l", "--boxed", "boxed.zma"},
         "The closed-box method needs the piston's area"},
        {{"free.zma", "--added-mass", "0g", "--loaded", "loaded.zma"},
         "--added-mass must be a mass in grams above zero"},
        {{"free.zma", "--added-mass", "16g"}, "--added-mass and --loaded go together"},
        {{"free.zma", "--added-mass", "16g", "--loaded", "loaded.zma", "--box-volume", "40l",
          "--boxed", "boxed.zma"},
         "not both"},
        {{"free.zma", "--added-mass", "16g", "--loaded", "loaded.zma", "--mms", "50g"},
         "only one of them"},
        {{"free.zma", "--sd", "330cm2", "--diameter", "20cm"}, "give --sd or --diameter"},
        {{"free.zma", "--vas", "100l"}, "Vas gives the moving mass only with the piston"},
        {{"free.zma", "--mms", "50g", "--save", "fitted.json"}, "needs its Vas"},
        {{"free.zma", "--mms", "50g", "--sd", "330cm2", "--append", "speaker.dat"},
         "--append needs the driver's --brand and --model"},
        {{"free.zma", "--brand", "X"}, "name the driver of --append or --save"},
        {{"free.zma", "--plot"}, "--plot without a file shows the plot in a terminal"},
        {{"free.zma", "--plot", "fit.txt"}, "a plot file must end in .svg, .pdf or .png"},
        {{"free.zma", "--mms", "50g", "--save", "free.zma"},
         "free.zma is a measurement being fitted"},
    };
    // Nothing is removed between the cases, so a file written by one of them would also fail those
    // that come after. The first failure in the log is the one to look at.
    const char* outputs[] = {"model.zma", "fit.svg", "fitted.json", "speaker.dat"};
    for (const refusal& c : cases) {
        std::vector<std::string> arguments = {"fit"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Every output asked for where the case leaves room for them.
        bool writes =
            std::find(c.arguments.begin(), c.arguments.end(), "--save") == c.arguments.end() &&
            std::find(c.arguments.begin(), c.arguments.end(), "--append") == c.arguments.end() &&
            std::find(c.arguments.begin(), c.arguments.end(), "--brand") == c.arguments.end() &&
            std::find(c.arguments.begin(), c.arguments.end(), "--plot") == c.arguments.end();
        // Cases that deal with outputs themselves run as they stand, because more outputs could
        // change what is being refused. The others ask for two files as well, which makes the
        // check that nothing was written mean something.
        if (writes)
            arguments.insert(arguments.end(), {"--zma", "model.zma", "--plot", "fit.svg"});
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 2) << c.says << ": " << o.err;
        // Together with the empty standard output this keeps the refusal to a single line: no
        // partial report, no usage text and no second message after the first.
        EXPECT_EQ(testing::lines_of(o.err).size(), 1u) << c.says << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << c.says << ": " << o.out;
        for (const char* file : outputs)
            EXPECT_FALSE(fs::exists(file)) << c.says << ": " << file << " was written";
    }
}

} // namespace
} // namespace tuneloft
