// Files the driver database meets that are not what it writes itself: files
// that hold no driver at all, driver files with something after their
// records, and names that stand for no file. Nothing of them is ever lost,
// and nothing blocks on them.
#include "drivers/maintenance.hpp"
#include "engine/data_file.hpp"
#include "support/child_checks.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/rewrite_operations.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tuneloft {
namespace {

namespace fs = std::filesystem;
using testing::entered_record;
using testing::entry_keys;
using testing::keys;
using testing::numbered_record;
using testing::read_bytes;
using testing::rewrite_case;
using testing::rewrite_operations;
using testing::scripted_run;
using testing::write_bytes;

// Three drivers in falling brand order, so that a sort moves them.
std::string three_records() {
    return numbered_record(3) + numbered_record(2) + numbered_record(1);
}

// Cuts the two characters of a CR LF line end. The text must have at least two characters, as the
// unsigned size would wrap around for a shorter one.
std::string without_last_line_end(std::string text) {
    text.resize(text.size() - 2);
    return text;
}

TEST(OddDriverFiles, AFileWithoutADriverIsRefusedByEveryRewriteAndLeftByteForByte) {
    using namespace std::string_literals;
    std::string garbage;
    // Gives the same bytes on every run, beginning 11, 48, 85. As 37 is odd, each 256 steps go
    // through all byte values once, so the 600 bytes include NUL, line ends, separators and
    // Ctrl-Z.
    for (int i = 0; i < 600; ++i)
        garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    // The text with a NUL needs the "s" suffix: made from a plain literal, the string would end at
    // the NUL and the case would test something shorter.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"a truncated record", "A@B@C@\r\n1 2 3 4 5\r\n"},
        {"CR-only line ends", "A@B@C@\r0.3 4.2 0.3 2 25\r0.2 6.2 8 100\r"},
        {"binary garbage", garbage},
        {"a NUL in a number line", "A@B@C@\r\n0.35 4.2\0 0.3 2 25\r\n0.2 6.2 8 100\r\n"s},
        {"a text file without separators", "Shopping list\r\nmilk\r\neggs, flour\r\n"},
    };
    for (const auto& [what, bytes] : files) {
        for (const rewrite_case& c : rewrite_operations) {
            testing::working_directory dir;
            write_bytes("speaker.dat", bytes);
            // Enter takes speaker.dat and "x" answers the message, so no chooser or confirmation
            // may come in between.
            scripted_run run(keys("<Enter>x"));
            EXPECT_TRUE(run.run(c.operation)) << what << ", " << c.name;
            EXPECT_NE(run.row_of("Sorry, speaker.dat holds no drivers."), 0)
                << what << ", " << c.name;
            EXPECT_EQ(read_bytes("speaker.dat"), bytes) << what << ", " << c.name;
        }
    }
}

// What follows the records a file begins with is carried over by update,
// delete and sort as it stands, whatever it is.
TEST(OddDriverFiles, WhatFollowsTheLastRecordIsCarriedOverByEveryRewrite) {
    using namespace std::string_literals;
    // Some tails hold whole records, such as driver 7 behind a stray line of numbers. They still
    // belong to the tail, because reading stops at the first thing that is not a record and does
    // not start again later.
    const std::pair<const char*, std::string> tails[] = {
        {"a truncated record", "Half@record@\r\n1 2 3"},
        {"a Ctrl-Z", "\x1a"},
        {"bytes after a Ctrl-Z", "\x1a"s.append(numbered_record(9)).append("binary\0\x01 after"s)},
        {"a record with a NUL", "N@U@L@\r\n1 2\0 3\r\n4 5 6 7\r\n"s + numbered_record(8)},
        {"records shifted by a lost line", "0.1 0.2 0.3 0.4 0.5\r\n" + numbered_record(7)},
    };
    for (const auto& [what, tail] : tails) {
        for (const rewrite_case& c : rewrite_operations) {
            testing::working_directory dir;
            write_bytes("speaker.dat", three_records() + tail);
            scripted_run run(keys(c.typed));
            EXPECT_TRUE(run.run(c.operation)) << what << ", " << c.name;
            std::string after = read_bytes("speaker.dat");
            // Must hold before the subtraction below: with a shorter file the unsigned difference
            // would wrap around and substr would throw.
            ASSERT_GE(after.size(), tail.size()) << what << ", " << c.name;
            EXPECT_EQ(after.substr(after.size() - tail.size()), tail) << what << ", " << c.name;
            // What is left in front of the tail has to be a valid driver file by itself, with one
            // record fewer after a delete and the same three after an update or a sort.
            std::string front = after.substr(0, after.size() - tail.size());
            EXPECT_EQ(testing::driver_file_problem(front), "") << what << ", " << c.name;
            EXPECT_EQ(testing::read_all_records(front).size(),
                      c.operation == delete_driver ? 2u : 3u)
                << what << ", " << c.name;
        }
    }
}

TEST(OddDriverFiles, AnAddedDriverGoesAfterTheLastRecordSoTheChooserShowsIt) {
    std::string two = numbered_record(1) + numbered_record(2);
    std::string added = entered_record("Acme");
    struct addition_case {
        const char* what;
        std::string before;
        std::string after;
    };
    // The new record goes after the last whole record and before whatever follows it. A missing
    // line end is completed first, so the record does not run on from the last number; a lone
    // carriage return is kept and a full line end is put after it.
    const addition_case cases[] = {
        {"an empty file", "", added},
        {"whole records", two, two + added},
        {"no line end on the last line", without_last_line_end(two), two + added},
        {"a bare carriage return at the end", without_last_line_end(two) + "\r",
         without_last_line_end(two) + "\r\r\n" + added},
        {"a Ctrl-Z", two + "\x1a", two + added + "\x1a"},
        {"bytes after a Ctrl-Z", two + "\x1a" + "after\r\n", two + added + "\x1a" + "after\r\n"},
        {"a Ctrl-Z right after the last number", without_last_line_end(two) + "\x1a",
         two + added + "\x1a"},
        {"a truncated record", two + "Half@rec@\r\n", two + added + "Half@rec@\r\n"},
    };
    for (const addition_case& c : cases) {
        testing::working_directory dir;
        write_bytes("speaker.dat", c.before);
        scripted_run run(keys("<Enter>" + entry_keys("Acme") + "y"));
        EXPECT_TRUE(run.run(add_driver)) << c.what;
        // Add must accept even the empty file, which update, delete and sort refuse.
        EXPECT_EQ(run.row_of("Sorry"), 0) << c.what;
        std::string after = read_bytes("speaker.dat");
        EXPECT_EQ(after, c.after) << c.what;
        // Reads the file back as records: Acme has to be the last one found, which fails if it was
        // put behind a Ctrl-Z or an incomplete record, where reading has already stopped.
        std::vector<driver> shown = read_driver_records(after, 200).drivers;
        // Stops here on an empty list, since back() may not be called on one.
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_STREQ(shown.back().brand, "Acme") << c.what;
    }
}

// Every prompt of the database, given a name that stands for no file:
// the chooser (update and delete go through it), the sort and the add.
struct prompt_case {
    const char* name;
    void (*operation)();
};
const prompt_case prompts[] = {
    {"update", update_driver},
    {"delete", delete_driver},
    {"sort", sort_drivers},
    {"add", add_driver},
};

TEST(OddDriverFiles, ANameThatStandsForNoFileNeverBlocksAndIsNeverWritten) {
    testing::working_directory dir;
    ASSERT_EQ(::mkfifo("pipe", 0666), 0);
    fs::create_directory("folder");
    const std::pair<const char*, const char*> names[] = {
        {"pipe", "a FIFO"},
        {"folder", "a directory"},
        {"/dev/null", "a device"},
        {"/dev/zero", "a device"},
    };
    // The time limit turns a hang into a failure. Opening a FIFO for reading normally waits for a
    // writer, and /dev/zero never comes to an end, so a plain open and read would get stuck on
    // either.
    testing::within_seconds(20, [&] {
        for (const auto& [name, kind] : names) {
            for (const prompt_case& p : prompts) {
                scripted_run run(keys(std::string(name) + "<Enter>x"));
                EXPECT_TRUE(run.run(p.operation)) << name << ", " << p.name;
                EXPECT_NE(run.row_of(std::string("Sorry, ") + name + " is " + kind +
                                     ", not a driver file."),
                          0)
                    << name << ", " << p.name;
                // The "x" must be used up, which shows that the message waited for a key before
                // the operation ended.
                EXPECT_EQ(run.backend().keys_left(), 0u) << name << ", " << p.name;
            }
        }
    });
    EXPECT_TRUE(fs::is_empty("folder"));
    EXPECT_TRUE(fs::is_fifo("pipe"));
    // Without O_NONBLOCK this open would itself wait for a writer. With it, and with no writer
    // there, read returns 0 at once.
    int fd = ::open("pipe", O_RDONLY | O_NONBLOCK);
    char byte;
    EXPECT_LE(::read(fd, &byte, 1), 0) << "something was written into the FIFO";
    ::close(fd);
}

TEST(OddDriverFiles, AFifoAsTheDefaultDataFileNeverBlocks) {
    testing::working_directory dir;
    // The FIFO has the default name, so Enter alone leads to it and the check cannot depend on a
    // name being typed.
    ASSERT_EQ(::mkfifo("speaker.dat", 0666), 0);
    testing::within_seconds(20, [&] {
        for (const prompt_case& p : prompts) {
            scripted_run run(keys("<Enter>x"));
            EXPECT_TRUE(run.run(p.operation)) << p.name;
            EXPECT_NE(run.row_of("Sorry, speaker.dat is a FIFO, not a driver file."), 0) << p.name;
        }
    });
    // The FIFO must still be there and not have been replaced by a regular file of the same name.
    EXPECT_TRUE(fs::is_fifo("speaker.dat"));
}

} // namespace
} // namespace tuneloft
