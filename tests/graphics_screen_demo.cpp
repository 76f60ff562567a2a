// A graphics screen in the terminal, on its own: a text screen, then a
// plot-like picture until Esc, then the text screen again until Esc. The
// terminal end-to-end tests run it in tmux and in an xterm with sixel
// graphics. "ega" as the argument opens the 640x350 screen.
#include "graphics/plot_frame.hpp"
#include "platform/console/console.hpp"
#include "platform/session.hpp"
#include "platform/surface/graphics.hpp"
#include "support/sample_plot.hpp"

#include <cstring>

namespace {

using namespace tuneloft;

void show_text_screen(const char* title) {
    textbackground(1);
    textcolor(14);
    clrscr();
    cprintf("%s\n\r", title);
    textcolor(15);
    for (int i = 0; i < 20; ++i)
        cprintf("Line %2d of the text screen, which must come back intact.\n\r", i + 1);
    cprintf("Press Esc to go on.");
}

int demo(int argc, char** argv) {
    bool ega = argc > 1 && std::strcmp(argv[1], "ega") == 0;
    show_text_screen("Before the graphics screen");
    while (getch() != 27) {
    }
    if (registerbgidriver(EGAVGA_driver) < 0)
        return 1;
    int driver = ega ? ega_driver : vga_driver;
    int mode = ega ? ega_high_mode : vga_high_mode;
    initgraph(&driver, &mode, "");
    testing::draw_sample_plot(4);
    for (int key = getch(); key != 27; key = getch()) {
        // A digit redraws that design's curve in white, so the picture
        // changes while it is shown.
        if (key >= '1' && key <= '4')
            for (int i = 0; i <= 190; ++i)
                putpixel(frequency_x(10 + i), 150 - (key - '1') * 20, 15);
    }
    closegraph();
    show_text_screen("After the graphics screen");
    while (getch() != 27) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return tuneloft::run_session(argc, argv, demo);
}
