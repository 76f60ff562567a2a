// tuneloft and tuneloft87 through the same scripted sessions: every screen
// they show, every snapshot they write, the data file and the kept designs
// they leave must be the same, byte for byte.
#include "support/child_process.hpp"
#include "support/key_notation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct session {
    std::string name;
    std::vector<std::string> arguments;
    std::string keys;
    // Sessions under kept/ run with TUNELOFT_DESIGN_DIR=designs, that
    // directory holding first what NAME.designs/ beside them holds.
    bool keeps_designs = false;
    fs::path designs;
};

// A session file: an optional first line "# args: ..." and the keys in
// key notation.
session read_session(const fs::path& p) {
    session s{p.stem().string(), {}, {}, false, {}};
    if (p.parent_path().filename() == "kept") {
        s.name = "kept/" + s.name;
        s.keeps_designs = true;
        s.designs = fs::path(p).replace_extension(".designs");
    }
    std::string text = read_file(p);
    if (text.rfind("# args:", 0) == 0) {
        std::size_t end = text.find('\n');
        std::istringstream words(text.substr(7, end - 7));
        for (std::string w; words >> w;)
            s.arguments.push_back(w);
        text = end == std::string::npos ? "" : text.substr(end + 1);
    }
    s.keys = testing::keys(text);
    return s;
}

struct run_record {
    testing::child_result result;
    std::vector<std::pair<std::string, std::string>> files; // snapshots and the data file
};

run_record run_build(const std::string& binary, const session& s, const fs::path& root) {
    fs::remove_all(root);
    fs::create_directories(root / "snapshots");
    fs::copy_file(TUNELOFT_SAMPLE_DATA, root / "speaker.dat");
    std::vector<std::pair<std::string, std::string>> environment = {
        {"TUNELOFT_DISPLAY", "script"}, {"TUNELOFT_SNAPSHOT_DIR", (root / "snapshots").string()}};
    if (s.keeps_designs) {
        environment.emplace_back("TUNELOFT_DESIGN_DIR", "designs");
        if (fs::exists(s.designs))
            fs::copy(s.designs, root / "designs", fs::copy_options::recursive);
    }
    run_record record;
    record.result = testing::run_child(binary, s.arguments, s.keys, root.string(), environment);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            record.files.emplace_back(fs::relative(entry.path(), root).string(),
                                      read_file(entry.path()));
    std::sort(record.files.begin(), record.files.end());
    fs::remove_all(root);
    return record;
}

// The screen shown at the last key read of a scripted run.
std::string last_frame(const std::string& output) {
    std::size_t start = output.rfind("=== frame ");
    if (start == std::string::npos)
        return {};
    std::size_t body = output.find('\n', start);
    return body == std::string::npos ? std::string{} : output.substr(body + 1);
}

// Each session ends on a known screen: tests/sessions/NAME.screen holds it,
// and TUNELOFT_UPDATE_GOLDEN=1 writes it anew after an intended change.
void expect_known_last_screen(const fs::path& keys_file, const std::string& output) {
    fs::path expected_file = fs::path(keys_file).replace_extension(".screen");
    std::string shown = last_frame(output);
    ASSERT_FALSE(shown.empty()) << keys_file;
    if (std::getenv("TUNELOFT_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(expected_file, std::ios::binary) << shown;
        return;
    }
    ASSERT_TRUE(fs::exists(expected_file)) << expected_file << " is missing";
    EXPECT_TRUE(read_file(expected_file) == shown)
        << keys_file.stem() << " ends on another screen than " << expected_file << ":\n"
        << shown;
}

TEST(TwoBuilds, ShowAndWriteTheSameForEverySession) {
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {fs::path(TUNELOFT_SESSIONS_DIR), fs::path(TUNELOFT_SESSIONS_DIR) / "kept"})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".keys")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    fs::path scratch =
        fs::temp_directory_path() / ("tuneloft-two-builds-" + std::to_string(getpid()));
    for (const fs::path& file : files) {
        session s = read_session(file);
        run_record portable = run_build(TUNELOFT_BINARY, s, scratch / "portable");
        run_record x87 = run_build(TUNELOFT87_BINARY, s, scratch / "x87");
        EXPECT_EQ(portable.result.exit_status, 0) << s.name;
        EXPECT_NE(portable.result.output.find("=== frame 1\n"), std::string::npos) << s.name;
        EXPECT_EQ(x87.result.exit_status, portable.result.exit_status) << s.name;
        EXPECT_TRUE(x87.result.output == portable.result.output) << s.name << ": screens differ";
        expect_known_last_screen(file, portable.result.output);
        ASSERT_EQ(x87.files.size(), portable.files.size()) << s.name;
        for (std::size_t i = 0; i < portable.files.size(); ++i) {
            EXPECT_EQ(x87.files[i].first, portable.files[i].first) << s.name;
            EXPECT_TRUE(x87.files[i].second == portable.files[i].second)
                << s.name << ": " << portable.files[i].first << " differs";
        }
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace tuneloft
