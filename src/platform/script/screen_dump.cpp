#include "platform/script/screen_dump.hpp"

#include "platform/console/cp437.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/surface/surface.hpp"

#include <cinttypes>
#include <cstdio>

namespace tuneloft {

namespace {

std::string trimmed_row(const text_screen& s, int row) {
    std::string text = row_text(s, row);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return cp437_to_utf8(text);
}

// "fg.bg:count" groups of equal colours along a row.
std::string colour_runs(const text_screen& s, int row) {
    std::string out;
    int column = 1;
    while (column <= screen_columns) {
        const cell& first = cell_at(s, column, row);
        int run = 1;
        while (column + run <= screen_columns && cell_at(s, column + run, row).fg == first.fg &&
               cell_at(s, column + run, row).bg == first.bg)
            ++run;
        char group[24];
        std::snprintf(group, sizeof group, "%s%d.%d:%d", out.empty() ? "" : " ", first.fg, first.bg,
                      run);
        out += group;
        column += run;
    }
    return out;
}

} // namespace

std::string dump_screen(const text_screen& text, const surface* graphics) {
    std::string out;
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
    for (int row = 1; row <= screen_rows; ++row)
        out += trimmed_row(text, row) + "\n";
    for (int row = 1; row <= screen_rows; ++row)
        out += colour_runs(text, row) + "\n";
    return out;
}

} // namespace tuneloft
