// An import through the real tuneloft-cli, where a signal or a limit is
// involved: killed at any moment it leaves the old file or the whole new one;
// a file-size limit or a full disk leaves the old file, says so and leaves no
// temporary file; two imports at once lose nothing.
#include "engine/data_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

constexpr int could_not_prepare = 77;

// Starts tuneloft-cli in the working directory, its output and errors to
// files beside the data; `in_child` runs in the child before the program.
pid_t start_cli(const std::vector<std::string>& arguments, const std::string& name = "run",
                const std::function<void()>& in_child = {}, int output = -1) {
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int out =
        output >= 0 ? output : ::open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(could_not_prepare);
    std::signal(SIGXFSZ, SIG_DFL); // the program must ignore it itself
    if (in_child)
        in_child();
    std::vector<char*> argv{const_cast<char*>(TUNELOFT_CLI)};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TUNELOFT_CLI, argv.data());
    ::_exit(127);
}

// The exit status, or 128 plus the signal that ended it.
int finished(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct binary_run {
    int status;
    std::string out, err;
};

binary_run run_binary(const std::vector<std::string>& arguments,
                      const std::function<void()>& in_child = {}) {
    int status = finished(start_cli(arguments, "run", in_child));
    return {status, read_bytes("run.out"), read_bytes("run.err")};
}

std::string csv_of(const std::string& brand, int rows) {
    std::string text = "brand,model,fs,qes,qms,vas_l,re,xmax_mm,size_cm,rms\n";
    for (int i = 1; i <= rows; ++i)
        text += brand + "," + std::to_string(i) + "," + std::to_string(20 + i % 50) +
                ",0.35,4.2,60,6.2,5," + std::to_string(10 + i % 20) + ",100\n";
    return text;
}

std::vector<std::string> temporaries_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".tuneloft-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// Data in a directory of its own, the program's output beside it.
class import_safety : public ::testing::Test {
  protected:
    testing::working_directory dir;
    std::string old_bytes = testing::numbered_drivers_text(300);

    void SetUp() override {
        fs::create_directory("data");
        write_bytes("in.csv", csv_of("Kestrel", 400));
    }

    // What the import makes of `old` (nothing: no file), by a run that ends.
    std::string imported(const std::optional<std::string>& old) {
        fs::remove("data/expected.dat");
        if (old)
            write_bytes("data/expected.dat", *old);
        binary_run run = run_binary({"import", "csv", "in.csv", "--to", "data/expected.dat"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::string bytes = read_bytes("data/expected.dat");
        fs::remove("data/expected.dat");
        return bytes;
    }
};

TEST_F(import_safety, AKillAtAnyMomentLeavesTheOldFileOrTheWholeNewOne) {
    for (bool file_exists : {true, false}) {
        SCOPED_TRACE(file_exists ? "an existing file" : "a missing file");
        std::optional<std::string> old;
        if (file_exists)
            old = old_bytes;
        std::string new_bytes = imported(old);
        ASSERT_EQ(testing::driver_file_problem(new_bytes), "");
        // Delays spread over a whole import and a little beyond.
        auto start = std::chrono::steady_clock::now();
        imported(old);
        auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
        std::mt19937 random(20240613);
        std::uniform_int_distribution<long> delay(0, whole + whole / 4);
        int kept_old = 0, got_new = 0;
        for (int kill = 0; kill < (file_exists ? 200 : 80); ++kill) {
            fs::remove("data/s.dat");
            if (old)
                write_bytes("data/s.dat", *old);
            pid_t pid = start_cli({"import", "csv", "in.csv", "--to", "data/s.dat"});
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            ::kill(pid, SIGKILL);
            finished(pid);
            if (!fs::exists("data/s.dat")) {
                EXPECT_FALSE(old) << "the file went at kill " << kill;
                ++kept_old;
                continue;
            }
            std::string after = read_bytes("data/s.dat");
            bool same_as_old = old && after == *old;
            EXPECT_TRUE(same_as_old || after == new_bytes)
                << "kill " << kill << " left " << after.size() << " bytes, "
                << testing::read_all_records(after).size() << " records";
            (same_as_old ? kept_old : got_new) += 1;
        }
        // Both ends were reached, so the kills fell within the imports.
        EXPECT_GT(kept_old, 0);
        EXPECT_GT(got_new, 0);
        // What killed imports left is only their temporary files, which a
        // later import clears once they are old; this one succeeds.
        for (const std::string& name : temporaries_in("data"))
            EXPECT_EQ(name.rfind(".tuneloft-s.dat-", 0), 0u) << name;
        if (old)
            write_bytes("data/s.dat", *old);
        else
            fs::remove("data/s.dat");
        EXPECT_EQ(run_binary({"import", "csv", "in.csv", "--to", "data/s.dat"}).status, 0);
        EXPECT_EQ(read_bytes("data/s.dat"), new_bytes);
    }
}

TEST_F(import_safety, AFileSizeLimitLeavesTheFileSaysSoAndLeavesNoTemporaryFile) {
    struct limit_case {
        const char* what;
        bool file_exists;
        bool second_link; // rewritten in place
        rlim_t limit;
        const char* err;
    };
    const limit_case cases[] = {
        {"a rewrite by rename", true, false, 40000,
         "tuneloft-cli: Sorry, the drivers were not added (File too large); data/s.dat is "
         "unchanged.\n"},
        {"a rewrite in place", true, true, 40000,
         "tuneloft-cli: Sorry, the drivers were not added (File too large); data/s.dat is "
         "unchanged.\n"},
        {"a new file", false, false, 1000,
         "tuneloft-cli: Sorry, data/s.dat cannot be written (File too large).\n"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("data/s.dat");
        fs::remove("data/other.dat");
        if (c.file_exists)
            write_bytes("data/s.dat", old_bytes);
        if (c.second_link)
            fs::create_hard_link("data/s.dat", "data/other.dat");
        ASSERT_GT(c.limit, old_bytes.size() * c.file_exists);
        binary_run run = run_binary({"import", "csv", "in.csv", "--to", "data/s.dat"}, [&] {
            rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        if (c.file_exists) {
            EXPECT_EQ(read_bytes("data/s.dat"), old_bytes);
        } else {
            EXPECT_FALSE(fs::exists("data/s.dat"));
        }
        if (c.second_link) {
            EXPECT_EQ(read_bytes("data/other.dat"), old_bytes);
        }
        EXPECT_EQ(temporaries_in("data"), std::vector<std::string>{});
    }
}

// A small file system of its own, in a mount namespace of the test's child:
// it needs root (or the right to mount), and is skipped without it.
TEST_F(import_safety, AFullDiskLeavesTheFileSaysSoAndLeavesNoTemporaryFile) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tuneloft-test", "data", "tmpfs", 0, "size=64k") != 0)
            ::_exit(could_not_prepare);
        write_bytes("data/s.dat", old_bytes);
        binary_run run = run_binary({"import", "csv", "in.csv", "--to", "data/s.dat"});
        bool right = run.status == 1 &&
                     run.err == "tuneloft-cli: Sorry, the drivers were not added (No space left "
                                "on device); data/s.dat is unchanged.\n" &&
                     read_bytes("data/s.dat") == old_bytes && temporaries_in("data").empty();
        if (!right)
            std::fprintf(stderr, "status %d, errors: %s\n", run.status, run.err.c_str());
        ::_exit(right ? 0 : 1);
    }
    int status = finished(child);
    if (status == could_not_prepare)
        GTEST_SKIP() << "no small file system could be mounted (needs root)";
    EXPECT_EQ(status, 0) << "see the child's line above";
}

TEST_F(import_safety, TwoImportsAtOnceBothAddAllTheirDrivers) {
    write_bytes("a.csv", csv_of("Alpha", 300));
    write_bytes("b.csv", csv_of("Beta", 300));
    for (int round = 0; round < 12; ++round) {
        bool file_exists = round % 2 == 0;
        SCOPED_TRACE(round);
        fs::remove("data/s.dat");
        if (file_exists)
            write_bytes("data/s.dat", old_bytes);
        pid_t a = start_cli({"import", "csv", "a.csv", "--to", "data/s.dat"}, "a");
        pid_t b = start_cli({"import", "csv", "b.csv", "--to", "data/s.dat"}, "b");
        EXPECT_EQ(finished(a), 0) << read_bytes("a.err");
        EXPECT_EQ(finished(b), 0) << read_bytes("b.err");
        std::string after = read_bytes("data/s.dat");
        EXPECT_EQ(testing::driver_file_problem(after), "");
        std::vector<driver> drivers = testing::read_all_records(after);
        std::size_t old_count = file_exists ? 300 : 0;
        ASSERT_EQ(drivers.size(), old_count + 600);
        if (file_exists) {
            EXPECT_EQ(after.substr(0, old_bytes.size()), old_bytes);
        }
        // Each import's drivers in one run, in their order.
        std::string first = drivers[old_count].brand;
        for (std::size_t i = 0; i < 600; ++i) {
            const driver& d = drivers[old_count + i];
            EXPECT_EQ(std::string(d.brand),
                      i < 300 ? first : (first == "Alpha" ? "Beta" : "Alpha"));
            EXPECT_EQ(std::string(d.model), std::to_string(i % 300 + 1));
        }
    }
}

// A listing that a pager reads slowly, or not at all, holds no lock on the
// file while it waits: an import meanwhile is made at once.
TEST_F(import_safety, AListingReadSlowlyKeepsNoImportWaiting) {
    write_bytes("data/s.dat", testing::numbered_drivers_text(2000));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    pid_t listing = start_cli({"drivers", "--file", "data/s.dat"}, "listing", {}, pipe_ends[1]);
    ::close(pipe_ends[1]);
    // Its table is larger than a pipe holds: it waits for a reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    binary_run imported = run_binary({"import", "csv", "in.csv", "--to", "data/s.dat"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    std::string table;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        table.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    EXPECT_EQ(finished(listing), 0);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2001);
    EXPECT_EQ(testing::read_all_records(read_bytes("data/s.dat")).size(), 2400u);
}

} // namespace
} // namespace tuneloft
