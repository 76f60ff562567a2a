// The data file is never lost or damaged: rewrites that cannot be made leave
// it byte for byte, a failed append is cut back, symbolic links and
// permissions survive, and what lies beyond the 200 loaded drivers is carried
// over.
#include "drivers/maintenance.hpp"
#include "engine/data_file.hpp"
#include "storage/safe_file.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"
#include "support/file_limits.hpp"
#include "support/key_notation.hpp"
#include "support/rewrite_operations.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::file_size_limit;
using testing::keys;
using testing::numbered_driver;
using testing::read_bytes;
using testing::scripted_run;
using testing::set_age;
using testing::write_bytes;

// Looks only at the names directly in the directory, without descending. The rfind from position 0
// matches just at the start of a name, so a data file with the prefix somewhere inside its name
// does not count.
bool leftover_temporary_files(const fs::path& directory = ".") {
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(".tuneloft-", 0) == 0)
            return true;
    return false;
}

// A file the user may not write is left by every rewrite and by add, in a
// read-only directory and in a writable one, where a rename could replace
// it; add says why, never that it creates a file.
TEST(DriverFileSafety, AFileTheUserMayNotWriteIsLeftAndEachOperationSaysSo) {
    // 0555 allows no new name in the directory and 0777 allows any, so the second round would let
    // a temporary file and a rename through; there only the file's own mode 0444 can be the reason
    // for refusing.
    for (auto directory_mode : {fs::perms(0555), fs::perms(0777)}) {
        testing::working_directory dir;
        std::string before = testing::numbered_drivers_text(3);
        write_bytes("speaker.dat", before);
        fs::permissions("speaker.dat", fs::perms(0444));
        fs::permissions(".", directory_mode);
        // Mode bits do not hold root back, so the checks run as an ordinary user; the file and
        // both modes have to be set up before that.
        testing::as_ordinary_user([&] {
            for (const testing::rewrite_case& c : testing::rewrite_operations) {
                // The added x is the key that the "Hit any key to continue." prompt waits for
                // after a refusal. Tests that expect success type c.typed alone.
                scripted_run run(keys(std::string(c.typed) + "x"));
                EXPECT_TRUE(run.run(c.operation)) << c.name;
                // Rows count from 1 and row_of gives 0 for text that is not on the screen, so "not
                // 0" means shown and "equal to 0" means absent.
                EXPECT_NE(run.row_of("Sorry, speaker.dat was not rewritten (Permission denied); "
                                     "it is unchanged."),
                          0)
                    << c.name;
                EXPECT_NE(run.row_of("Hit any key to continue."), 0) << c.name;
                EXPECT_EQ(read_bytes("speaker.dat"), before) << c.name;
            }
            // One Enter takes speaker.dat as the file, and the x answers the message. No driver
            // data is typed, because the refusal has to come before the user has entered a whole
            // driver for nothing.
            scripted_run run(keys("<Enter>x"));
            EXPECT_TRUE(run.run(add_driver));
            EXPECT_EQ(run.row(3), "Sorry, speaker.dat cannot be written (Permission denied).");
            EXPECT_EQ(run.row_of("No data file found"), 0);
            EXPECT_EQ(read_bytes("speaker.dat"), before);
            EXPECT_FALSE(leftover_temporary_files());
        });
    }
    // Where no file can be created, add says so instead of creating one.
    testing::working_directory dir;
    // Creating a name needs write permission on the directory, so here it is the directory that
    // refuses, not a file.
    fs::permissions(".", fs::perms(0555));
    testing::as_ordinary_user([&] {
        scripted_run run(keys("new.dat<Enter>x"));
        EXPECT_TRUE(run.run(add_driver));
        EXPECT_EQ(run.row(3), "Sorry, new.dat cannot be written (Permission denied).");
        EXPECT_EQ(run.row_of("No data file found"), 0);
        EXPECT_FALSE(fs::exists("new.dat"));
    });
}

// A file-size limit stands in for the full disk: the write fails after the operation has read the
// file and made its change, which is the moment a careless rewrite would already have destroyed
// the old content.
TEST(DriverFileSafety, ARewriteOnAFullDiskLeavesTheFileAndSaysSo) {
    testing::working_directory dir;
    // The text must stay well above the 4000 bytes allowed below even when delete takes one driver
    // out; otherwise the rewrite would fit and nothing would fail.
    std::string before = testing::numbered_drivers_text(250);
    write_bytes("speaker.dat", before);
    for (const testing::rewrite_case& c : testing::rewrite_operations) {
        scripted_run run("");
        run.backend().add_keys(keys(std::string(c.typed) + "x"));
        {
            // The inner block keeps the limit to the operation itself. A write past it fails with
            // EFBIG, whose system text is the "File too large" in the message.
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
    // The first Enter takes speaker.dat; then come three texts and eight numbers, y to confirm the
    // driver, and x for the message that the failure leaves on the screen.
    scripted_run run(keys("<Enter>Acme<Enter>Z1<Enter>notes<Enter>8<Enter>0.35<Enter>4.2<Enter>"
                          "2.5<Enter>25<Enter>100<Enter>6.2<Enter>0.25<Enter>yx"));
    {
        // The limit lies inside the new record: its first 20 bytes still fit and the rest does
        // not. With a limit of exactly before.size() nothing would reach the file, and the cutting
        // back would go untested.
        file_size_limit full(before.size() + 20);
        EXPECT_TRUE(run.run(add_driver));
    }
    EXPECT_NE(run.row_of("Sorry, the driver was not added (File too large); speaker.dat is "
                         "unchanged."),
              0);
    EXPECT_EQ(read_bytes("speaker.dat"), before);

    // The same through the file itself: twenty bytes reached the disk, and
    // went again.
    file_size_limit full(before.size() + 20);
    // Calls the file layer without the screens. The callback receives the current content, which
    // an append does not need here, and returns the change to make; the reason comes back as the
    // bare system text that the screen message puts in brackets.
    change_result added = change_file("speaker.dat", [](std::string_view) {
        return std::optional<file_change>(
            file_change{file_change::way::append, driver_record_text(numbered_driver(4))});
    });
    EXPECT_EQ(added.result, change_result::outcome::failed);
    EXPECT_EQ(added.reason, "File too large");
    // The limit is still in force here, which does no harm: it stops a file from growing, not from
    // being shortened or read.
    EXPECT_EQ(read_bytes("speaker.dat"), before);
}

TEST(DriverFileSafety, RewritesGoThroughASymbolicLinkAndKeepThePermissions) {
    for (const testing::rewrite_case& c : testing::rewrite_operations) {
        testing::working_directory dir;
        fs::create_directory("store");
        // Drivers 3, 2, 1 stand in falling order so that the sort has something to change; on a
        // sorted file the check that the content differs could not hold for it.
        std::string before = driver_record_text(numbered_driver(3)) +
                             driver_record_text(numbered_driver(2)) +
                             driver_record_text(numbered_driver(1));
        write_bytes("store/drivers.dat", before);
        // 0640 differs from the 0600 of a file made by mkstemp and from the usual 0644, so a
        // replacement that did not take over the old mode would show.
        fs::permissions("store/drivers.dat", fs::perms(0640));
        fs::create_symlink("store/drivers.dat", "speaker.dat");
        scripted_run run(keys(c.typed));
        EXPECT_TRUE(run.run(c.operation)) << c.name;
        // This has to stop the test on failure: read_symlink throws when the name is no longer a
        // link, as after a rename onto the link itself.
        ASSERT_TRUE(fs::is_symlink("speaker.dat")) << c.name;
        EXPECT_EQ(fs::read_symlink("speaker.dat"), "store/drivers.dat") << c.name;
        EXPECT_EQ(fs::status("store/drivers.dat").permissions(), fs::perms(0640)) << c.name;
        std::string after = read_bytes("store/drivers.dat");
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(testing::driver_file_problem(after), "") << c.name;
        EXPECT_EQ(testing::read_all_records(after).size(), c.operation == delete_driver ? 2u : 3u)
            << c.name;
        // Looks in store, beside the link's target, since a rename works only within one file
        // system and the target is the file to replace.
        EXPECT_FALSE(leftover_temporary_files("store")) << c.name;
    }
}

TEST(DriverFileSafety, RecordsAfterThe200thAreCarriedOverAsTheyStood) {
    // The 200 loaded drivers in reverse brand order, so that the sort moves
    // them; then 50 more in a hand-written form, with bare line feeds and
    // odd spacing, and a truncated record at the end.
    std::string loaded;
    // The brands carry numbers padded to three digits, such as Brand001, so their order as text is
    // also their order as numbers.
    for (int n = 200; n >= 1; --n)
        loaded += driver_record_text(numbered_driver(n));
    std::string beyond;
    for (int n = 201; n <= 250; ++n)
        beyond +=
            std::string("Brand") + std::to_string(n) + "@far@beyond@\n 1  2 3 4 5\n6 7 8  9\n";
    // There is no closing line feed and no numbers follow, so this piece could not be parsed and
    // written out again; it survives only if the bytes are copied.
    beyond += "Half@record@";
    for (const testing::rewrite_case& c : testing::rewrite_operations) {
        testing::working_directory dir;
        write_bytes("speaker.dat", loaded + beyond);
        scripted_run run(keys(c.typed));
        EXPECT_TRUE(run.run(c.operation)) << c.name;
        std::string after = read_bytes("speaker.dat");
        // Guards the subtraction below: with a shorter file the unsigned difference would wrap
        // round and substr would throw.
        ASSERT_GT(after.size(), beyond.size()) << c.name;
        // The tail is measured from the end, because the front may change length: a deleted driver
        // moves everything behind it.
        EXPECT_EQ(after.substr(after.size() - beyond.size()), beyond) << c.name;
        std::string front = after.substr(0, after.size() - beyond.size());
        std::vector<driver> records = testing::read_all_records(front);
        // After a delete the front holds 199 drivers; the 201st stays in the tail in its
        // hand-written form instead of being taken in as the new 200th.
        EXPECT_EQ(records.size(), c.operation == delete_driver ? 199u : 200u) << c.name;
        if (c.operation == sort_drivers) {
            EXPECT_STREQ(records.front().brand, "Brand001");
        }
    }
}

TEST(DriverFileSafety, ARewriteOfAFileThatIsGoneSaysSo) {
    testing::working_directory dir;
    // This reason is the system's text for a missing file, while the one for a directory below is
    // the program's own wording; both reach the user inside a message.
    EXPECT_EQ(replace_file_content("missing.dat", "", "x").reason, "No such file or directory");
    fs::create_directory("folder");
    EXPECT_EQ(replace_file_content("folder", "", "x").reason, "it is a directory");
    EXPECT_FALSE(leftover_temporary_files());
}

// Where a rename would change what the file is, or cannot be made, the file
// is rewritten in place: the same file, its owner, group, mode and every
// other name it has kept.
TEST(DriverFileSafety, RewritesInPlaceWhereARenameWouldChangeTheFile) {
    // Used twice: as the group of the file that belongs to another user, and as the extra group
    // given to the ordinary user, which is that user's only way to write the file.
    constexpr gid_t shared_group = 100;
    struct setup_case {
        const char* what;
        bool read_only_directory;
        bool second_link;
        bool anothers_file; // root's, writable by its group, which the user is in
    };
    // Each row rules out the rename differently: a read-only directory takes no temporary file, a
    // second hard link would be left behind on the old bytes, and a file made by the user would
    // not belong to the old owner.
    const setup_case setups[] = {
        {"a read-only directory", true, false, false},
        {"a second hard link", false, true, false},
        {"a read-only directory and a second hard link", true, true, false},
        {"another user's file in a shared group", false, false, true},
    };
    for (const setup_case& setup : setups) {
        if (setup.anothers_file && ::geteuid() != 0)
            continue; // only root can give a test file to another user
        for (const testing::rewrite_case& c : testing::rewrite_operations) {
            testing::working_directory dir;
            std::string before = driver_record_text(numbered_driver(3)) +
                                 driver_record_text(numbered_driver(2)) +
                                 driver_record_text(numbered_driver(1));
            write_bytes("speaker.dat", before);
            if (setup.second_link)
                fs::create_hard_link("speaker.dat", "other-name.dat");
            // Files that root makes belong to root, so they are handed to the ordinary user here,
            // except in the shared-group case. Without root the file already belongs to the user
            // running the test.
            if (::geteuid() == 0) {
                uid_t owner = setup.anothers_file ? 0 : testing::nobody;
                gid_t group = setup.anothers_file ? shared_group : testing::nobody;
                ASSERT_EQ(::chown("speaker.dat", owner, group), 0);
            }
            fs::permissions("speaker.dat", fs::perms(setup.anothers_file ? 0664 : 0644));
            // Closed last, because writing speaker.dat and adding its second link both need a
            // directory that can still be changed.
            fs::permissions(".", fs::perms(setup.read_only_directory ? 0555 : 0777));
            struct stat old_status;
            // Taken after chown and the mode change, so that it records the state the rewrite must
            // keep.
            ASSERT_EQ(::stat("speaker.dat", &old_status), 0);
            testing::as_ordinary_user(
                [&] {
                    scripted_run run(keys(c.typed));
                    EXPECT_TRUE(run.run(c.operation)) << setup.what << ", " << c.name;
                    EXPECT_EQ(run.row_of("Sorry"), 0) << setup.what << ", " << c.name;
                },
                {shared_group});
            std::string after = read_bytes("speaker.dat");
            EXPECT_NE(after, before) << setup.what << ", " << c.name;
            EXPECT_EQ(testing::read_all_records(after).size(),
                      c.operation == delete_driver ? 2u : 3u)
                << setup.what << ", " << c.name;
            struct stat new_status;
            ASSERT_EQ(::stat("speaker.dat", &new_status), 0);
            // The inode number tells the two ways apart: a rename puts another file under the
            // name, while a rewrite in place keeps the same one.
            EXPECT_EQ(new_status.st_ino, old_status.st_ino) << setup.what << ", " << c.name;
            EXPECT_EQ(new_status.st_uid, old_status.st_uid) << setup.what << ", " << c.name;
            EXPECT_EQ(new_status.st_gid, old_status.st_gid) << setup.what << ", " << c.name;
            EXPECT_EQ(new_status.st_mode, old_status.st_mode) << setup.what << ", " << c.name;
            // Both names lead to one file, so the other name must show the new content without
            // having been written itself.
            if (setup.second_link) {
                EXPECT_EQ(read_bytes("other-name.dat"), after) << setup.what << ", " << c.name;
            }
            EXPECT_FALSE(leftover_temporary_files()) << setup.what << ", " << c.name;
        }
    }
}

TEST(DriverFileSafety, ARewriteInPlaceThatFailsPutsTheOldBytesBack) {
    testing::working_directory dir;
    std::string before = testing::numbered_drivers_text(3);
    write_bytes("speaker.dat", before);
    // The second link forces the rewrite in place. There is then no untouched original to fall
    // back on: the bytes must be put back into the very file that was being overwritten.
    fs::create_hard_link("speaker.dat", "other-name.dat");
    // A longer manufacturer makes the file grow beyond the size limit.
    scripted_run run(keys("<Enter><Down><Enter>y1A much longer name<Enter><Enter>x"));
    {
        // The typed name has 18 characters against the eight of a brand such as Brand001, so the
        // new content needs more than the four extra bytes. The old content still fits under the
        // limit, which is what makes putting it back possible.
        file_size_limit full(before.size() + 4);
        EXPECT_TRUE(run.run(update_driver));
    }
    EXPECT_NE(run.row_of("Sorry, speaker.dat was not rewritten (File too large); it is "
                         "unchanged."),
              0);
    EXPECT_EQ(read_bytes("speaker.dat"), before);
    EXPECT_EQ(read_bytes("other-name.dat"), before);
}

// A temporary file of a rewrite that was killed goes at the next rewrite of
// its file; one that a rewrite at work holds locked, one made just now, and
// one of another file stay.
TEST(DriverFileSafety, TemporaryFilesOfKilledRewritesGoAtTheNextRewrite) {
    testing::working_directory dir;
    std::string prefix = temporary_file_prefix("speaker.dat");
    EXPECT_EQ(prefix, ".tuneloft-speaker.dat-");
    std::string stale = prefix + "Killed";
    std::string busy = prefix + "AtWork";
    std::string fresh = prefix + "JustNw";
    std::string another = temporary_file_prefix("other.dat") + "Killed";
    for (const std::string& name : {stale, busy, fresh, another})
        write_bytes(name, "part of a rewrite");
    // All but the fresh file are made a minute older than the threshold. The lock is then the only
    // thing that can save busy, and the other file's name the only thing that can save another.
    for (const std::string& name : {stale, busy, another})
        set_age(name.c_str(), stale_temporary_seconds + 60);
    // An flock belongs to the open file, not to the process, so a second open of the same file
    // meets the lock even from this process. The descriptor must stay open until the checks are
    // done, as closing it releases the lock.
    int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    write_bytes("speaker.dat", testing::numbered_drivers_text(3));
    scripted_run run(keys("<Enter>"));
    EXPECT_TRUE(run.run(sort_drivers));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(another));
    ::close(held);
}

// Another copy of the program changes the file while this one's user is
// choosing: the later rewrite writes nothing, so the other's change stays.
TEST(DriverFileSafety, ARewriteNeverOverwritesWhatAnotherCopyWroteMeanwhile) {
    struct meanwhile_case {
        void (*operation)();
        const char* typed;
        // Text that appears once the operation has read the file and is waiting for the user;
        // seeing it is the signal to change the file.
        const char* screen_of_the_choice;
    };
    const meanwhile_case cases[] = {
        {update_driver, "<Enter><Down><Enter>y65<Enter><Enter>x", "What do you want to change?"},
        {delete_driver, "<Enter><Down><Enter>yx", "Is this the driver you want[Y/N]?"},
    };
    for (const meanwhile_case& c : cases) {
        testing::working_directory dir;
        std::string before = testing::numbered_drivers_text(3);
        write_bytes("speaker.dat", before);
        std::string other = driver_record_text(numbered_driver(4, "Other copy"));
        scripted_run run(keys(c.typed));
        // Makes the change happen once, although the same text may stand in several frames, and
        // proves afterwards that it happened at all.
        bool added = false;
        // The observer sees the frames while the operation runs, so the write falls between its
        // reading of the file and its own rewrite, with no second process and no timing to rely
        // on.
        run.backend().observe_frames([&](const text_screen& screen, const surface*) {
            for (int r = 1; r <= screen_rows && !added; ++r) {
                if (row_text(screen, r).find(c.screen_of_the_choice) != std::string::npos) {
                    added = true;
                    write_bytes("speaker.dat", before + other);
                }
            }
        });
        EXPECT_TRUE(run.run(c.operation));
        // Without this, a reworded screen would mean no change from outside, and the failures
        // below would point at the wrong cause.
        EXPECT_TRUE(added);
        EXPECT_NE(run.row_of("Sorry, speaker.dat changed since it was read; nothing was "
                             "written."),
                  0);
        EXPECT_NE(run.row_of("Hit any key to continue."), 0);
        // An exact comparison covers both sides: the other copy's driver is still there, and
        // nothing of this user's update or delete has got in.
        EXPECT_EQ(read_bytes("speaker.dat"), before + other);
        EXPECT_FALSE(leftover_temporary_files());
    }
}

} // namespace
} // namespace tuneloft
