// How the 16 console colours appear in a terminal: the DOS order of colours
// (1 blue, 4 red) differs from the terminal's (1 red, 4 blue), and a terminal
// of 8 colours shows the bright half as bold.
#pragma once

namespace tuneloft {

struct terminal_colour {
    short index; // the terminal's colour number
    bool bold;   // for the bright half on an 8-colour terminal
};

// The terminal colour of a DOS colour 0 to 15, on a terminal with
// `colours` colours.
terminal_colour terminal_colour_of(int dos_colour, int colours);

} // namespace tuneloft
