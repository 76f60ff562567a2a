// What the terminal backend needs to know about a graphics screen to show it
// in a terminal, whatever the way: how much of it to show, the terminal's
// size, and the picture made smaller where the terminal has too few pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace tuneloft {

struct surface;

// Every picture of the system lies in the top 350 rows, the whole EGA
// screen; on VGA the rows below stay black. So a screen is shown 640x350,
// which leaves the most room for it, unless something was drawn below.
inline constexpr int drawing_height = 350;
int shown_height(const surface& s);

// The terminal's size in characters and, where it says, in pixels (0 when it
// does not).
struct terminal_size {
    int columns = 80;
    int rows = 25;
    int pixel_width = 0;
    int pixel_height = 0;
};

// The size of one character cell in pixels; a VGA text cell (8x16) when the
// terminal does not say.
int cell_width(const terminal_size& t);
int cell_height(const terminal_size& t);

// A picture of colour indices, row by row.
struct indexed_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The top `height` rows of the surface at width x height pixels, no larger
// than they are. Each pixel of the result takes the most frequent colour
// other than black among the pixels it stands for, so one-pixel lines and
// dots stay visible, not greyed out.
indexed_picture shrunk_picture(const surface& s, int height, int width_out, int height_out);

} // namespace tuneloft
