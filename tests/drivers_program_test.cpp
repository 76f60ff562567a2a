// The driver file under the real program, started as a user starts it: a
// file-size limit makes a write fail part-way instead of killing the
// program, and copies of the program changing one file at the same time
// never lose each other's drivers.
#include "engine/data_file.hpp"
#include "support/child_process.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

const std::vector<std::pair<std::string, std::string>> script_display = {
    {"TUNELOFT_DISPLAY", "script"}};

// The program in `directory` with the keys typed, under a file-size limit
// of `limit` bytes (none for 0).
testing::child_result run_program(const fs::path& directory, const std::string& typed,
                                  std::size_t limit = 0) {
    std::string keys = testing::keys(typed);
    if (limit == 0)
        return testing::run_child(TUNELOFT_BINARY, {}, keys, directory.string(), script_display);
    return testing::run_child("/usr/bin/prlimit",
                              {"--fsize=" + std::to_string(limit), TUNELOFT_BINARY}, keys,
                              directory.string(), script_display);
}

using testing::entry_keys;

TEST(DriverFileInTheProgram, AFileSizeLimitIsReportedAndLeavesTheFileWhole) {
    testing::working_directory dir;
    std::string before = read_bytes(TUNELOFT_SAMPLE_DATA);
    struct limit_case {
        const char* what;
        std::string typed;
        std::size_t limit;
        const char* message;
    };
    const limit_case cases[] = {
        {"an append", "EA<Enter>" + entry_keys("Acme") + "yx<Esc><Esc>", before.size() + 26,
         "Sorry, the driver was not added (File too large); speaker.dat is unchanged."},
        {"a rewrite", "ES<Enter>x<Esc><Esc>", before.size() / 2,
         "Sorry, speaker.dat was not rewritten (File too large); it is unchanged."},
    };
    for (const limit_case& c : cases) {
        testing::write_bytes("speaker.dat", before);
        testing::child_result result = run_program(dir.path(), c.typed, c.limit);
        EXPECT_EQ(result.signal, 0) << c.what;
        EXPECT_EQ(result.exit_status, 0) << c.what;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.what;
        EXPECT_EQ(read_bytes("speaker.dat"), before) << c.what;
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_EQ(entry.path().filename(), "speaker.dat") << c.what;
    }
}

// Several copies at once, each adding drivers or sorting and updating the
// file over and over: every added driver is in the file at the end, which
// is whole, and no temporary file is left. A rewrite that finds the file
// changed since it read it writes nothing.
TEST(DriverFileInTheProgram, CopiesChangingOneFileAtOnceLoseNoDriver) {
    testing::working_directory dir;
    std::string sample = read_bytes(TUNELOFT_SAMPLE_DATA);
    testing::write_bytes("speaker.dat", sample);
    constexpr int adders = 3;
    constexpr int additions = 6;
    std::vector<std::future<testing::child_result>> runs;
    for (int a = 0; a < adders; ++a) {
        std::string typed = "E";
        for (int n = 0; n < additions; ++n)
            typed +=
                "A<Enter>" + entry_keys("Copy" + std::to_string(a) + "-" + std::to_string(n)) + "y";
        typed += "<Esc><Esc>";
        runs.push_back(std::async(std::launch::async, run_program, dir.path(), typed, 0));
    }
    for (int r = 0; r < 2; ++r) {
        std::string typed = "E";
        // After a refusal, its message waits for a key: the x.
        for (int n = 0; n < 15; ++n)
            typed +=
                "S<Enter>xU<Enter><Home><Enter>yc" + std::to_string(50 + n) + "<Enter><Enter>x";
        typed += "<Esc><Esc>";
        runs.push_back(std::async(std::launch::async, run_program, dir.path(), typed, 0));
    }
    for (auto& run : runs) {
        testing::child_result result = run.get();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output.find("was not rewritten"), std::string::npos);
        EXPECT_EQ(result.output.find("was not added"), std::string::npos);
    }
    std::string after = read_bytes("speaker.dat");
    EXPECT_EQ(testing::driver_file_problem(after), "");
    std::vector<driver> records = testing::read_all_records(after);
    EXPECT_EQ(records.size(), testing::read_all_records(sample).size() + adders * additions);
    for (int a = 0; a < adders; ++a) {
        for (int n = 0; n < additions; ++n) {
            std::string brand = "Copy" + std::to_string(a) + "-" + std::to_string(n);
            EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                    [&](const driver& d) { return brand == d.brand; }))
                << brand << " is lost";
        }
    }
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "speaker.dat");
}

} // namespace
} // namespace tuneloft
