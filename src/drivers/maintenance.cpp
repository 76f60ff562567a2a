#include "drivers/maintenance.hpp"

#include "platform/console.hpp"
#include "support/console_input.hpp"

namespace tuneloft {

void edit_driver_specifications() {
    window(1, 1, 80, 25);
    clrscr();
    cprintf("The driver database editor is not built yet. Hit any key to return.\n\r");
    keypress();
}

} // namespace tuneloft
