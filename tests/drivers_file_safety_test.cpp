// The data file is never lost or damaged: rewrites that cannot be made leave
// it byte for byte, a failed append is cut back, symbolic links and
// permissions survive, and what lies beyond the 200 loaded drivers is carried
// over.
#include "drivers/data_file.hpp"
#include "drivers/maintenance.hpp"
#include "drivers/safe_file.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::keys;
using testing::numbered_driver;
using testing::read_bytes;
using testing::scripted_run;
using testing::write_bytes;

struct operation_case {
    const char* name;
    void (*operation)();
    const char* typed;
};

// Each rewrite, choosing the second driver where it chooses.
const operation_case rewrites[] = {
    {"update", update_driver,
     "<Enter><Down><Enter>y6"
     "5<Enter><Enter>"},
    {"delete", delete_driver, "<Enter><Down><Enter>y"},
    {"sort", sort_drivers, "<Enter>"},
};

bool leftover_temporary_files(const fs::path& directory = ".") {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".tuneloft-", 0) == 0)
            return true;
    return false;
}

// Runs `body` where file modes bind: in this process for an ordinary user;
// as root, whom modes do not stop, in a child process that has become the
// user "nobody" (its failures reach this test through its exit status).
template <typename Body> void as_ordinary_user(Body body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "running as root and cannot become an ordinary user";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ordinary user's run failed";
}

TEST(DriverFileSafety, ARewriteInAReadOnlyDirectoryLeavesTheFileAndSaysSo) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    fs::permissions("speaker.dat", fs::perms(0644));
    fs::permissions(".", fs::perms(0555));
    as_ordinary_user([&] {
        for (const operation_case& c : rewrites) {
            scripted_run run("");
            run.backend().add_keys(keys(std::string(c.typed) + "x"));
            EXPECT_TRUE(run.run(c.operation)) << c.name;
            EXPECT_NE(run.row_of("Sorry, speaker.dat was not rewritten (Permission denied); it "
                                 "is unchanged."),
                      0)
                << c.name;
            EXPECT_NE(run.row_of("Hit any key to continue."), 0) << c.name;
            EXPECT_EQ(read_bytes("speaker.dat"), before) << c.name;
        }
    });
}

TEST(DriverFileSafety, AReadOnlyFileIsNeitherRewrittenNorEmptiedByAdd) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    fs::permissions("speaker.dat", fs::perms(0444));
    fs::permissions(".", fs::perms(0777));
    as_ordinary_user([&] {
        for (const operation_case& c : rewrites) {
            scripted_run run("");
            run.backend().add_keys(keys(std::string(c.typed) + "x"));
            EXPECT_TRUE(run.run(c.operation)) << c.name;
            EXPECT_NE(run.row_of("was not rewritten (Permission denied)"), 0) << c.name;
            EXPECT_EQ(read_bytes("speaker.dat"), before) << c.name;
        }
        // The add's fallback creates only a missing file.
        scripted_run run(keys("<Enter>x"));
        EXPECT_TRUE(run.run(add_driver));
        EXPECT_EQ(run.row(3), "No data file found. New one being created.");
        EXPECT_EQ(run.row(4), "Sorry, speaker.dat cannot be written (Permission denied).");
        EXPECT_EQ(read_bytes("speaker.dat"), before);
        EXPECT_FALSE(leftover_temporary_files());
    });
}

// A full disk: a file size limit makes the kernel refuse writes beyond it,
// part-way, as a full disk does.
class file_size_limit {
  public:
    explicit file_size_limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(DriverFileSafety, ARewriteOnAFullDiskLeavesTheFileAndSaysSo) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(250);
    write_bytes("speaker.dat", before);
    for (const operation_case& c : rewrites) {
        scripted_run run("");
        run.backend().add_keys(keys(std::string(c.typed) + "x"));
        {
            file_size_limit full(4000);
            EXPECT_TRUE(run.run(c.operation)) << c.name;
        }
        EXPECT_NE(run.row_of("Sorry, speaker.dat was not rewritten (File too large); it is "
                             "unchanged."),
                  0)
            << c.name;
        EXPECT_EQ(read_bytes("speaker.dat"), before) << c.name;
        EXPECT_FALSE(leftover_temporary_files()) << c.name;
    }
}

TEST(DriverFileSafety, AnAppendThatFailsPartWayIsCutBack) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    scripted_run run(keys("<Enter>Acme<Enter>Z1<Enter>notes<Enter>8<Enter>0.35<Enter>4.2<Enter>"
                          "2.5<Enter>25<Enter>100<Enter>6.2<Enter>0.25<Enter>yx"));
    {
        file_size_limit full(before.size() + 20);
        EXPECT_TRUE(run.run(add_driver));
    }
    EXPECT_NE(run.row_of("Sorry, the driver was not added (File too large); speaker.dat is "
                         "unchanged."),
              0);
    EXPECT_EQ(read_bytes("speaker.dat"), before);

    // The same through the file itself: twenty bytes reached the disk, and
    // went again.
    appending_file file;
    ASSERT_TRUE(file.open_for_append("speaker.dat"));
    file_size_limit full(before.size() + 20);
    EXPECT_FALSE(file.append_and_close(driver_record_text(numbered_driver(4))));
    EXPECT_EQ(file.failure(), "File too large");
    EXPECT_EQ(fs::file_size("speaker.dat"), before.size());
}

TEST(DriverFileSafety, RewritesGoThroughASymbolicLinkAndKeepThePermissions) {
    for (const operation_case& c : rewrites) {
        testing::working_directory dir;
        fs::create_directory("store");
        std::string before = driver_record_text(numbered_driver(3)) +
                             driver_record_text(numbered_driver(2)) +
                             driver_record_text(numbered_driver(1));
        write_bytes("store/drivers.dat", before);
        fs::permissions("store/drivers.dat", fs::perms(0640));
        fs::create_symlink("store/drivers.dat", "speaker.dat");
        scripted_run run(keys(c.typed));
        EXPECT_TRUE(run.run(c.operation)) << c.name;
        ASSERT_TRUE(fs::is_symlink("speaker.dat")) << c.name;
        EXPECT_EQ(fs::read_symlink("speaker.dat"), "store/drivers.dat") << c.name;
        EXPECT_EQ(fs::status("store/drivers.dat").permissions(), fs::perms(0640)) << c.name;
        std::string after = read_bytes("store/drivers.dat");
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(testing::driver_file_problem(after), "") << c.name;
        EXPECT_EQ(testing::read_all_records(after).size(), c.operation == delete_driver ? 2u : 3u)
            << c.name;
        EXPECT_FALSE(leftover_temporary_files("store")) << c.name;
    }
}

TEST(DriverFileSafety, RecordsAfterThe200thAreCarriedOverAsTheyStood) {
    // The 200 loaded drivers in reverse brand order, so that the sort moves
    // them; then 50 more in a hand-written form, with bare line feeds and
    // odd spacing, and a truncated record at the end.
    std::string loaded;
    for (int n = 200; n >= 1; --n)
        loaded += driver_record_text(numbered_driver(n));
    std::string beyond;
    for (int n = 201; n <= 250; ++n)
        beyond +=
            std::string("Brand") + std::to_string(n) + "@far@beyond@\n 1  2 3 4 5\n6 7 8  9\n";
    beyond += "Half@record@";
    for (const operation_case& c : rewrites) {
        testing::working_directory dir;
        write_bytes("speaker.dat", loaded + beyond);
        scripted_run run(keys(c.typed));
        EXPECT_TRUE(run.run(c.operation)) << c.name;
        std::string after = read_bytes("speaker.dat");
        ASSERT_GT(after.size(), beyond.size()) << c.name;
        EXPECT_EQ(after.substr(after.size() - beyond.size()), beyond) << c.name;
        std::string front = after.substr(0, after.size() - beyond.size());
        std::vector<driver> records = testing::read_all_records(front);
        EXPECT_EQ(records.size(), c.operation == delete_driver ? 199u : 200u) << c.name;
        if (c.operation == sort_drivers) {
            EXPECT_STREQ(records.front().brand, "Brand001");
        }
    }
}

TEST(DriverFileSafety, ARewriteOfAFileThatIsGoneSaysSo) {
    testing::working_directory dir;
    EXPECT_EQ(replace_file_content("missing.dat", "x"), "No such file or directory");
    fs::create_directory("folder");
    EXPECT_EQ(replace_file_content("folder", "x"), "not a regular file");
    EXPECT_FALSE(leftover_temporary_files());
}

} // namespace
} // namespace tuneloft
