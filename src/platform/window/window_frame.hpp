// The picture the window shows, composed in memory so that it is the same on
// every machine: the 80x25 text screen in the 8x16 font (640x400), or the
// graphics surface at the screen's 4:3 shape (640x480; EGA's 350 rows are
// stretched to 480). The picture is enlarged by the largest whole factor the
// window holds and centred on black.
#pragma once

#include <cstdint>
#include <vector>

namespace tuneloft {

struct text_screen;
struct surface;

inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;
inline constexpr int picture_width = 640;
inline constexpr int text_picture_height = 400;
inline constexpr int graphics_picture_height = 480;

// Where the enlarged picture lies in the window. It may start left of or
// above the window when the window is smaller than the picture.
struct frame_layout {
    int scale = 1;
    int left = 0;
    int top = 0;
};
frame_layout layout_frame(int picture_height, int window_width, int window_height);

// One palette index a pixel, picture_width pixels a row.
std::vector<std::uint8_t> text_picture(const text_screen& text);
std::vector<std::uint8_t> graphics_picture(const surface& graphics);

// The window's pixels, 0xAARRGGBB, row after row: the graphics surface when
// there is one, otherwise the text screen.
void compose_frame(const text_screen& text, const surface* graphics, int window_width,
                   int window_height, std::vector<std::uint32_t>& pixels);

} // namespace tuneloft
