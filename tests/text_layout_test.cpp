// The rows of the lines of text of a graphics screen shown as characters.
#include "platform/terminal/text_layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tuneloft {
namespace {

struct layout_case {
    const char* what;
    std::vector<int> centres;
    int height;
    int rows;
    std::vector<int> expected;
};

TEST(TextLayout, PlacesEachLineOnItsOwnRowInOrder) {
    const layout_case cases[] = {
        layout_case{"lines far apart keep the row they fall on",
                    {14, 31, 151, 271},
                    350,
                    25,
                    {1, 2, 10, 19}},
        // The last level label of a plot, then its legend: header, four
        // designs and the hint, ten pixels apart. They all get rows of their
        // own, the picture taken smaller so that the label stays on the row
        // its middle falls on.
        layout_case{"crowded lines go to the next free rows",
                    {271, 294, 304, 314, 324, 334, 344},
                    350,
                    25,
                    {18, 19, 20, 21, 22, 23, 24}},
        layout_case{"lines that would run past the bottom take a smaller picture",
                    {300, 340, 345, 349},
                    350,
                    25,
                    {20, 22, 23, 24}},
        // The level labels of a plot, 30 pixels apart, and its legend.
        layout_case{"plot labels stay evenly spaced above the legend",
                    {14, 31, 61, 91, 121, 151, 181, 211, 241, 271, 294, 304, 314, 324, 334, 344},
                    350,
                    25,
                    {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 19, 20, 21, 22, 23, 24}},
        layout_case{"more lines than rows stay on the screen, in order",
                    {10, 20, 30, 40, 50},
                    100,
                    3,
                    {0, 0, 0, 1, 2}},
        layout_case{"a line above the picture goes to the top row", {-3, 200}, 350, 25, {0, 14}},
        layout_case{"no lines", {}, 350, 25, {}},
    };
    for (const layout_case& c : cases)
        EXPECT_EQ(text_line_rows(c.centres, c.height, c.rows), c.expected) << c.what;
}

} // namespace
} // namespace tuneloft
