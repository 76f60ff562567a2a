// The display mode of the plots and pictures (VGA or EGA) and the one routine
// that opens a graphics screen.
#pragma once

namespace tuneloft {

struct graphics_choice {
    int driver = 9; // 9 VGA, 3 EGA
    int mode = 2;   // 2 VGA 640 x 480, 1 EGA 640 x 350
};

// The choice for the whole run; VGA at start.
graphics_choice& display_mode();

// Opens a graphics screen in the current mode, cleared to black. Where it
// cannot be shown, one line on the text screen says so and the caller goes on
// (drawing, and the snapshots, still work).
void go_graphics();
void change_graphics_mode();
// "(Now in VGA)" or "(Now in EGA)", ending the line.
void print_mode();

} // namespace tuneloft
