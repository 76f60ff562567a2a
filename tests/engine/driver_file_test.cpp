// The driver data file as a whole: the sort by manufacturer, the content of
// a rewrite, and where an added driver goes.
#include "engine/driver_file.hpp"
#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tuneloft {
namespace {

using testing::named_record;
using testing::numbered_driver;

std::vector<driver> drivers_of(const std::vector<std::pair<const char*, const char*>>& names) {
    std::vector<driver> drivers;
    for (const auto& [brand, model] : names)
        drivers.push_back(numbered_driver(static_cast<int>(drivers.size()) + 1, brand));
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
    std::string bytes = "whatever was read\x1a and after";
    std::string records;
    for (const driver& d : drivers)
        records += driver_record_text(d);
    EXPECT_EQ(rewritten_content(drivers.data(), 3, -1, bytes, 17), records + "\x1a and after");
    EXPECT_EQ(rewritten_content(drivers.data(), 3, 1, bytes, bytes.size()),
              driver_record_text(drivers[0]) + driver_record_text(drivers[2]));
    EXPECT_EQ(rewritten_content(drivers.data(), 1, 0, "", 0), "");
}

TEST(DriverFile, AnAddedRecordGoesAfterTheLastCompleteRecord) {
    std::string two = named_record("A") + named_record("B");
    std::string added = named_record("New");
    std::string no_line_end = two.substr(0, two.size() - 2);
    struct addition_case {
        std::string current;
        file_change::way how;
        std::string bytes;
    };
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

} // namespace
} // namespace tuneloft
