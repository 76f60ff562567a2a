// Driver libraries, the JSON of export json, which keep what a driver
// carries beside its record: read by --file wherever a data file is, made
// and extended by import and fit --append, written by export; the CSV's
// columns beside the record (bl, mms, sd_cm2, le, vc_k, vc_n) read back to
// the same values; and what is refused.
#include "cli_run.hpp"

#include "engine/data_file.hpp"
#include "engine/driver_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

// A CSV of a driver with every value beside its record, one with only a
// plain coil, and one with none.
constexpr const char* extras_csv =
    "brand,model,fs,qts,qes,vas_l,re,size_cm,xmax_mm,bl,mms,sd_cm2,le,vc_n\n"
    "Acme,W10,28,0.32,0.35,100,5.8,25,6,12.1,50g,330,1.1,0.68\n"
    "Acme,W8,40,0.4,0.45,40,6,20,4,,,,0.8,\n"
    "Plain,P6,50,0.5,0.6,20,6,16,3,,,,,\n";

struct library_files : ::testing::Test {
    testing::working_directory dir;
    void SetUp() override { testing::write_bytes("extras.csv", extras_csv); }
    nlohmann::json json_of(std::vector<std::string> arguments) {
        testing::cli_outcome o = run_command(arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        return o.status == 0 ? nlohmann::json::parse(o.out) : nlohmann::json();
    }
};

double library_relative_error(double value, double truth) {
    return std::abs(value / truth - 1);
}

TEST_F(library_files, ACsvsValuesBesideTheRecordAreKeptByALibraryAndReadBack) {
    testing::cli_outcome imported =
        run_command({"import", "csv", "extras.csv", "--to", "lib.json"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "") << imported.err;
    nlohmann::json lib = json_of({"export", "json", "--file", "lib.json"});
    ASSERT_EQ(lib.size(), 3u);
    const nlohmann::json& w10 = lib[0];
    EXPECT_EQ(w10["bl_tm"], 12.1);
    EXPECT_EQ(w10["mms_g"], 50);
    EXPECT_DOUBLE_EQ(w10["sd_cm2"].get<double>(), 330);
    EXPECT_EQ(w10["vc_n"], 0.68);
    // Le at 1 kHz is what the coil's K and n give there.
    double w = 2 * std::numbers::pi * 1000;
    double k = 0.0011 * w / (std::pow(w, 0.68) * std::sin(0.34 * std::numbers::pi));
    EXPECT_LT(library_relative_error(w10["vc_k_ohm_sn"], k), 1e-12);
    EXPECT_LT(library_relative_error(w10["le_mh"], 1.1), 1e-12);
    EXPECT_EQ(lib[1]["vc_k_ohm_sn"], 0.0008); // a plain inductance of 0.8 mH
    EXPECT_EQ(lib[1]["vc_n"], 1);
    EXPECT_FALSE(lib[1].contains("bl_tm"));
    EXPECT_FALSE(lib[2].contains("vc_k_ohm_sn") || lib[2].contains("le_mh"));

    // Its CSV names the columns beside the record and imports back to the
    // same values.
    testing::cli_outcome csv = run_command({"export", "csv", "--file", "lib.json"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(testing::lines_of(csv.out)[0],
              "brand,model,fs,qts,qes,qms,vas,re,xmax,size,rms,notes,bl,mms,sd_cm2,le,vc_k,vc_n");
    testing::write_bytes("back.csv", csv.out);
    ASSERT_EQ(run_command({"import", "csv", "back.csv", "--to", "back.json"}).status, 0);
    nlohmann::json back = json_of({"export", "json", "--file", "back.json"});
    for (const char* key : {"bl_tm", "mms_g", "sd_cm2", "vc_k_ohm_sn", "vc_n", "le_mh"})
        EXPECT_LT(library_relative_error(back[0][key], w10[key]), 1e-9) << key;
    EXPECT_EQ(back[1]["vc_k_ohm_sn"], 0.0008);
    EXPECT_FALSE(back[2].contains("vc_k_ohm_sn"));

    // A data file's CSV stays the record's alone.
    ASSERT_EQ(run_command({"import", "csv", "extras.csv", "--to", "speaker.dat"}).status, 0);
    testing::cli_outcome plain = run_command({"export", "csv", "--file", "speaker.dat"});
    EXPECT_EQ(testing::lines_of(plain.out)[0],
              "brand,model,fs,qts,qes,qms,vas,re,xmax,size,rms,notes");
}

TEST_F(library_files, ADataFileKeepsTheRecordsAndSaysWhatItDoesNotKeep) {
    testing::cli_outcome o = run_command({"import", "csv", "extras.csv", "--to", "speaker.dat"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> lines = testing::lines_of(o.err);
    ASSERT_EQ(lines.size(), 2u) << o.err; // that, and the new file
    EXPECT_NE(lines[0].find("keeps the records only: what 2 of the drivers carry beside them"),
              std::string::npos)
        << lines[0];
    driver_records file = read_driver_records(testing::read_bytes("speaker.dat"), 10);
    EXPECT_EQ(file.drivers.size(), 3u);
}

// A design of a library's driver takes what it carries: the voice coil in
// its impedance far above resonance, the Bl shown and checked.
TEST_F(library_files, ALibrarysDriverIsDesignedWithItsVoiceCoil) {
    ASSERT_EQ(run_command({"import", "csv", "extras.csv", "--to", "lib.json"}).status, 0);
    nlohmann::json design = json_of({"design", "W8", "--file", "lib.json", "--from", "5000", "--to",
                                     "10000", "--points-per-octave", "1", "--json"});
    EXPECT_EQ(design["design"]["version"], 2);
    EXPECT_EQ(design["design"]["driver"]["vc_k_ohm_sn"], 0.0008);
    double coil = std::hypot(6.0, 2 * std::numbers::pi * 10000 * 0.0008);
    EXPECT_LT(library_relative_error(design["extended"]["impedance_ohm"][1], coil), 0.02);
    nlohmann::json plain = json_of({"design", "P6", "--file", "lib.json", "--json"});
    EXPECT_EQ(plain["design"]["version"], 1);
    nlohmann::json solved = json_of({"solve", "W8", "--file", "lib.json", "--json"});
    EXPECT_EQ(solved["design"]["design"]["driver"]["vc_k_ohm_sn"], 0.0008);
}

TEST_F(library_files, RefusalsOfLibrariesAndOfValuesBesideTheRecord) {
    testing::write_bytes("broken.json", R"([{"brand": "A", "model": "B"}])");
    testing::cli_outcome broken = run_command({"design", "1", "--file", "broken.json"});
    EXPECT_EQ(broken.status, 2);
    EXPECT_EQ(broken.err, "tuneloft-cli: broken.json: driver 1: notes is missing\n");

    testing::write_bytes("notes.json", R"({"a": 1})");
    testing::cli_outcome other = run_command({"import", "csv", "extras.csv", "--to", "notes.json"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("notes.json is no driver library"), std::string::npos) << other.err;
    EXPECT_EQ(testing::read_bytes("notes.json"), R"({"a": 1})");

    testing::write_bytes("bad.csv", "brand,model,fs,qts,qes,vas_l,re,size_cm,bl,le,vc_n\n"
                                    "A,one,28,0.32,0.35,100,5.8,25,-1,,\n"
                                    "A,two,28,0.32,0.35,100,5.8,25,,1,1.5\n"
                                    "A,three,28,0.32,0.35,100,5.8,25,,,0.7\n"
                                    "A,four,28,0.32,0.35,100,5.8,25,7,1mH,\n");
    testing::cli_outcome rows = run_command({"import", "csv", "bad.csv", "--to", "lib.json"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_NE(rows.err.find("line 2 skipped: bl must be above zero, not -1"), std::string::npos)
        << rows.err;
    EXPECT_NE(rows.err.find("line 3 skipped: vc_n must be above 0 and at most 1, not 1.5"),
              std::string::npos)
        << rows.err;
    EXPECT_NE(rows.err.find("line 4 skipped: vc_n is the exponent of a voice coil"),
              std::string::npos)
        << rows.err;
    nlohmann::json kept = json_of({"export", "json", "--file", "lib.json"});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["model"], "four");
    EXPECT_EQ(kept[0]["vc_k_ohm_sn"], 0.001);
}

} // namespace
} // namespace tuneloft
