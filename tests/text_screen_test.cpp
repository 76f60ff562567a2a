// The console model on the grid alone: windows and clipping, line ends,
// scrolling, line insertion and deletion, clearing, colours.
#include "platform/console/text_screen.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

// Each test starts from a fresh text_screen, changes it through the window, cursor and writing
// calls, and reads the grid back. All state is in that one value, so the tests do not depend on
// each other. Rows and columns count from 1: those given to row and cell_at are places on the
// whole screen, while the cursor in x and y counts from the window's corner. Trailing blanks are
// cut off here, so an empty row compares equal to "".
std::string row(const text_screen& s, int r) {
    std::string text = row_text(s, r);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST(TextScreen, LineFeedGoesDownInTheSameColumnAndReturnGoesToColumnOne) {
    text_screen s;
    // After "abc" the cursor is in column 4 and the line feed keeps it there, so "def" fills
    // columns 4 to 6 of row 2. The return then puts X in column 1.
    put_text(s, "abc\ndef\rX");
    EXPECT_EQ(row(s, 1), "abc");
    EXPECT_EQ(row(s, 2), "X  def");
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 2);
}

TEST(TextScreen, OutputIsConfinedToTheWindowAndCountedFromItsCorner) {
    text_screen s;
    // The window is five columns wide, so the nine digits split into five and four. The cursor
    // ends at 5,2 in the window, which is column 45, row 12 of the screen.
    set_window(s, 41, 11, 45, 13);
    put_text(s, "123456789");
    EXPECT_EQ(row(s, 11), std::string(40, ' ') + "12345");
    EXPECT_EQ(row(s, 12), std::string(40, ' ') + "6789");
    EXPECT_EQ(row(s, 10), "");
    EXPECT_EQ(s.x, 5);
    EXPECT_EQ(s.y, 2);
}

TEST(TextScreen, LineFeedOnTheWindowsLastLineScrollsOnlyTheWindow) {
    text_screen s;
    put_text(s, "outside");
    set_window(s, 1, 3, 80, 4);
    // Each line feed is paired with a return, since on its own it would leave the next word
    // further right. The second one comes on the window's last line and pushes "one" out.
    put_text(s, "one\n\rtwo\n\rthree");
    EXPECT_EQ(row(s, 1), "outside");
    EXPECT_EQ(row(s, 3), "two");
    EXPECT_EQ(row(s, 4), "three");
    EXPECT_EQ(s.y, 2);
}

TEST(TextScreen, TextReachingTheRightEdgeWrapsAndScrollsAtTheBottomCorner) {
    text_screen s;
    set_window(s, 1, 1, 80, 2);
    // The wrap happens as soon as column 80 is written, not when the next character comes, so the
    // cursor is already at 1,2.
    put_text(s, std::string(80, 'a'));
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.y, 2);
    put_text(s, std::string(80, 'b'));
    // The last cell of the last line was written: the window scrolled.
    EXPECT_EQ(row(s, 1), std::string(80, 'b'));
    EXPECT_EQ(row(s, 2), "");
}

TEST(TextScreen, InsertAndDeleteLineStayInsideTheWindow) {
    text_screen s;
    for (int r = 1; r <= 6; ++r) {
        move_cursor(s, 1, r);
        put_text(s, std::string(1, static_cast<char>('0' + r)));
    }
    set_window(s, 1, 2, 80, 5);
    move_cursor(s, 1, 2); // screen row 3
    insert_line(s);
    EXPECT_EQ(row(s, 1), "1");
    EXPECT_EQ(row(s, 2), "2");
    EXPECT_EQ(row(s, 3), "");
    EXPECT_EQ(row(s, 4), "3");
    EXPECT_EQ(row(s, 5), "4"); // 5 was pushed out of the window
    EXPECT_EQ(row(s, 6), "6");
    // The cursor is still on screen row 3, now the blank one. Deleting it moves 3 and 4 back up,
    // but the 5 pushed out earlier is gone and a blank row fills the window's bottom.
    delete_line(s);
    EXPECT_EQ(row(s, 3), "3");
    EXPECT_EQ(row(s, 4), "4");
    EXPECT_EQ(row(s, 5), "");
    EXPECT_EQ(row(s, 6), "6");
}

TEST(TextScreen, ClearToEndOfLineStopsAtTheWindowEdge) {
    text_screen s;
    put_text(s, std::string(80, 'x'));
    set_window(s, 11, 1, 20, 1);
    // Column 5 of a window starting at 11 is screen column 15, so columns 15 to 20 are blanked: 14
    // x's stay on the left and 60 on the right.
    move_cursor(s, 5, 1);
    set_background_colour(s, 4);
    clear_to_end_of_line(s);
    EXPECT_EQ(row(s, 1), std::string(14, 'x') + std::string(6, ' ') + std::string(60, 'x'));
    EXPECT_EQ(cell_at(s, 15, 1).bg, 4);
    EXPECT_EQ(cell_at(s, 21, 1).bg, 0);
}

TEST(TextScreen, BackgroundTakesTheFirstEightColoursAndCellsKeepTheirColours) {
    text_screen s;
    // Colour 9 lies past the eight backgrounds and comes out as 1, that is 9 - 8.
    set_background_colour(s, 9);
    set_text_colour(s, 14);
    put_text(s, "Y");
    set_text_colour(s, 15);
    put_text(s, "W");
    EXPECT_EQ(cell_at(s, 1, 1), (cell{'Y', 14, 1}));
    EXPECT_EQ(cell_at(s, 2, 1), (cell{'W', 15, 1}));
    clear_window(s);
    EXPECT_EQ(cell_at(s, 80, 25), (cell{' ', 15, 1}));
}

TEST(TextScreen, ClearingAWindowBlanksItsCellsAloneInTheCurrentColours) {
    // Besides an ordinary window these are the edge shapes: full width down to the bottom, the
    // single last cell, one row and one column.
    const text_window windows[] = {
        {3, 2, 7, 4}, {1, 11, 80, 25}, {80, 25, 80, 25}, {1, 1, 80, 1}, {40, 1, 40, 25}};
    for (const text_window& w : windows) {
        text_screen s;
        auto before = [](int c, int r) {
            // The letter depends on column plus row, so neighbouring cells differ and a shifted
            // cell would show as well as a wrongly cleared one.
            return cell{static_cast<std::uint8_t>('a' + (c + r) % 26), 2, 0};
        };
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c)
                s.cells[r - 1][c - 1] = before(c, r);
        set_window(s, w.left, w.top, w.right, w.bottom);
        // Starting from the window's last cell shows that clearing brings the cursor home.
        move_cursor(s, window_width(s), window_height(s));
        set_text_colour(s, 14);
        set_background_colour(s, 1);
        clear_window(s);
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c) {
                bool inside = c >= w.left && c <= w.right && r >= w.top && r <= w.bottom;
                cell expected = inside ? cell{' ', 14, 1} : before(c, r);
                // The assertion stops at the first wrong cell instead of reporting up to 2000 of
                // them.
                ASSERT_EQ(cell_at(s, c, r), expected)
                    << "window " << w.left << "," << w.top << "," << w.right << "," << w.bottom
                    << " at " << c << "," << r;
            }
        EXPECT_EQ(s.x, 1);
        EXPECT_EQ(s.y, 1);
    }
}

TEST(TextScreen, OutOfRangeWindowsAndCursorPositionsAreIgnored) {
    text_screen s;
    set_window(s, 1, 11, 80, 25);
    set_window(s, 0, 1, 80, 25);
    set_window(s, 1, 1, 81, 25);
    set_window(s, 50, 1, 40, 25);
    EXPECT_EQ(s.win, (text_window{1, 11, 80, 25}));
    move_cursor(s, 3, 4);
    move_cursor(s, 1, 16);
    move_cursor(s, 81, 1);
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.y, 4);
}

TEST(TextScreen, BackspaceMovesBackWithinTheLineOnly) {
    text_screen s;
    // Backspace moves without erasing: c overwrites a, the three that follow stop at column 1, and
    // d overwrites c while b stays.
    put_text(s, "ab\b\bc\b\b\bd");
    EXPECT_EQ(row(s, 1), "db");
}

} // namespace
} // namespace tuneloft
