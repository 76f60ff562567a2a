/*
 * Waits for keys and reads lines for the text screens; the two line readers share read_into and
 * differ only in the keys refused.
 */
#include "support/console_input.hpp"

#include "platform/console/console.hpp"

#include <cstring>
#include <string_view>
#include <vector>

namespace tuneloft {

namespace {

// With num zero or less, str is left untouched and no key is read.
void read_into(char* str, int num, std::string_view refused) {
    if (num <= 0)
        return;
    // One place is kept for the terminating null, which the copy below includes.
    std::string text = read_text_line(num - 1, refused);
    std::memcpy(str, text.c_str(), text.size() + 1);
    cprintf("\n\r");
}

} // namespace

void any_key() {
    cprintf("Hit any key to continue.\n\r");
    keypress();
}

void message_and_key(const char* message) {
    cprintf("%s", message);
    any_key();
}

void keypress() {
    menu_getch();
}

void readstring(char* str, int num) {
    read_into(str, num, {});
}

void read_text_field(char* str, int num) {
    read_into(str, num, "@");
}

int menu_getch() {
    int key = getch();
    if (key == 0)
        getch();
    return key;
}

int menu_getche() {
    int key = getche();
    if (key == 0)
        getche();
    return key;
}

} // namespace tuneloft
