/*
 * Runs the text-mode main menu: a lone EGA argument switches the graphics mode first, then each
 * pass redraws the whole screen, waits for one key and hands control to the box builder, the
 * driver editor or the mode toggle until Esc.
 */
#include "workbench/main_menu.hpp"

#include "drivers/maintenance.hpp"
#include "graphics/display_mode.hpp"
#include "platform/console/console.hpp"
#include "support/console_input.hpp"
#include "workbench/build_box.hpp"

#include <cstring>

namespace tuneloft {

namespace {

// argc counts the program's own name, so exactly one argument is accepted; mixed case such as Ega
// does not match.
bool asks_for_ega(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "ega") == 0 || std::strcmp(argv[1], "EGA") == 0);
}

void show_main_menu() {
    window(1, 1, 80, 25);
    clrscr();
    cprintf("                         Welcome to Tuneloft ver 1.00. \n\r");
    gotoxy(1, 19);
    cprintf("[B] Build enclosures\n\r");
    cprintf("[E] Edit driver specifications\n\r");
    cprintf("[T] Toggle graphics mode");
    print_mode();
    cprintf("[Esc] Return to DOS\n\r");
}

} // namespace

int main(int argc, char** argv) {
    // Any value other than key_escape lets the first pass run.
    int ans = ' ';
    if (asks_for_ega(argc, argv))
        change_graphics_mode();
    textbackground(9);
    textcolor(14);
    while (ans != key_escape) {
        show_main_menu();
        ans = menu_getch();
        switch (ans) {
        case 'B':
        case 'b':
            build_box();
            break;
        case 'E':
        case 'e':
            edit_driver_specifications();
            break;
        case 'T':
        case 't':
            change_graphics_mode();
            break;
        // Other keys only cause the menu to be redrawn.
        default:
            break;
        }
    }
    return 0;
}

} // namespace tuneloft
