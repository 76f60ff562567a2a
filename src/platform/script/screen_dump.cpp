#include "platform/script/screen_dump.hpp"

#include "platform/console/cp437.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/surface/surface.hpp"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tuneloft {

namespace {

// A scripted run prints one of these at every key, so each row is made in a
// buffer of its own and appended whole, its bytes' UTF-8 taken from a table.

// The UTF-8 of each code page 437 byte (at most three bytes: every glyph is
// in the Basic Multilingual Plane).
struct utf8_glyph {
    char bytes[3];
    std::uint8_t size;
};

const std::array<utf8_glyph, 256>& utf8_glyphs() {
    static const std::array<utf8_glyph, 256> table = [] {
        std::array<utf8_glyph, 256> glyphs{};
        for (int byte = 0; byte < 256; ++byte) {
            std::string text;
            append_utf8(text, cp437_to_unicode(static_cast<std::uint8_t>(byte)));
            utf8_glyph& g = glyphs[static_cast<std::size_t>(byte)];
            g.size = static_cast<std::uint8_t>(text.copy(g.bytes, sizeof g.bytes));
        }
        return glyphs;
    }();
    return table;
}

// The row's bytes up to its last one that is not a blank, in UTF-8.
void append_trimmed_row(std::string& out, const cell (&row)[screen_columns]) {
    const auto& glyphs = utf8_glyphs();
    int end = screen_columns;
    while (end > 0 && row[end - 1].ch == ' ')
        --end;
    char line[screen_columns * 3 + 1];
    char* next = line;
    for (int column = 0; column < end; ++column) {
        std::uint8_t byte = row[column].ch;
        if (byte >= 32 && byte < 127) {
            *next++ = static_cast<char>(byte);
            continue;
        }
        const utf8_glyph& g = glyphs[byte];
        std::memcpy(next, g.bytes, sizeof g.bytes);
        next += g.size;
    }
    *next++ = '\n';
    out.append(line, next);
}

// A colour or a run length: below 1000.
char* put_number(char* at, unsigned value) {
    if (value >= 100)
        *at++ = static_cast<char>('0' + value / 100);
    if (value >= 10)
        *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

// "fg.bg:count" groups of equal colours along a row.
void append_colour_runs(std::string& out, const cell (&row)[screen_columns]) {
    // At most 80 groups of "255.255:1 ".
    char line[screen_columns * 10];
    char* next = line;
    int column = 0;
    while (column < screen_columns) {
        const cell& first = row[column];
        int run = 1;
        while (column + run < screen_columns && row[column + run].fg == first.fg &&
               row[column + run].bg == first.bg)
            ++run;
        if (column > 0)
            *next++ = ' ';
        next = put_number(next, first.fg);
        *next++ = '.';
        next = put_number(next, first.bg);
        *next++ = ':';
        next = put_number(next, static_cast<unsigned>(run));
        column += run;
    }
    *next++ = '\n';
    out.append(line, next);
}

} // namespace

std::string dump_screen(const text_screen& text, const surface* graphics) {
    std::string out;
    // Enough for a screen of ASCII text in a few colour runs a row.
    out.reserve(4096);
    char line[160];
    if (graphics != nullptr) {
        std::snprintf(line, sizeof line, "graphics %dx%d %016" PRIx64 "\n", graphics->width,
                      graphics->height, surface_hash(*graphics));
        out += line;
    }
    std::snprintf(line, sizeof line, "window %d,%d,%d,%d cursor %d,%d colours %d.%d\n",
                  text.win.left, text.win.top, text.win.right, text.win.bottom, text.x, text.y,
                  text.fg, text.bg);
    out += line;
    for (const auto& row : text.cells)
        append_trimmed_row(out, row);
    for (const auto& row : text.cells)
        append_colour_runs(out, row);
    return out;
}

} // namespace tuneloft
