// The graphics screen as a pure model: 640 pixels wide, 480 (VGA) or 350
// (EGA) high, each pixel an index into the 16-colour palette. Drawing is
// integer-exact so that pictures are the same on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tuneloft {

inline constexpr int surface_width = 640;
inline constexpr int surface_max_height = 480;

struct rgb {
    std::uint8_t r, g, b;
};

// The standard 16-colour palette.
inline constexpr std::array<rgb, 16> palette = {{{0x00, 0x00, 0x00},
                                                 {0x00, 0x00, 0xAA},
                                                 {0x00, 0xAA, 0x00},
                                                 {0x00, 0xAA, 0xAA},
                                                 {0xAA, 0x00, 0x00},
                                                 {0xAA, 0x00, 0xAA},
                                                 {0xAA, 0x55, 0x00},
                                                 {0xAA, 0xAA, 0xAA},
                                                 {0x55, 0x55, 0x55},
                                                 {0x55, 0x55, 0xFF},
                                                 {0x55, 0xFF, 0x55},
                                                 {0x55, 0xFF, 0xFF},
                                                 {0xFF, 0x55, 0x55},
                                                 {0xFF, 0x55, 0xFF},
                                                 {0xFF, 0xFF, 0x55},
                                                 {0xFF, 0xFF, 0xFF}}};

struct surface {
    int width = surface_width;
    int height = surface_max_height;
    std::uint8_t pixels[surface_max_height][surface_width] = {};
};

// Clears to black at the given height (480 or 350).
void reset_surface(surface& s, int height);
// Pixels outside the surface are dropped.
void plot_pixel(surface& s, int x, int y, int colour);
std::uint8_t pixel_at(const surface& s, int x, int y);
// Bresenham, both end points drawn.
void draw_line(surface& s, int x1, int y1, int x2, int y2, int colour);
void draw_rectangle(surface& s, int left, int top, int right, int bottom, int colour);
// Midpoint circle of radius r about (x, y).
void draw_circle(surface& s, int x, int y, int r, int colour);
// The part of that circle from the first to the last angle, in degrees
// counter-clockwise from the positive x axis.
void draw_arc(surface& s, int x, int y, int first_angle, int last_angle, int r, int colour);
// Text in the 8x8 font, top left corner at (x, y); only the glyphs' set
// pixels are drawn.
void draw_text(surface& s, int x, int y, std::string_view text, int colour);
// A fingerprint of the visible pixels and the height (XXH64 of the pixels
// packed two to a byte, seeded with the height). Every graphics screen a
// scripted run prints is keyed by it, so it reads the surface a word at a
// time.
std::uint64_t surface_hash(const surface& s);

} // namespace tuneloft
