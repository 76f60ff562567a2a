// Drivers that carry a voice coil, Bl, Mms and Sd beside their record, as
// the command line takes them (kept designs of version 2, the design's
// options); and the designs of drivers without them, whose JSON is byte for
// byte what it was before the coil came into the circuit.
#include "cli_run.hpp"
#include "design_file/saved_design.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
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
         "driver.vc_n must be above 0 and at most 1"},
        {"a negative Bl", [](nlohmann::ordered_json& j) { j["driver"]["bl_tm"] = -7; },
         "driver.bl_tm must be above zero"},
        {"a zero Sd", [](nlohmann::ordered_json& j) { j["driver"]["sd_cm2"] = 0; },
         "driver.sd_cm2 must be above zero"},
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

} // namespace
} // namespace tuneloft
