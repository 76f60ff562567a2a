#include "workbench/build_box.hpp"

#include "platform/console.hpp"
#include "support/console_input.hpp"

namespace tuneloft {

void build_box() {
    window(1, 1, 80, 25);
    clrscr();
    cprintf("The design workbench is not built yet. Hit any key to return.\n\r");
    keypress();
}

} // namespace tuneloft
