/*
 * Applies console operations to a text_screen by changing its cells, cursor, colours and window in
 * place. Cursor positions count from the window's corner, and window_cell turns them into grid
 * positions for the writing functions. Text runs from put_text through put_glyph to line_feed,
 * which scrolls once the cursor is on the last row. Rows blanked on the way take the colours
 * current at that moment. wrap_words stands apart and works on plain strings.
 */
#include "platform/console/text_screen.hpp"

#include <algorithm>

namespace tuneloft {

namespace {

cell blank_cell(const text_screen& s) {
    return cell{' ', s.fg, s.bg};
}

// Both coordinates are 1-based and must lie inside the window, as nothing is checked here. With
// win.left at 11, x = 1 gives grid column index 10.
cell& window_cell(text_screen& s, int x, int y) {
    return s.cells[s.win.top - 1 + y - 1][s.win.left - 1 + x - 1];
}

// A window row's cells lie side by side in the grid, so a row is filled or
// copied as one block: the program clears the screen before every
// computation it shows.
void fill_window_row(text_screen& s, int y, int first_x, const cell& with) {
    std::fill_n(&window_cell(s, first_x, y), window_width(s) - first_x + 1, with);
}

void clear_window_row(text_screen& s, int y) {
    fill_window_row(s, y, 1, blank_cell(s));
}

void copy_window_row(text_screen& s, int from, int to) {
    std::copy_n(&window_cell(s, 1, from), window_width(s), &window_cell(s, 1, to));
}

void scroll_up_from(text_screen& s, int first_row) {
    // Goes from the top down, so each row is read before it is overwritten.
    for (int y = first_row; y < window_height(s); ++y)
        copy_window_row(s, y + 1, y);
    clear_window_row(s, window_height(s));
}

} // namespace

int window_width(const text_screen& s) {
    return s.win.right - s.win.left + 1;
}
int window_height(const text_screen& s) {
    return s.win.bottom - s.win.top + 1;
}

void set_window(text_screen& s, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right ||
        top > bottom)
        return;
    s.win = text_window{left, top, right, bottom};
    s.x = 1;
    s.y = 1;
}

// Only row 1 is built from blanks; the other rows are copies of it.
void clear_window(text_screen& s) {
    clear_window_row(s, 1);
    for (int y = 2; y <= window_height(s); ++y)
        copy_window_row(s, 1, y);
    s.x = 1;
    s.y = 1;
}

void move_cursor(text_screen& s, int x, int y) {
    if (x < 1 || y < 1 || x > window_width(s) || y > window_height(s))
        return;
    s.x = x;
    s.y = y;
}

void set_text_colour(text_screen& s, int colour) {
    // Keeps the low four bits, so 17 becomes 1.
    s.fg = static_cast<std::uint8_t>(colour & 15);
}

void set_background_colour(text_screen& s, int colour) {
    s.bg = static_cast<std::uint8_t>(colour & 7);
}

void line_feed(text_screen& s) {
    if (s.y < window_height(s))
        ++s.y;
    else
        scroll_up_from(s, 1);
}

void put_glyph(text_screen& s, std::uint8_t byte) {
    // The cursor moves on at once after the last column, so it always rests on a cell of the
    // window. A glyph in the bottom right cell therefore scrolls the window.
    window_cell(s, s.x, s.y) = cell{byte, s.fg, s.bg};
    if (s.x < window_width(s)) {
        ++s.x;
        return;
    }
    s.x = 1;
    line_feed(s);
}

void put_text(text_screen& s, std::string_view bytes) {
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
        case '\n':
            line_feed(s);
            break;
        case '\r':
            s.x = 1;
            break;
        case '\b':
            if (s.x > 1)
                --s.x;
            break;
        case '\a':
            break;
        default:
            put_glyph(s, byte);
        }
    }
}

void clear_to_end_of_line(text_screen& s) {
    if (s.x <= window_width(s))
        fill_window_row(s, s.y, s.x, blank_cell(s));
}

void insert_line(text_screen& s) {
    // Goes from the bottom up, the reverse of scroll_up_from, because rows move down here.
    for (int y = window_height(s); y > s.y; --y)
        copy_window_row(s, y - 1, y);
    clear_window_row(s, s.y);
}

void delete_line(text_screen& s) {
    scroll_up_from(s, s.y);
}

const cell& cell_at(const text_screen& s, int column, int row) {
    column = std::clamp(column, 1, screen_columns);
    row = std::clamp(row, 1, screen_rows);
    return s.cells[row - 1][column - 1];
}

std::string row_text(const text_screen& s, int row) {
    std::string text;
    text.reserve(screen_columns);
    for (int column = 1; column <= screen_columns; ++column)
        text.push_back(static_cast<char>(cell_at(s, column, row).ch));
    return text;
}

std::vector<std::string> wrap_words(std::string_view text, int width) {
    auto limit = static_cast<std::size_t>(std::max(width, 1));
    // Text that fits keeps its runs of blanks; longer text has them reduced to single ones. Empty
    // text gives no lines at all.
    if (!text.empty() && text.size() <= limit)
        return {std::string(text)};
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        if (!line.empty() && line.size() + 1 + word.size() <= limit) {
            line += ' ';
            line += word;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        // Leaves a rest of 1 to limit bytes, which later words may join. At width 5, "ab abcdefg
        // hi" gives "ab", "abcde" and "fg hi".
        for (; word.size() > limit; word.remove_prefix(limit))
            lines.emplace_back(word.substr(0, limit));
        line = word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace tuneloft
