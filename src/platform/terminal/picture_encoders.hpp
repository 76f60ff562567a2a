// The bytes of kitty and sixel pictures, made from a picture of indexes into
// the 16 screen colours: kitty gets the picture as a palette PNG, sixel gets
// a palette of only the colours the picture uses. Both are a small fraction
// of a picture sent as raw pixels, which matters over a slow link.
#pragma once

#include "platform/terminal/terminal_graphics.hpp"

#include <string>
#include <string_view>

namespace tuneloft {

// The kitty command that shows the picture at the cursor over `columns` x
// `rows` cells: PNG data (f=100) in base64, split into chunks (m=1 on all
// but the last). Empty when the PNG cannot be made.
std::string kitty_png_picture(const indexed_picture& picture, int columns, int rows);

// The picture as a sixel image at the cursor, every pixel painted, black
// included, so that the terminal's own background never shows through.
std::string sixel_image(const indexed_picture& picture);

} // namespace tuneloft
