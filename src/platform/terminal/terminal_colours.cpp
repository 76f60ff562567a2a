#include "platform/terminal/terminal_colours.hpp"

namespace tuneloft {

namespace {

// DOS colours 0 to 7 as ANSI colour numbers: black, blue, green, cyan, red,
// magenta, brown, light grey.
constexpr short ansi_of_dos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

terminal_colour terminal_colour_of(int dos_colour, int colours) {
    int c = dos_colour & 15;
    short base = ansi_of_dos[c & 7];
    bool bright = c >= 8;
    if (colours >= 16)
        return {static_cast<short>(base + (bright ? 8 : 0)), false};
    return {base, bright};
}

} // namespace tuneloft
