#include "graphics/display_mode.hpp"

#include "platform/console/console.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/surface/graphics.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tuneloft {

namespace {

// The message stands whole at the bottom of the screen, in white, whatever
// window the caller is in, on as many lines as it needs; the last column is
// left free so that the screen never scrolls under what the caller drew. The
// caller's window, cursor and colours are as they were afterwards.
void report_graphics_failure(const char* reason) {
    std::string message = std::string("Graphics cannot be shown: ") + reason + ". Esc returns.";
    std::vector<std::string> lines = wrap_words(message, screen_columns - 1);
    lines.resize(std::min(lines.size(), static_cast<std::size_t>(screen_rows)));
    text_info caller;
    gettextinfo(&caller);
    window(1, 1, screen_columns, screen_rows);
    textcolor(15);
    int row = screen_rows - static_cast<int>(lines.size()) + 1;
    for (const std::string& line : lines) {
        gotoxy(1, row++);
        clreol();
        cprintf("%s", line.c_str());
    }
    window(caller.winleft, caller.wintop, caller.winright, caller.winbottom);
    gotoxy(caller.curx, caller.cury);
    textcolor(caller.textcolor);
}

} // namespace

graphics_choice& display_mode() {
    static graphics_choice choice;
    return choice;
}

void go_graphics() {
    graphics_choice& d = display_mode();
    int registered = registerbgidriver(EGAVGA_driver);
    initgraph(&d.driver, &d.mode, "");
    int result = graphresult();
    if (registered < 0 || result != gr_ok)
        report_graphics_failure(grapherrormsg(registered < 0 ? registered : result));
}

void change_graphics_mode() {
    graphics_choice& d = display_mode();
    if (d.driver == 9) {
        d.driver = 3;
        d.mode = 1;
    } else {
        d.driver = 9;
        d.mode = 2;
    }
}

void print_mode() {
    if (display_mode().driver == 9)
        cprintf("(Now in VGA)\n\r");
    else
        cprintf("(Now in EGA)\n\r");
}

} // namespace tuneloft
