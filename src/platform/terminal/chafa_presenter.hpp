// A graphics screen as a real picture in the terminal, kitty or sixel
// graphics. Which terminal takes which is libchafa's knowledge: without
// libchafa (TUNELOFT_HAVE_CHAFA unset) this makes nothing and the terminal
// shows symbols instead.
#pragma once

#include "platform/terminal/terminal_detection.hpp"
#include "platform/terminal/terminal_graphics.hpp"

#include <string>
#include <string_view>

namespace tuneloft {

struct surface;

// Whether this build shows kitty and sixel pictures: with libchafa, which
// knows the terminals that take them.
bool pixel_pictures_built_in();

// How a picture is sent: `width` x `height` pixels of the
// screen, padded with black to whole cells of `cell_width` x `cell_height`
// pixels, `cells_wide` x `cells_high` of them. The picture is shown pixel for
// pixel, smaller only where the terminal has too few pixels, and keeps the
// terminal's last row free, so that the terminal never scrolls it away.
struct pixel_layout {
    int width = 0;
    int height = 0;
    int cell_width = 0;
    int cell_height = 0;
    int cells_wide = 0;
    int cells_high = 0;
};
pixel_layout lay_out_pixels(picture_way way, int width, int height, const terminal_size& t);

// The bytes that show the shown part of the surface (see shown_height) as a
// kitty or sixel picture at the cursor. Empty without libchafa, for the
// symbols way, or when the picture cannot be made.
std::string pixel_picture(const surface& s, picture_way way, const terminal_size& t);

// The bytes that take this way's pictures off the terminal beyond what
// clearing the screen does: kitty keeps its pictures until told to delete
// them.
std::string_view pixel_pictures_removal(picture_way way);

} // namespace tuneloft
