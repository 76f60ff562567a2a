// Drivers that carry a voice coil, Bl, Mms and Sd beside their record, as
// the command line takes them (kept designs of version 2, the design's
// options); and the designs of drivers without them, whose JSON is byte for
// byte what it was before the coil came into the circuit.
#include "cli_run.hpp"
#include "design_file/saved_design.hpp"
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

fs::path coil_test_data(const std::string& name) {
    return fs::path(TUNELOFT_SAMPLE_DATA).parent_path().parent_path() / "tests" / "cli" / "data" /
           name;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The four kinds of box, with two drivers, a high-pass, power and voltage
// drive among them; their JSON written by the program before drivers had
// voice coils (from the files beside them: design --load NAME.json --json
// --from 10 --to 20000 --points-per-octave 6). Made again only for a change
// that is meant to change every design.
TEST(DesignsWithoutCoil, GiveTheSameJsonByteForByte) {
    for (const char* name : {"closed", "ported", "bandpass", "passive"}) {
        fs::path dir = coil_test_data("without_coil");
        testing::cli_outcome o =
            run_command({"design", "--load", (dir / (std::string(name) + ".json")).string(),
                         "--json", "--from", "10", "--to", "20000", "--points-per-octave", "6"});
        ASSERT_EQ(o.status, 0) << name << ": " << o.err;
        std::string expected = file_text(dir / (std::string(name) + ".design.json"));
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_TRUE(o.out == expected) << name << ": the design's JSON changed";
    }
}

saved_design coil_design() {
    saved_design d;
    d.s = testing::cli_test_driver("Fitted", "W10", 28, 0.32, 0.35, 2.0);
    d.extras.voice_coil = {0.031, 0.7};
    d.extras.bl_tm = 7.1;
    d.extras.mms_kg = 0.036;
    d.extras.sd_m2 = 0.0214;
    return d;
}

TEST(KeptDesignVersion2, TheExtrasReadBackAndADesignWithoutThemStaysVersionOne) {
    saved_design d = coil_design();
    nlohmann::json j = nlohmann::json::parse(saved_design_text(d));
    EXPECT_EQ(j["version"], 2);
    EXPECT_EQ(j["driver"]["bl_tm"], 7.1);
    EXPECT_DOUBLE_EQ(j["driver"]["mms_g"].get<double>(), 36);
    EXPECT_DOUBLE_EQ(j["driver"]["sd_cm2"].get<double>(), 214);
    EXPECT_EQ(j["driver"]["vc_k_ohm_sn"], 0.031);
    EXPECT_EQ(j["driver"]["vc_n"], 0.7);
    std::string error;
    std::optional<saved_design> back = parse_saved_design(saved_design_text(d), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->extras.voice_coil.k, 0.031);
    EXPECT_EQ(back->extras.voice_coil.n, 0.7);
    EXPECT_EQ(back->extras.bl_tm, 7.1);
    EXPECT_DOUBLE_EQ(back->extras.mms_kg, 0.036);
    EXPECT_DOUBLE_EQ(back->extras.sd_m2, 0.0214);
    EXPECT_EQ(std::memcmp(&back->s, &d.s, sizeof d.s), 0);

    // Only some of them: only those are written.
    saved_design piston = d;
    piston.extras = {};
    piston.extras.sd_m2 = 0.0214;
    nlohmann::json p = nlohmann::json::parse(saved_design_text(piston));
    EXPECT_EQ(p["version"], 2);
    EXPECT_FALSE(p["driver"].contains("vc_n") || p["driver"].contains("bl_tm"));

    saved_design plain = d;
    plain.extras = {};
    EXPECT_EQ(nlohmann::json::parse(saved_design_text(plain))["version"], 1);
}

TEST(KeptDesignVersion2, ExtrasOutOfPlaceOrRangeAreRefused) {
    struct broken {
        const char* name;
        void (*change)(nlohmann::ordered_json& j);
        const char* why;
    };
    const broken cases[] = {
        {"in version 1", [](nlohmann::ordered_json& j) { j["version"] = 1; },
         "driver.bl_tm needs version 2 of the file"},
        {"K without n", [](nlohmann::ordered_json& j) { j["driver"].erase("vc_n"); },
         "driver.vc_n is missing"},
        {"n without K", [](nlohmann::ordered_json& j) { j["driver"].erase("vc_k_ohm_sn"); },
         "driver.vc_n needs driver.vc_k_ohm_sn"},
        {"n above 1", [](nlohmann::ordered_json& j) { j["driver"]["vc_n"] = 1.5; },
         "driver.vc_n must be above 0 and at most 1, not 1.5"},
        {"a negative Bl", [](nlohmann::ordered_json& j) { j["driver"]["bl_tm"] = -7; },
         "driver.bl_tm must be above zero, not -7"},
        {"a zero Sd", [](nlohmann::ordered_json& j) { j["driver"]["sd_cm2"] = 0; },
         "driver.sd_cm2 must be above zero, not 0"},
        {"a text", [](nlohmann::ordered_json& j) { j["driver"]["mms_g"] = "heavy"; },
         "driver.mms_g must be a number"},
    };
    for (const broken& c : cases) {
        nlohmann::ordered_json j = saved_design_json(coil_design());
        c.change(j);
        std::string error;
        EXPECT_FALSE(parse_saved_design(j.dump(), error)) << c.name;
        EXPECT_EQ(error, c.why) << c.name;
    }
}

// A data file of one 10-inch driver of 6 ohms (fs 30 Hz, Qts 0.3, Vas 2).
struct coil_files : ::testing::Test {
    testing::working_directory dir;
    void SetUp() override {
        testing::write_bytes("speaker.dat", driver_record_text(testing::cli_test_driver(
                                                "Coil", "C10", 30, 0.3, 0.33, 2)));
    }
    nlohmann::json design(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"design", "1"});
        arguments.push_back("--json");
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.status == 0 ? nlohmann::json::parse(o.out) : nlohmann::json();
    }
};

// The design's impedance at frequency index i and the frequency there.
std::complex<double> impedance_at(const nlohmann::json& j, std::size_t i) {
    double ohm = j["extended"]["impedance_ohm"][i];
    double deg = j["extended"]["impedance_phase_deg"][i];
    return std::polar(ohm, deg * std::numbers::pi / 180);
}

// Far above resonance the motional part has all but gone (Bl^2 / (j w Mms),
// about 1 % of it from 4 kHz): what is left is Re and the coil,
// Re + K (j w)^n; --le sizes the coil at 1 kHz.
TEST_F(coil_files, TheCoilIsInTheImpedanceAndKeptWithTheDesign) {
    std::vector<std::string> grid = {"--from", "4000", "--to", "16000", "--points-per-octave", "2"};
    struct coil_case {
        std::vector<std::string> options;
        double k, n;
    };
    const double w1k = 2 * std::numbers::pi * 1000;
    const coil_case cases[] = {
        {{"--le", "1mH"}, 0.001, 1},
        {{"--le", "800uH", "--vc-n", "0.7"},
         0.0008 * w1k / (std::pow(w1k, 0.7) * std::sin(0.35 * std::numbers::pi)),
         0.7},
        {{"--vc-k", "0.02", "--vc-n", "0.65"}, 0.02, 0.65},
    };
    for (const coil_case& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), grid.begin(), grid.end());
        arguments.insert(arguments.end(), {"--save", "coil.json"});
        nlohmann::json j = design(arguments);
        const nlohmann::json& kept = j["design"]["driver"];
        EXPECT_NEAR(kept["vc_k_ohm_sn"].get<double>(), c.k, 1e-12 * c.k) << c.options[1];
        EXPECT_EQ(kept["vc_n"].get<double>(), c.n);
        EXPECT_EQ(j["design"]["version"], 2);
        for (std::size_t i = 0; i < j["extended"]["frequency_hz"].size(); ++i) {
            double f = j["extended"]["frequency_hz"][i];
            std::complex<double> coil =
                6.0 + c.k * std::pow(std::complex<double>(0, 2 * std::numbers::pi * f), c.n);
            std::complex<double> z = impedance_at(j, i);
            EXPECT_LT(std::abs(z - coil) / std::abs(coil), 0.012) << c.options[1] << " " << f;
        }
        // Loaded again: the same coil; --le 0 takes it away.
        nlohmann::json again =
            nlohmann::json::parse(run_command({"design", "--load", "coil.json", "--json"}).out);
        EXPECT_EQ(again["design"], j["design"]);
        testing::cli_outcome without =
            run_command({"design", "--load", "coil.json", "--le", "0", "--json"});
        nlohmann::json bare = nlohmann::json::parse(without.out);
        EXPECT_EQ(bare["design"]["version"], 1);
        EXPECT_FALSE(bare["design"]["driver"].contains("vc_k_ohm_sn"));
    }
}

// A plain inductance of 2 mH on 6 ohms has its corner at 477 Hz: the
// response falls there (it is relative to the passband without the coil),
// and the driver alone is 3 dB down near it.
TEST_F(coil_files, TheCoilRollsTheResponseOffAtVoltageDrive) {
    std::vector<std::string> grid = {
        "--box", "closed", "--from", "20", "--to", "8000", "--points-per-octave", "3"};
    nlohmann::json bare = design(grid);
    std::vector<std::string> coil = grid;
    coil.insert(coil.end(), {"--le", "2mH"});
    nlohmann::json with = design(coil);
    const nlohmann::json& f = with["extended"]["frequency_hz"];
    for (std::size_t i = 0; i < f.size(); ++i) {
        double hz = f[i];
        double drop = with["extended"]["response_db"][i].get<double>() -
                      bare["extended"]["response_db"][i].get<double>();
        double spl_drop = with["extended"]["spl_db"][i].get<double>() -
                          bare["extended"]["spl_db"][i].get<double>();
        EXPECT_NEAR(spl_drop, drop, 1e-9) << hz;
        if (hz > 2000) {
            EXPECT_NEAR(
                drop, 20 * std::log10(6 / std::hypot(6.0, 2 * std::numbers::pi * hz * 0.002)), 0.3)
                << hz;
        }
    }
    // The cut-off below is the driver's own, near enough.
    EXPECT_NEAR(with["minus3db_hz"].get<double>(), bare["minus3db_hz"].get<double>(),
                0.05 * bare["minus3db_hz"].get<double>());
}

TEST_F(coil_files, ABlOrMmsTheRecordDoesNotGiveIsSaidInOneLineEach) {
    // The record's Mms with an Sd of 330 cm2: 1 / (w^2 Vas / (rho c^2 Sd^2)).
    double w = 2 * std::numbers::pi * 30;
    double cms = 2 * 0.028316846592 / (1.18 * 345 * 345 * 0.033 * 0.033);
    double mms_g = 1000 / (w * w * cms);
    char agreeing[32];
    std::snprintf(agreeing, sizeof agreeing, "%.3fg", mms_g * 1.03);
    testing::cli_outcome near = run_command({"design", "1", "--sd", "330cm2", "--mms", agreeing});
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_EQ(near.err, "");
    EXPECT_NE(near.out.find("Driver:               Mms"), std::string::npos) << near.out;
    testing::cli_outcome far =
        run_command({"design", "1", "--sd", "330cm2", "--mms", "20g", "--bl", "30"});
    EXPECT_EQ(far.status, 0) << far.err;
    std::vector<std::string> lines = testing::lines_of(far.err);
    ASSERT_EQ(lines.size(), 2u) << far.err;
    EXPECT_NE(lines[0].find("Bl 30.00 T m is not the"), std::string::npos) << lines[0];
    EXPECT_NE(
        lines[1].find(std::string("Mms 20.0 g is not the ") + std::to_string(mms_g).substr(0, 4)),
        std::string::npos)
        << lines[1];
}

TEST_F(coil_files, DriverOptionsTheyCannotTakeAreRefused) {
    struct refusal {
        std::vector<std::string> options;
        const char* says;
    };
    const refusal cases[] = {
        {{"--le", "lots"}, "--le must be an inductance"},
        {{"--le", "-1mH"}, "--le must be an inductance"},
        {{"--le", "1mH", "--vc-k", "0.02"}, "not both"},
        {{"--vc-n", "0.7"}, "--vc-n is the exponent of a voice coil"},
        {{"--le", "1mH", "--vc-n", "1.5"}, "--vc-n must be a number above 0 and at most 1"},
        {{"--le", "1mH", "--vc-n", "0"}, "--vc-n must be a number above 0 and at most 1"},
        {{"--bl", "-7"}, "--bl must be a force factor"},
        {{"--mms", "heavy"}, "--mms must be a mass in grams"},
        {{"--sd", "330cm"}, "--sd must be an area"},
    };
    for (const refusal& c : cases) {
        std::vector<std::string> arguments = {"design", "1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 2) << c.says;
        EXPECT_EQ(testing::lines_of(o.err).size(), 1u) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
}

TEST_F(coil_files, SolveAndPlotTakeTheDriverOptions) {
    testing::cli_outcome solved =
        run_command({"solve", "1", "--max-volume", "60l", "--le", "1mH", "--json"});
    ASSERT_EQ(solved.status, 0) << solved.err;
    EXPECT_EQ(nlohmann::json::parse(solved.out)["design"]["design"]["driver"]["vc_k_ohm_sn"],
              0.001);
    ASSERT_EQ(run_command({"design", "1", "--save", "plain.json"}).status, 0);
    testing::cli_outcome plotted = run_command(
        {"plot", "plain.json", "--le", "1mH", "--curves", "impedance", "-o", "coil.svg"});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
    EXPECT_TRUE(fs::exists("coil.svg"));
    testing::cli_outcome refused =
        run_command({"plot", "plain.json", "--vc-n", "2", "-o", "refused.svg"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists("refused.svg"));
}

} // namespace
} // namespace tuneloft
