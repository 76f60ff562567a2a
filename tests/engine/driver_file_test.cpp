// The driver data file as a whole: the sort by manufacturer, the content of
// a rewrite, where an added driver goes, the streaming pass that reads a
// file a part at a time, and the making of a new file.
#include "engine/driver_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tuneloft {
namespace {

using testing::named_record;
using testing::numbered_driver;

// Makes drivers numbered from 1 in the order given, which keeps their other data distinct even
// where brands are equal.
std::vector<driver> drivers_of(const std::vector<std::pair<const char*, const char*>>& names) {
    std::vector<driver> drivers;
    for (const auto& [brand, model] : names)
        drivers.push_back(numbered_driver(static_cast<int>(drivers.size()) + 1, brand));
    // The model is written in a second pass because numbered_driver takes only a number and a
    // brand here. snprintf cuts a name that is too long for the field and still ends it with a
    // zero byte.
    for (std::size_t i = 0; i < names.size(); ++i)
        std::snprintf(drivers[i].model, sizeof drivers[i].model, "%s", names[i].second);
    return drivers;
}

std::string order_of(const std::vector<driver>& drivers) {
    std::string order;
    for (const driver& d : drivers)
        order += std::string(d.brand) + "/" + d.model + " ";
    return order;
}

TEST(DriverFile, TheSortComparesBrandBytesAndKeepsTheOrderOfEqualBrands) {
    struct sort_case {
        std::vector<std::pair<const char*, const char*>> before;
        const char* after;
    };
    // Capitals sort before small letters, as their bytes are lower. The two Acme drivers stay as z
    // before a, so the model plays no part and the sort must be stable. Ace precedes Acer because
    // a prefix comes first. The byte E9 has to sort after z, which holds only if bytes are
    // compared as unsigned; as signed chars they would be negative and come first.
    const sort_case cases[] = {
        {{{"b", "1"}, {"A", "2"}, {"a", "3"}, {"B", "4"}}, "A/2 B/4 a/3 b/1 "},
        {{{"Acme", "z"}, {"Bolt", "y"}, {"Acme", "a"}}, "Acme/z Acme/a Bolt/y "},
        {{{"Acer", "1"}, {"Ace", "2"}}, "Ace/2 Acer/1 "},
        {{{"\xe9t\xe9", "1"}, {"zed", "2"}, {"9", "3"}, {" x", "4"}},
         " x/4 9/3 zed/2 \xe9t\xe9/1 "},
        {{{"Only", "1"}}, "Only/1 "},
    };
    for (const sort_case& c : cases) {
        std::vector<driver> drivers = drivers_of(c.before);
        sort_by_brand(drivers.data(), static_cast<int>(drivers.size()));
        EXPECT_EQ(order_of(drivers), c.after);
    }
}

TEST(DriverFile, ARewriteWritesTheDriversAndCarriesOverWhatFollowedThem) {
    std::vector<driver> drivers = {numbered_driver(1), numbered_driver(2), numbered_driver(3)};
    // This text deliberately has nothing to do with the drivers: only what lies from the given
    // offset on may reach the result, and everything before it is replaced by newly written
    // records.
    std::string bytes = "whatever was read\x1a and after";
    std::string records;
    for (const driver& d : drivers)
        records += driver_record_text(d);
    // The first 17 bytes are "whatever was read", so the rest starts at the Ctrl-Z. An index of -1
    // leaves no driver out.
    EXPECT_EQ(rewritten_content(drivers.data(), 3, -1, bytes, 17), records + "\x1a and after");
    // Index 1 leaves out the second driver, and an offset equal to the size carries nothing over.
    EXPECT_EQ(rewritten_content(drivers.data(), 3, 1, bytes, bytes.size()),
              driver_record_text(drivers[0]) + driver_record_text(drivers[2]));
    // Leaving out the only driver is allowed and gives an empty file.
    EXPECT_EQ(rewritten_content(drivers.data(), 1, 0, "", 0), "");
}

TEST(DriverFile, AnAddedRecordGoesAfterTheLastCompleteRecord) {
    std::string two = named_record("A") + named_record("B");
    std::string added = named_record("New");
    // Takes off the final CR LF, so the last record is complete but its line is not ended.
    std::string no_line_end = two.substr(0, two.size() - 2);
    struct addition_case {
        std::string current;
        file_change::way how;
        std::string bytes;
    };
    // For an append, bytes holds only what is to be added; for a replace, it holds the whole new
    // file. Appending is enough when nothing follows the last complete record. Otherwise the new
    // record must go in front of what follows, be it a Ctrl-Z, half a record or text without any
    // driver, since a reader stops there and would not reach a record placed behind it. A missing
    // line end is supplied first in both ways.
    const addition_case cases[] = {
        {"", file_change::way::append, added},
        {two, file_change::way::append, added},
        {no_line_end, file_change::way::append, "\r\n" + added},
        {two + "\x1a", file_change::way::replace, two + added + "\x1a"},
        {no_line_end + "\x1a" + "x", file_change::way::replace, two + added + "\x1a" + "x"},
        {two + "Half@", file_change::way::replace, two + added + "Half@"},
        {"no driver at all\r\n", file_change::way::replace, added + "no driver at all\r\n"},
    };
    for (const addition_case& c : cases) {
        file_change change = addition_to(c.current, added);
        EXPECT_EQ(change.how, c.how) << c.current;
        EXPECT_EQ(change.bytes, c.bytes) << c.current;
    }
}

TEST(DriverFile, AnAdditionAsOneRewriteCountsTheDriversAfterIt) {
    std::string two = named_record("A") + named_record("B");
    std::string added = named_record("New") + named_record("Newer");
    struct addition_case {
        std::string current;
        std::string bytes;
        std::size_t drivers;
    };
    // Unlike addition_to, this gives the full content even where an append would do. The count is
    // that of the records found plus the 2 passed in: 2 + 2 = 4 for the file of two, and 0 + 2 for
    // the text without a driver.
    const addition_case cases[] = {
        {"", added, 2},
        {two, two + added, 4},
        {two.substr(0, two.size() - 2), two + added, 4},
        {two + "\x1a" + "x", two + added + "\x1a" + "x", 4},
        {"no driver at all\r\n", added + "no driver at all\r\n", 2},
    };
    for (const addition_case& c : cases) {
        content_with_drivers content = content_with_addition(c.current, added, 2);
        EXPECT_EQ(content.bytes, c.bytes) << c.current;
        EXPECT_EQ(content.drivers, c.drivers) << c.current;
    }
}

// A record whose first line is `length` bytes long.
std::string long_line_record(std::size_t length) {
    std::string line(length, 'n');
    // Four bytes replace four, so the line keeps its exact length. The length must be at least 4,
    // as a shorter line would grow here.
    line.replace(0, 4, "A@B@");
    return line.append("\r\n1 2 3 4 5\r\n6 7 8 9\r\n");
}

// Odd files read in parts of every size give what the reader takes from the
// whole: the same records, ending at the same place.
TEST(DriverFile, AStreamingPassTakesWhatTheWholeContentGives) {
    std::string records = testing::numbered_drivers_text(30);
    struct odd_file {
        const char* what;
        std::string bytes;
        std::size_t drivers;
    };
    // In each case reading ends at the first thing that is not a complete record, even when good
    // records follow, hence 30 and not 60 for the binary data. That string is given its length of
    // 23 because it holds a zero byte, at which a plain C string would end. The last two cases sit
    // on either side of the limit: a line of exactly longest_record_line is taken, one byte more
    // ends the reading.
    const odd_file files[] = {
        {"whole records", records, 30},
        {"bare line feeds and no last line end", "A@B@C@\n1 2 3 4 5\n6 7 8 9", 1},
        {"a truncated record", records + "Half@record@\r\n1 2 3 4 5\r\n", 30},
        {"a Ctrl-Z", records + "\x1a" + testing::numbered_record(31), 30},
        {"binary data", records + std::string("A@B@\r\n1 2\0 3\r\n6 7 8 9\r\n", 23) + records, 30},
        {"a record without an \"@\"", records + "no separator\r\n1\r\n2\r\n" + records, 30},
        {"a line of a megabyte", long_line_record(longest_record_line) + records, 31},
        {"a line longer than a megabyte",
         records + long_line_record(longest_record_line + 1) + records, 30},
    };
    for (const odd_file& file : files) {
        const std::string& bytes = file.bytes;
        const char* what = file.what;
        driver_records whole = read_driver_records(bytes, SIZE_MAX);
        EXPECT_EQ(whole.drivers.size(), file.drivers) << what;
        record_span span = driver_record_span(bytes);
        EXPECT_EQ(span.count, whole.drivers.size()) << what;
        EXPECT_EQ(span.end, whole.end) << what;
        // Parts of one byte put a boundary between every two bytes, so also between a CR and its
        // LF. Parts of 7 cut records at shifting places, and 65536 holds several whole records at
        // once.
        for (std::size_t part_size : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            if (part_size == 1 && bytes.size() > 100000)
                continue;
            std::size_t at = 0;
            std::vector<driver> taken;
            streamed_records streamed = stream_driver_records(
                [&](std::string& part) {
                    // At the end of the bytes substr gives an empty part, and that is the only
                    // sign of the end the pass gets, as the callback still returns true.
                    part = bytes.substr(std::min(at, bytes.size()), part_size);
                    at += part.size();
                    return true;
                },
                [&](const driver& d) {
                    taken.push_back(d);
                    return true;
                });
            EXPECT_EQ(streamed.end, whole.end) << what << ", parts of " << part_size;
            EXPECT_FALSE(streamed.read_failed);
            // Must stop the test on a mismatch, because the loop below indexes both lists by the
            // size of one.
            ASSERT_EQ(taken.size(), whole.drivers.size()) << what << ", parts of " << part_size;
            for (std::size_t i = 0; i < taken.size(); ++i)
                EXPECT_EQ(driver_record_text(taken[i]), driver_record_text(whole.drivers[i]))
                    << what;
        }
    }
}

// The driver list keeps a mark of the file, not its bytes: a rewrite is
// made only while the file is the one loaded, and carries over what
// followed the loaded records.
TEST(DriverFile, ARewriteOfALoadedFileChecksItsMarkAndCarriesOverTheRest) {
    testing::working_directory dir;
    std::string beyond = testing::numbered_record(3) + "Half@";
    std::string bytes = testing::numbered_drivers_text(2) + beyond;
    testing::write_bytes("s.dat", bytes);
    // The limit of 2 leaves the third record unread although it is complete. The file's end then
    // lies after the second record, and the rest counts as what followed.
    driver_file file = read_driver_file("s.dat", 2);
    ASSERT_EQ(file.result, file_content::outcome::read);
    ASSERT_EQ(file.drivers.size(), 2u);
    EXPECT_EQ(file.mark, mark_of(bytes));
    // Index 0 leaves out the first driver, so the result is record 2 followed by the unread third
    // record and the half one.
    std::optional<file_change> change =
        rewrite_of_loaded(bytes, file.mark, file.end, file.drivers.data(), 2, 0);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->bytes, testing::numbered_record(2) + beyond);
    std::string changed = bytes;
    // The changed byte is the f of "Half@", beyond the records that were loaded. The mark
    // therefore has to cover the whole file and not just the part taken from it.
    changed[changed.size() - 2] = 'X'; // the same size, one byte else
    EXPECT_FALSE(rewrite_of_loaded(changed, file.mark, file.end, file.drivers.data(), 2, -1));
    EXPECT_FALSE(
        rewrite_of_loaded(bytes + "\r\n", file.mark, file.end, file.drivers.data(), 2, -1));
}

TEST(DriverFile, ANewFileIsMadeWholeOrNotAtAllAndNeverReplacesOne) {
    testing::working_directory dir;
    // The expected mode 0644 is 0666 less the bits of 022, so the test cannot depend on the
    // caller's umask. The umask belongs to the whole process and is put back right after the call,
    // before any check.
    mode_t umask_before = ::umask(022);
    change_result made = create_file_with_content("new.dat", "content");
    ::umask(umask_before);
    EXPECT_TRUE(made.ok()) << made.reason;
    EXPECT_EQ(testing::read_bytes("new.dat"), "content");
    EXPECT_EQ(std::filesystem::status("new.dat").permissions(), std::filesystem::perms(0644));
    // An existing file is reported as changed meanwhile, and the next check shows that its content
    // was left as it was.
    EXPECT_EQ(create_file_with_content("new.dat", "other").result,
              change_result::outcome::changed_meanwhile);
    EXPECT_EQ(testing::read_bytes("new.dat"), "content");
    EXPECT_EQ(create_file_with_content("missing/new.dat", "x").reason, "No such file or directory");
    // Neither the successful call nor the two refused ones may leave a temporary file behind in
    // the directory.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "new.dat");
}

} // namespace
} // namespace tuneloft
