// The files the command line writes: an existing file is replaced only by
// an output of its own kind (or with --force), a driver data file never; a
// symbolic link is followed, a file the user may not write is refused; a
// file-size limit or a kill at any moment leaves the old file or the new
// one whole, and a temporary file only as the data file's rewrites leave
// theirs, cleared by the next write.
#include "cli_run.hpp"

#include "designs/output_file.hpp"
#include "storage/safe_file.hpp"
#include "support/child_checks.hpp"
#include "support/child_process.hpp"
#include "support/driver_files.hpp"
#include "support/file_limits.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::file_size_limit;
using testing::read_bytes;
using testing::run_command;
using testing::set_age;
using testing::write_bytes;

std::vector<std::string> temporary_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind(".tuneloft-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A file of every kind the outputs know, as the program writes it (and two
// as other programs do), each under a name of the kind's own extension.
struct output_files : ::testing::Test {
    testing::working_directory dir;
    std::map<content_kind, std::string> made;
    void SetUp() override {
        fs::copy_file(TUNELOFT_SAMPLE_DATA, "speaker.dat");
        for (const std::vector<std::string>& a :
             {std::vector<std::string>{"design", "1", "--save", "kept.json", "--frd", "made.frd",
                                       "--zma", "made.zma"},
              std::vector<std::string>{"plot", "kept.json", "-o", "made.svg", "--size", "320x320"},
              std::vector<std::string>{"plot", "kept.json", "-o", "made.pdf", "--size", "320x320"},
              std::vector<std::string>{"plot", "kept.json", "-o", "made.png", "--size", "320x320"},
              std::vector<std::string>{"export", "csv", "-o", "made.csv"},
              std::vector<std::string>{"export", "json", "-o", "drivers.json"}})
            ASSERT_EQ(run_command(a).status, 0) << a[0];
        made = {
            {content_kind::driver_data, read_bytes("speaker.dat")},
            {content_kind::kept_design, read_bytes("kept.json")},
            {content_kind::frd, read_bytes("made.frd")},
            {content_kind::zma, read_bytes("made.zma")},
            {content_kind::frequency_table, "* measured by another program\n20 81.5 -30\n"
                                            "25,82.0,-25\n"},
            {content_kind::svg_plot, read_bytes("made.svg")},
            {content_kind::pdf_plot, read_bytes("made.pdf")},
            {content_kind::png_plot, read_bytes("made.png")},
            {content_kind::drivers_csv, read_bytes("made.csv")},
            {content_kind::drivers_json, read_bytes("drivers.json")},
            {content_kind::empty, ""},
            {content_kind::other, "notes about the box\n"},
        };
    }
};

TEST_F(output_files, EachKindIsToldByItsContent) {
    for (const auto& [kind, bytes] : made)
        EXPECT_EQ(content_kind_of(bytes), kind) << content_kind_text(kind);
    // A data file stays one however it was made: bare line feeds, numbers
    // in another form.
    EXPECT_EQ(content_kind_of("B@M@n@\n0.35 4.2 .323 2.5 25\n2.5e-1 6.2 8 100\n"),
              content_kind::driver_data);
    EXPECT_EQ(content_kind_of("{\"format\": \"other\"}"), content_kind::other);
}

// Every writer replaces its own kind and an empty file; another kind only
// with --force; a data file with drivers never.
TEST_F(output_files, AnOutputReplacesOnlyItsOwnKindAndNeverADataFile) {
    struct writer {
        std::vector<std::string> arguments; // writing to "target" + extension
        std::string target;
        content_kind kind;
        content_kind other; // a kind it may not replace
    };
    const writer writers[] = {
        {{"design", "2", "--save"},
         "target.json",
         content_kind::kept_design,
         content_kind::drivers_json},
        {{"solve", "2", "--max-volume", "60l", "--save"},
         "target.json",
         content_kind::kept_design,
         content_kind::svg_plot},
        {{"design", "2", "--frd"}, "target.frd", content_kind::frd, content_kind::zma},
        {{"design", "2", "--zma"}, "target.zma", content_kind::zma, content_kind::kept_design},
        {{"plot", "kept.json", "--size", "320x320", "-o"},
         "target.svg",
         content_kind::svg_plot,
         content_kind::kept_design},
        {{"plot", "kept.json", "--size", "320x320", "-o"},
         "target.pdf",
         content_kind::pdf_plot,
         content_kind::png_plot},
        {{"plot", "kept.json", "--size", "320x320", "-o"},
         "target.png",
         content_kind::png_plot,
         content_kind::other},
        {{"export", "csv", "-o"},
         "target.csv",
         content_kind::drivers_csv,
         content_kind::frequency_table},
        {{"export", "json", "-o"},
         "target.json",
         content_kind::drivers_json,
         content_kind::kept_design},
    };
    for (const writer& w : writers) {
        std::vector<std::string> arguments = w.arguments;
        arguments.push_back(w.target);
        std::string what = arguments[0] + " " + w.target;
        for (content_kind replaced : {w.kind, content_kind::empty}) {
            write_bytes(w.target, made.at(replaced));
            testing::cli_outcome o = run_command(arguments);
            EXPECT_EQ(o.status, 0) << what << ": " << o.err;
            EXPECT_EQ(content_kind_of(read_bytes(w.target)), w.kind) << what;
        }
        write_bytes(w.target, made.at(w.other));
        testing::cli_outcome refused = run_command(arguments);
        EXPECT_EQ(refused.status, 2) << what;
        EXPECT_EQ(refused.err, "tuneloft-cli: Sorry, " + w.target + " is " +
                                   content_kind_text(w.other) + ", not " +
                                   content_kind_text(w.kind) +
                                   "; it is left as it was (--force replaces it).\n");
        EXPECT_EQ(read_bytes(w.target), made.at(w.other)) << what;
        arguments.push_back("--force");
        EXPECT_EQ(run_command(arguments).status, 0) << what;
        EXPECT_EQ(content_kind_of(read_bytes(w.target)), w.kind) << what;

        write_bytes(w.target, made.at(content_kind::driver_data));
        testing::cli_outcome data = run_command(arguments);
        EXPECT_EQ(data.status, 2) << what;
        EXPECT_EQ(data.err, "tuneloft-cli: Sorry, " + w.target +
                                " is a driver data file; it is never replaced by " +
                                content_kind_text(w.kind) + ".\n");
        EXPECT_EQ(read_bytes(w.target), made.at(content_kind::driver_data)) << what;
        EXPECT_TRUE(temporary_files().empty()) << what;
    }
    // The case the issue was found with: the driver file given twice.
    EXPECT_EQ(run_command({"design", "1", "--file", "speaker.dat", "--save", "speaker.dat"}).status,
              2);
    EXPECT_EQ(read_bytes("speaker.dat"), made.at(content_kind::driver_data));
}

TEST_F(output_files, ALinkIsFollowedAndWhatIsNoFileOrCannotBeWrittenIsSaid) {
    fs::create_directory("designs");
    fs::rename("kept.json", "designs/kept.json");
    fs::create_symlink("designs/kept.json", "link.json");
    EXPECT_EQ(run_command({"design", "2", "--save", "link.json"}).status, 0);
    EXPECT_TRUE(fs::is_symlink("link.json"));
    EXPECT_NE(read_bytes("designs/kept.json").find("\"Halvarsund\""), std::string::npos);
    fs::create_symlink("speaker.dat", "data-link.json");
    EXPECT_EQ(run_command({"design", "2", "--save", "data-link.json"}).status, 2);
    EXPECT_EQ(read_bytes("speaker.dat"), made.at(content_kind::driver_data));

    struct failure_case {
        std::vector<std::string> arguments;
        int status;
        std::string said;
    };
    fs::create_symlink("designs/missing.json", "dangling.json");
    const failure_case cases[] = {
        {{"design", "1", "--save", "designs"},
         2,
         "Sorry, designs is a directory, not a kept design."},
        {{"design", "1", "--save", "dangling.json"},
         1,
         "Sorry, dangling.json cannot be written (it is a symbolic link to a missing file)."},
        {{"design", "1", "--save", "none/k.json"},
         1,
         "Sorry, none/k.json cannot be written (No such file or directory)."},
    };
    for (const failure_case& c : cases) {
        testing::cli_outcome o = run_command(c.arguments);
        EXPECT_EQ(o.status, c.status) << c.said;
        EXPECT_EQ(o.err, "tuneloft-cli: " + c.said + "\n");
    }
    EXPECT_FALSE(fs::exists("designs/missing.json"));
}

// A read-only file of another user's, in a directory everyone may write:
// a rename could replace it (and once did, making it the writer's), so it
// is refused as import refuses it.
TEST_F(output_files, AReadOnlyFileIsRefusedAndKeepsItsOwner) {
    fs::permissions("kept.json", fs::perms(0444));
    fs::permissions(".", fs::perms(0777) | fs::perms::sticky_bit);
    testing::as_ordinary_user([&] {
        testing::cli_outcome o = run_command({"design", "2", "--save", "kept.json"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "tuneloft-cli: Sorry, kept.json cannot be written (Permission denied).\n");
        EXPECT_TRUE(temporary_files().empty());
    });
    struct stat status {};
    ASSERT_EQ(::stat("kept.json", &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(read_bytes("kept.json"), made.at(content_kind::kept_design));
}

TEST_F(output_files, TheLongestNameIsWritten) {
    std::string name = std::string(NAME_MAX - 5, 'k') + ".json";
    EXPECT_EQ(run_command({"design", "1", "--save", name}).status, 0);
    testing::cli_outcome again = run_command({"design", "2", "--save", name});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(content_kind_of(read_bytes(name)), content_kind::kept_design);
}

// The real program under a file-size limit: the write fails and says so,
// the old file stays whole, a new one is not made, no temporary file is left.
TEST_F(output_files, AFileSizeLimitLeavesTheOldFileAndNoTemporaryFile) {
    struct limited {
        std::vector<std::string> arguments;
        const char* file;
    };
    const limited cases[] = {
        {{"design", "2", "--save", "kept.json"}, "kept.json"},
        {{"design", "2", "--save", "new.json"}, "new.json"},
        {{"plot", "kept.json", "-o", "made.png"}, "made.png"},
    };
    for (const limited& c : cases) {
        bool existed = fs::exists(c.file);
        std::string before = existed ? read_bytes(c.file) : "";
        std::vector<std::string> arguments{"--fsize=200", TUNELOFT_CLI};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        testing::child_result run =
            testing::run_child("/usr/bin/prlimit", arguments, "", dir.path().string(), {});
        EXPECT_EQ(run.signal, 0) << c.file;
        EXPECT_EQ(run.exit_status, 1) << c.file;
        EXPECT_EQ(fs::exists(c.file), existed) << c.file;
        if (existed) {
            EXPECT_EQ(read_bytes(c.file), before) << c.file;
        }
        EXPECT_TRUE(temporary_files().empty()) << c.file;
    }
}

// Starts the real program with its output to /dev/null, and ends it with
// SIGKILL after `microseconds` (unless it ended before).
void run_and_kill(const std::vector<std::string>& arguments, long microseconds) {
    std::vector<char*> argv{const_cast<char*>(TUNELOFT_CLI)};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, TUNELOFT_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    timespec pause{microseconds / 1000000, (microseconds % 1000000) * 1000};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Killed at random moments while it saves: the kept design is always one of
// the two whole designs, never part of one; a kill may leave a temporary
// file, named as the data file's rewrites name theirs, and the next save
// clears it once no save can be at work on it.
TEST_F(output_files, AKillAtAnyMomentLeavesTheOldFileOrTheNewOne) {
    ASSERT_EQ(run_command({"design", "2", "--save", "other.json"}).status, 0);
    const std::string designs[] = {read_bytes("kept.json"), read_bytes("other.json")};
    std::mt19937 rng(20);
    std::uniform_int_distribution<long> moment(0, 15000);
    for (int k = 0; k < 80; ++k) {
        run_and_kill({"design", k % 2 == 0 ? "2" : "1", "--save", "kept.json"}, moment(rng));
        std::string now = read_bytes("kept.json");
        EXPECT_TRUE(now == designs[0] || now == designs[1]) << k << ": " << now;
        for (const std::string& name : temporary_files())
            EXPECT_EQ(name.size(), temporary_file_prefix("kept.json").size() + 6) << name;
    }
    for (const std::string& name : temporary_files())
        set_age(name, stale_temporary_seconds + 60);
    EXPECT_EQ(run_command({"design", "1", "--save", "kept.json"}).status, 0);
    EXPECT_TRUE(temporary_files().empty());
}

} // namespace
} // namespace tuneloft
