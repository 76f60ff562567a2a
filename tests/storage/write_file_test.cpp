// A whole file written: made with a new file's permissions, replaced only
// as its rule allows and keeping what the file is (its permissions, the
// symbolic link that names it), refused where the user may not write,
// never left half written by a full disk or by another thread's write.
#include "storage/safe_file.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"
#include "support/file_limits.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::file_size_limit;
using testing::read_bytes;
using testing::set_age;
using testing::write_bytes;

const replace_rule anything = [](std::string_view) { return true; };

std::vector<std::string> temporary_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().rfind(".tuneloft-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

fs::perms permissions_of(const char* name) {
    return fs::status(name).permissions() & fs::perms::mask;
}

TEST(WriteFile, ANewFileHasTheUmasksPermissionsAndAppearsWhole) {
    testing::working_directory dir;
    mode_t saved = ::umask(027);
    change_result written = write_file("new.json", "{}\n", anything);
    ::umask(saved);
    EXPECT_TRUE(written.ok()) << written.reason;
    EXPECT_EQ(read_bytes("new.json"), "{}\n");
    EXPECT_EQ(permissions_of("new.json"), fs::perms(0640));
    EXPECT_TRUE(temporary_files().empty());
}

TEST(WriteFile, AFileThereIsReplacedOnlyWhenTheRuleTakesItKeepingItsPermissions) {
    testing::working_directory dir;
    write_bytes("kept.json", "old");
    fs::permissions("kept.json", fs::perms(0604));
    change_result refused =
        write_file("kept.json", "new", [](std::string_view current) { return current == "x"; });
    EXPECT_EQ(refused.result, change_result::outcome::refused);
    EXPECT_EQ(read_bytes("kept.json"), "old");
    change_result written =
        write_file("kept.json", "new", [](std::string_view current) { return current == "old"; });
    EXPECT_TRUE(written.ok()) << written.reason;
    EXPECT_EQ(read_bytes("kept.json"), "new");
    EXPECT_EQ(permissions_of("kept.json"), fs::perms(0604));
    EXPECT_TRUE(temporary_files().empty());
}

// The link stays a link and its target takes the content, as the data
// file's rewrites do; a link to nothing is not followed to make a file.
TEST(WriteFile, ASymbolicLinkIsFollowedAndALinkToNothingRefused) {
    testing::working_directory dir;
    fs::create_directory("real");
    write_bytes("real/design.json", "old");
    fs::create_symlink("real/design.json", "link.json");
    EXPECT_TRUE(write_file("link.json", "new", anything).ok());
    EXPECT_TRUE(fs::is_symlink("link.json"));
    EXPECT_EQ(read_bytes("real/design.json"), "new");
    EXPECT_TRUE(temporary_files().empty());

    fs::create_symlink("real/missing.json", "dangling.json");
    change_result dangling = write_file("dangling.json", "new", anything);
    EXPECT_EQ(dangling.result, change_result::outcome::failed);
    EXPECT_EQ(dangling.reason, "it is a symbolic link to a missing file");
    EXPECT_FALSE(fs::exists("real/missing.json"));
}

TEST(WriteFile, WhatIsNoFileOrMayNotBeWrittenIsLeftWithTheReason) {
    testing::working_directory dir;
    fs::create_directory("folder");
    EXPECT_EQ(write_file("folder", "x", anything).reason, "it is a directory");
    EXPECT_EQ(write_file("missing/x.json", "x", anything).reason, "No such file or directory");
    // A file of root's, read-only, in a directory everyone may write: a
    // rename could replace it, and must not.
    write_bytes("read-only.json", "old");
    fs::permissions("read-only.json", fs::perms(0444));
    fs::permissions(".", fs::perms(0777) | fs::perms::sticky_bit);
    testing::as_ordinary_user([] {
        change_result written = write_file("read-only.json", "new", anything);
        EXPECT_EQ(written.result, change_result::outcome::failed);
        EXPECT_EQ(written.reason, "Permission denied");
        EXPECT_EQ(read_bytes("read-only.json"), "old");
        EXPECT_TRUE(temporary_files().empty());
    });
    struct stat status {};
    ::stat("read-only.json", &status);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

// A name as long as a name may be: the temporary file's own name stays
// within NAME_MAX.
TEST(WriteFile, TheLongestNameIsWrittenAndReplaced) {
    testing::working_directory dir;
    std::string name(NAME_MAX - 1, 'n');
    EXPECT_TRUE(write_file(name.c_str(), "first", anything).ok());
    EXPECT_TRUE(write_file(name.c_str(), "second", anything).ok());
    EXPECT_EQ(read_bytes(name), "second");
    EXPECT_TRUE(temporary_files().empty());
}

// A full disk, as a file-size limit makes the kernel refuse the write
// part-way: a new file is not made, an old one stays, no temporary file is
// left.
TEST(WriteFile, AFullDiskLeavesTheOldFileOrNoneAndNoTemporaryFile) {
    testing::working_directory dir;
    std::string large(10000, 'x');
    write_bytes("old.json", "old");
    change_result new_file, replaced;
    {
        file_size_limit full(4000);
        new_file = write_file("new.json", large, anything);
        replaced = write_file("old.json", large, anything);
    }
    EXPECT_EQ(new_file.reason, "File too large");
    EXPECT_EQ(replaced.reason, "File too large");
    EXPECT_FALSE(fs::exists("new.json"));
    EXPECT_EQ(read_bytes("old.json"), "old");
    EXPECT_TRUE(temporary_files().empty());
}

// A write that was killed leaves its temporary file, named as the data
// file's rewrites name theirs: the next write of that name clears it once
// no write can be at work on it, whether it makes the file or replaces it.
TEST(WriteFile, TemporaryFilesOfKilledWritesGoAtTheNextWriteOfTheirName) {
    for (bool file_there : {false, true}) {
        testing::working_directory dir;
        if (file_there)
            write_bytes("k.json", "old");
        std::string stale = temporary_file_prefix("k.json") + "Killed";
        std::string fresh = temporary_file_prefix("k.json") + "JustNw";
        write_bytes(stale, "part of a write");
        write_bytes(fresh, "part of a write");
        set_age(stale, stale_temporary_seconds + 60);
        EXPECT_TRUE(write_file("k.json", "new", anything).ok());
        EXPECT_EQ(temporary_files(), std::vector<std::string>{fresh}) << file_there;
    }
}

// Threads writing one file at once, while another reads it: each read finds
// one whole content, never a mixture or a part. Files made meanwhile, by
// the writes and by the thread's own open, get the umask's permissions: no
// write changes the process's umask, even for a moment.
TEST(WriteFile, WritesFromSeveralThreadsEachLeaveAWholeFile) {
    testing::working_directory dir;
    mode_t saved = ::umask(022);
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i)
        contents.push_back(std::string(1000 + 3000 * i, static_cast<char>('a' + i)));
    std::set<std::string> whole(contents.begin(), contents.end());
    ASSERT_TRUE(write_file("shared.json", contents[0], anything).ok());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0}, wrong_mode{0};
    std::thread reader([&] {
        for (int k = 0; !done; ++k) {
            file_content now = read_whole_file("shared.json");
            if (now.result != file_content::outcome::read || whole.count(now.bytes) == 0)
                ++torn;
            std::string name = "opened-" + std::to_string(k);
            int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            struct stat status {};
            if (fd < 0 || ::fstat(fd, &status) != 0 || (status.st_mode & 0777) != 0644)
                ++wrong_mode;
            ::close(fd);
        }
    });
    std::vector<std::thread> writers;
    for (const std::string& content : contents)
        writers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (!write_file("shared.json", content, anything).ok())
                    ++failed;
        });
    writers.emplace_back([&] {
        for (int k = 0; k < 50; ++k)
            if (!write_file(("made-" + std::to_string(k)).c_str(), "x", anything).ok())
                ++failed;
    });
    for (std::thread& t : writers)
        t.join();
    done = true;
    reader.join();
    ::umask(saved);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong_mode, 0);
    EXPECT_EQ(permissions_of("made-49"), fs::perms(0644));
    EXPECT_EQ(whole.count(read_bytes("shared.json")), 1u);
    EXPECT_TRUE(temporary_files().empty());
}

TEST(ReadWholeFile, AFileLargerThanTheMostAskedForIsNotRead) {
    testing::working_directory dir;
    write_bytes("big.json", std::string(100000, ' '));
    file_content big = read_whole_file("big.json", 99999);
    EXPECT_EQ(big.result, file_content::outcome::read);
    EXPECT_TRUE(big.too_large);
    EXPECT_TRUE(big.bytes.empty());
    file_content fits = read_whole_file("big.json", 100000);
    EXPECT_FALSE(fits.too_large);
    EXPECT_EQ(fits.bytes.size(), 100000u);
}

} // namespace
} // namespace tuneloft
