// The plot shown in the terminal the command runs in, as the 80x25 program
// shows its plots: a kitty or sixel picture in the 16 screen colours with
// texts in the 8x8 font, or, where the terminal shows no pixels, braille
// symbols with the texts written as characters.
#pragma once

#include "designs/plot_drawing.hpp"
#include "platform/settings.hpp"
#include "platform/terminal/terminal_detection.hpp"
#include "platform/terminal/terminal_graphics.hpp"

#include <string>
#include <vector>

namespace tuneloft {

// The pixels of a cairo RGB24 image (stride bytes a row) as indexes of the
// nearest screen colours.
indexed_picture indexed_pixels(const unsigned char* data, int width, int height, int stride);

// Texts in the 8x8 font over the picture, only their set pixels, as the
// program's graphics text is drawn; what falls outside is dropped.
void write_texts(indexed_picture& picture, const std::vector<plot_text>& texts);

// The plot at width x height pixels in the screen colours.
indexed_picture indexed_plot(const plot_contents& c, int width, int height);

// A picture as characters of 2x4 pixels: braille dots where a pixel is not
// black, in the colour most of its dots have (ANSI colours), the texts
// written over their cells; without UTF-8, ASCII stand-ins. Each row ends in
// a line feed, its trailing blanks removed.
std::string symbol_text(const indexed_picture& dots, const std::vector<plot_text>& texts,
                        bool utf8);

// What shows the plot in a terminal of this size: a kitty or sixel picture
// as large as the terminal (up to 1200x900 pixels), its last row left for
// the prompt; symbols for that way, or where no picture can be made.
std::string terminal_plot(const plot_contents& c, picture_way way, const terminal_size& size,
                          bool utf8);

// The terminal itself: its size (80x25 when it does not say), whether the
// locale's characters are UTF-8, and the way pictures are shown, which the
// setting names, or for auto the environment and then the terminal's answer
// to a device-attributes request.
terminal_size size_of_terminal(int fd);
bool locale_is_utf8();
picture_way terminal_picture_way(graphics_protocol setting);

} // namespace tuneloft
