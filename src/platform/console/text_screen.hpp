// The 80x25 text screen as a pure model: a grid of cells, a current window,
// a cursor and the current colours. Every console operation is a change of
// this model; backends only show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tuneloft {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct cell {
    std::uint8_t ch = ' '; // a code page 437 byte
    std::uint8_t fg = 7;   // 0 to 15
    std::uint8_t bg = 0;   // 0 to 7
    bool operator==(const cell&) const = default;
};

// Window corners in 1-based screen coordinates, inclusive.
struct text_window {
    int left = 1;
    int top = 1;
    int right = screen_columns;
    int bottom = screen_rows;
    bool operator==(const text_window&) const = default;
};

struct text_screen {
    cell cells[screen_rows][screen_columns];
    text_window win;
    int x = 1; // cursor column inside the window, 1-based
    int y = 1; // cursor row inside the window, 1-based
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
};

// Window width and height.
int window_width(const text_screen& s);
int window_height(const text_screen& s);

// Sets the window; coordinates outside the screen or crossed are ignored, as
// the console does. The cursor goes to the window's top left corner.
void set_window(text_screen& s, int left, int top, int right, int bottom);
void clear_window(text_screen& s);
// Positions outside the window are ignored.
void move_cursor(text_screen& s, int x, int y);
void set_text_colour(text_screen& s, int colour);
// The background takes the first eight colours only: 9 shows as 1.
void set_background_colour(text_screen& s, int colour);
// Writes bytes at the cursor: "\n" down one line in the same column, "\r" to
// column 1, "\b" one column back, the bell nothing; every other byte is a
// glyph. Text reaching the right edge goes on at column 1 of the next line,
// and a line feed on the last line scrolls the window up.
void put_text(text_screen& s, std::string_view bytes);
void put_glyph(text_screen& s, std::uint8_t byte);
void line_feed(text_screen& s);
void clear_to_end_of_line(text_screen& s);
void insert_line(text_screen& s);
void delete_line(text_screen& s);

// The cell under a 1-based screen position.
const cell& cell_at(const text_screen& s, int column, int row);
// One screen row as its bytes, 80 of them.
std::string row_text(const text_screen& s, int row);

// A one-line message laid out for a narrower width: lines of at most `width`
// bytes, broken at blanks; a word longer than the width is cut into pieces.
std::vector<std::string> wrap_words(std::string_view text, int width);

} // namespace tuneloft
