#include "graphics/display_mode.hpp"

#include "platform/console.hpp"
#include "platform/graphics.hpp"

#include <string>

namespace tuneloft {

namespace {

// The message stands on the last line of the current window, in white, cut
// to its width, so that it never scrolls what the caller drew.
void report_graphics_failure(const char* reason) {
    std::string line = std::string("Graphics cannot be shown: ") + reason + ". Esc returns.";
    text_info info;
    gettextinfo(&info);
    int width = info.winright - info.winleft + 1;
    if (static_cast<int>(line.size()) >= width)
        line.resize(static_cast<std::size_t>(width - 1));
    gotoxy(1, info.winbottom - info.wintop + 1);
    clreol();
    textcolor(15);
    cprintf("%s", line.c_str());
    textcolor(14);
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
