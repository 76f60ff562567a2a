/*
 * Draws a palette-indexed surface and its texts into a grid of character cells. The texts are
 * first gathered into lines and given character rows. Those rows steer how pixel rows map to dot
 * rows, and the pixels of the texts are masked so that they don't show up a second time as dots.
 * The other non-black pixels then set dot bits and colour counts in their cells, from which each
 * cell with dots gets one glyph and one colour. Texts are written last because they replace
 * whatever dots share their cells.
 */
#include "platform/terminal/braille_renderer.hpp"

#include "platform/console/cp437.hpp"
#include "platform/surface/font8x8.hpp"
#include "platform/surface/surface.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "platform/terminal/text_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace tuneloft {

namespace {

constexpr int glyph_size = 8;
constexpr int dots_across = 2; // dots of one character cell
constexpr int dots_down = 4;

// The braille bit of each dot of a cell, by column and row.
constexpr std::uint8_t braille_bit[dots_across][dots_down] = {{0x01, 0x02, 0x04, 0x40},
                                                              {0x08, 0x10, 0x20, 0x80}};

// Rounds towards minus infinity, where plain division rounds towards zero. A text at x = -4 on 640
// pixels and 80 columns gives -320 / 640: truncated that is column 0, here it is -1, so its first
// character stays off the grid. b must not be 0.
int floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int>(q);
}

// The lines of text: the texts written at one pixel row, in drawing order,
// and the character row they are shown on.
struct text_line {
    int y = 0;
    std::vector<const graphics_text*> texts;
    int row = 0;
};

bool text_visible(const graphics_text& t, int width, int height) {
    if (t.y + glyph_size <= 0 || t.y >= height)
        return false;
    // Worked out in 64 bits, since a long text can end beyond the range of int.
    long long right =
        static_cast<long long>(t.x) + glyph_size * static_cast<long long>(t.text.size());
    return right > 0 && t.x < width;
}

// The lines hold pointers into texts, so that vector must stay alive and unchanged while they are
// in use.
std::vector<text_line> lay_out_lines(const std::vector<graphics_text>& texts, int width, int height,
                                     int rows) {
    // The ordered map yields the lines from top to bottom. Only texts with exactly the same y
    // share a line; one pixel of difference makes two.
    std::map<int, std::vector<const graphics_text*>> by_row;
    for (const graphics_text& t : texts)
        if (text_visible(t, width, height))
            by_row[t.y].push_back(&t);
    std::vector<text_line> lines;
    std::vector<int> centres;
    for (auto& [y, line_texts] : by_row) {
        lines.push_back(text_line{y, std::move(line_texts), 0});
        centres.push_back(y + glyph_size / 2);
    }
    // Read back by the index of the line, so it has to hold one row for each centre, in the same
    // order.
    std::vector<int> placed = text_line_rows(centres, height, rows);
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].row = placed[i];
    return lines;
}

// Pixel rows to dot rows: even, except that the middle of each line of text
// lands on the middle of the row it was given, so the pictures around a text
// (a grid line beside its label) stay with it.
class vertical_map {
  public:
    vertical_map(const std::vector<text_line>& lines, int height, int dot_rows) {
        anchors_.push_back({0.0, 0.0});
        for (const text_line& line : lines) {
            double pixel = line.y + glyph_size / 2.0;
            double dot = line.row * dots_down + dots_down / 2.0;
            // Anchors must rise strictly in both pixel and dot: dot_row divides by the pixel
            // distance of two neighbours. A line centred off the screen, or given the same row as
            // the one before, adds no anchor.
            if (pixel > anchors_.back().pixel && dot > anchors_.back().dot && pixel < height &&
                dot < dot_rows)
                anchors_.push_back({pixel, dot});
        }
        anchors_.push_back({static_cast<double>(height), static_cast<double>(dot_rows)});
        dot_rows_ = dot_rows;
    }

    // Interpolates between the two anchors around the pixel's middle. With 200 pixel rows, 100 dot
    // rows and a text at y = 96 on row 13, the anchor is (100, 54): pixel row 50 gives 50.5 * 54 /
    // 100 = 27.27, so dot row 27, where an even spread gives 25.
    int dot_row(int pixel_row) const {
        double p = pixel_row + 0.5;
        std::size_t i = 1;
        while (i + 1 < anchors_.size() && anchors_[i].pixel < p)
            ++i;
        const anchor& a = anchors_[i - 1];
        const anchor& b = anchors_[i];
        double dot = a.dot + (p - a.pixel) * (b.dot - a.dot) / (b.pixel - a.pixel);
        return std::clamp(static_cast<int>(std::floor(dot)), 0, dot_rows_ - 1);
    }

  private:
    struct anchor {
        double pixel;
        double dot;
    };
    std::vector<anchor> anchors_;
    int dot_rows_ = 1;
};

// The pixels that belong to texts: they are written as characters, so they
// are left out of the dots.
std::vector<bool> text_pixels(const surface& s, const std::vector<text_line>& lines, int height) {
    std::vector<bool> mask(static_cast<std::size_t>(s.width) * height, false);
    for (const text_line& line : lines)
        for (const graphics_text* t : line.texts)
            for (std::size_t i = 0; i < t->text.size(); ++i) {
                // Through an unsigned byte, because a plain char may be negative for codes above
                // 127.
                const std::uint8_t* glyph = font8x8[static_cast<std::uint8_t>(t->text[i])];
                long long left = t->x + glyph_size * static_cast<long long>(i);
                for (int gy = 0; gy < glyph_size; ++gy)
                    for (int gx = 0; gx < glyph_size; ++gx) {
                        long long x = left + gx;
                        int y = t->y + gy;
                        if (x < 0 || x >= s.width || y < 0 || y >= height)
                            continue;
                        // The leftmost pixel is the highest bit. A pixel that no longer has the
                        // text's colour was drawn over later and stays a dot.
                        if ((glyph[gy] & (0x80 >> gx)) && s.pixels[y][x] == (t->colour & 15))
                            mask[static_cast<std::size_t>(y) * s.width + x] = true;
                    }
            }
    return mask;
}

// Picks the ASCII character nearest to the dots' shape, testing full columns and filled pairs
// before mere position. 0x47 is a full left column, '|'; with 0x08 added its top pair is filled
// too, '+'. 0x09 alone is a pair, '-', and 0x81 has dots in both halves, ':'.
char ascii_dots(std::uint8_t bits) {
    if (bits == 0)
        return ' ';
    if (bits == 0xFF)
        return '#';
    auto column_full = [bits](int c) {
        for (int r = 0; r < dots_down; ++r)
            if (!(bits & braille_bit[c][r]))
                return false;
        return true;
    };
    bool vertical = column_full(0) || column_full(1);
    bool horizontal = false;
    for (int r = 0; r < dots_down; ++r)
        horizontal = horizontal || ((bits & braille_bit[0][r]) && (bits & braille_bit[1][r]));
    if (vertical && horizontal)
        return '+';
    if (vertical)
        return '|';
    if (horizontal)
        return '-';
    std::uint8_t upper =
        braille_bit[0][0] | braille_bit[0][1] | braille_bit[1][0] | braille_bit[1][1];
    bool has_upper = bits & upper;
    bool has_lower = bits & ~upper;
    if (has_upper && has_lower)
        return ':';
    return has_upper ? '\'' : '.';
}

void write_texts(symbol_picture& picture, const std::vector<text_line>& lines, int width,
                 dot_style style) {
    for (const text_line& line : lines)
        for (const graphics_text* t : line.texts) {
            // Only the start of a text is scaled; its characters then take one column each,
            // however many columns a glyph's pixels would span.
            int first = floor_div(static_cast<long long>(t->x) * picture.columns, width);
            for (std::size_t i = 0; i < t->text.size(); ++i) {
                long long column = first + static_cast<long long>(i);
                // The pixel position decides what is cut off at the screen's edge. On 320 pixels
                // and 80 columns, "AB" at x = 312 starts in column 78; B would fit in column 79,
                // but its pixels begin at 320, so it is left out.
                long long pixel = t->x + glyph_size * static_cast<long long>(i);
                std::uint8_t byte = static_cast<std::uint8_t>(t->text[i]);
                // A blank draws no pixels, so it hides no dots either.
                if (byte == ' ' || byte == 0 || column < 0 || column >= picture.columns ||
                    pixel + glyph_size <= 0 || pixel >= width)
                    continue;
                char32_t glyph = style == dot_style::braille
                                     ? cp437_to_unicode(byte)
                                     : static_cast<char32_t>(cp437_to_ascii(byte));
                picture.at(static_cast<int>(column), line.row) =
                    symbol_cell{glyph, static_cast<std::uint8_t>(t->colour & 15)};
            }
        }
}

} // namespace

symbol_picture render_symbols(const surface& s, const std::vector<graphics_text>& texts,
                              int columns, int rows, dot_style style) {
    symbol_picture picture;
    // At least one cell each way, which the clamp in dot_row relies on.
    picture.columns = std::max(columns, 1);
    picture.rows = std::max(rows, 1);
    picture.cells.assign(static_cast<std::size_t>(picture.columns) * picture.rows, {});
    int height = shown_height(s);
    int dot_columns = picture.columns * dots_across;
    int dot_rows = picture.rows * dots_down;
    std::vector<text_line> lines = lay_out_lines(texts, s.width, height, picture.rows);
    std::vector<bool> masked = text_pixels(s, lines, height);
    vertical_map rows_of(lines, height, dot_rows);

    // The dot column under each pixel's middle, in whole numbers. For 640 pixels and 160 dots, x =
    // 3 gives 1120 / 1280 = 0 and x = 4 gives 1440 / 1280 = 1. The result stays below dot_columns.
    std::vector<int> dot_x_of(static_cast<std::size_t>(s.width));
    for (int x = 0; x < s.width; ++x)
        dot_x_of[static_cast<std::size_t>(x)] =
            static_cast<int>((2LL * x + 1) * dot_columns / (2LL * s.width));
    std::vector<std::uint8_t> bits(picture.cells.size(), 0);
    std::vector<std::array<int, 16>> counts(picture.cells.size());
    // Pixels of each colour over the whole screen, against which the colours of a cell are
    // weighed.
    std::array<long long, 16> totals{};
    auto add_dot = [&](int x, int y, int dot_y) {
        std::uint8_t colour = s.pixels[y][x] & 15;
        if (colour == 0 || masked[static_cast<std::size_t>(y) * s.width + x])
            return;
        int dot_x = dot_x_of[static_cast<std::size_t>(x)];
        // With 80 columns, dot (5, 6) falls in cell 1 * 80 + 2 = 82 and sets column 1, row 2 of
        // it, 0x20. Several pixels may share a dot: the bit is set once, but each pixel counts for
        // its colour.
        std::size_t cell =
            static_cast<std::size_t>(dot_y / dots_down) * picture.columns + dot_x / dots_across;
        bits[cell] |= braille_bit[dot_x % dots_across][dot_y % dots_down];
        ++counts[cell][colour];
        ++totals[colour];
    };
    // Most of a screen is black: eight black pixels at a time are passed over.
    constexpr int word = sizeof(std::uint64_t);
    for (int y = 0; y < height; ++y) {
        int dot_y = rows_of.dot_row(y);
        const std::uint8_t* row = s.pixels[y];
        int x = 0;
        for (; x + word <= s.width; x += word) {
            // Copied rather than read through a cast pointer, as row + x need not be aligned. The
            // mask keeps the same four bits of each byte that add_dot looks at, so byte order
            // doesn't matter.
            std::uint64_t eight;
            std::memcpy(&eight, row + x, word);
            if ((eight & 0x0F0F0F0F0F0F0F0FULL) == 0)
                continue;
            for (int k = 0; k < word; ++k)
                add_dot(x + k, y, dot_y);
        }
        for (; x < s.width; ++x)
            add_dot(x, y, dot_y);
    }
    // Where colours meet in a cell, the rarer one shows: a curve crossing the
    // grid keeps the curve's colour.
    for (std::size_t cell = 0; cell < bits.size(); ++cell) {
        if (bits[cell] == 0)
            continue;
        // 0 means none chosen yet. Rarity is judged by the screen totals, not within the cell:
        // colour 4 with 300 pixels beats colour 7 with 5000 even if 7 fills more of this cell. On
        // a tie the lower index stays.
        std::uint8_t chosen = 0;
        for (int c = 1; c < 16; ++c)
            if (counts[cell][c] > 0 && (chosen == 0 || totals[c] < totals[chosen]))
                chosen = static_cast<std::uint8_t>(c);
        // The Unicode braille block is ordered by these same dot bits, so adding them to its first
        // code point gives the glyph.
        char32_t glyph = style == dot_style::braille
                             ? char32_t{0x2800} + bits[cell]
                             : static_cast<char32_t>(ascii_dots(bits[cell]));
        picture.cells[cell] = symbol_cell{glyph, chosen};
    }
    write_texts(picture, lines, s.width, style);
    return picture;
}

std::string symbol_picture_text(const symbol_picture& picture) {
    std::string out;
    for (int row = 0; row < picture.rows; ++row) {
        std::string line;
        for (int column = 0; column < picture.columns; ++column)
            append_utf8(line, picture.at(column, row).glyph);
        // Works on bytes, which is sound in UTF-8: the last byte of a longer character is 0x80 or
        // above and can't be taken for a space.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace tuneloft
