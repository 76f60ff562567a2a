/*
 * Composes the window's pixels in two stages. First a picture of palette indexes, 640 wide, is
 * filled from the text cells and the cursor, or from the surface's rows. Then compose_frame walks
 * the window's pixels, divides each position by the scale to find its picture pixel, and looks up
 * the colour. No frame is kept between calls, so each one is built whole.
 */
#include "platform/window/window_frame.hpp"

#include "platform/console/text_screen.hpp"
#include "platform/surface/font8x16.hpp"
#include "platform/surface/surface.hpp"

#include <algorithm>

namespace tuneloft {

namespace {

// The cursor is an underline across the cell's two lowest pixel rows, steady
// rather than blinking so that the same screen always looks the same.
constexpr int cursor_first_row = 14;

std::uint32_t argb(int colour) {
    const rgb& c = palette[static_cast<std::size_t>(colour & 15)];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// Row and column count from 0 and must lie on the screen, as nothing is checked here: row 1,
// column 2 starts at index 16 * 640 + 16 = 10256.
void draw_cell(std::vector<std::uint8_t>& picture, int row, int column, const cell& c) {
    const std::uint8_t* glyph = font8x16[c.ch];
    for (int y = 0; y < glyph_height; ++y) {
        std::uint8_t* out = &picture[static_cast<std::size_t>(
            (row * glyph_height + y) * picture_width + column * glyph_width)];
        // The high bit is the leftmost pixel: a glyph byte of 0xC0 paints two pixels in fg, then
        // six in bg.
        for (int x = 0; x < glyph_width; ++x)
            out[x] = (glyph[y] & (0x80 >> x)) ? c.fg : c.bg;
    }
}

void draw_cursor(std::vector<std::uint8_t>& picture, const text_screen& text) {
    // Window edges and cursor position both count from 1, hence two subtractions: top 5 and y 3
    // give row 6.
    int row = text.win.top - 1 + text.y - 1;
    int column = text.win.left - 1 + text.x - 1;
    if (row < 0 || row >= screen_rows || column < 0 || column >= screen_columns)
        return;
    std::uint8_t colour = text.cells[row][column].fg;
    for (int y = cursor_first_row; y < glyph_height; ++y)
        std::fill_n(&picture[static_cast<std::size_t>((row * glyph_height + y) * picture_width +
                                                      column * glyph_width)],
                    glyph_width, colour);
}

} // namespace

frame_layout layout_frame(int picture_height, int window_width, int window_height) {
    frame_layout layout;
    // A 1920x1080 window and a height of 480 give min(3, 2) = 2, left 320 and top 60. A window too
    // small for one copy divides to 0, raised to 1 because compose_frame divides by the scale.
    layout.scale =
        std::max(1, std::min(window_width / picture_width, window_height / picture_height));
    layout.left = (window_width - picture_width * layout.scale) / 2;
    layout.top = (window_height - picture_height * layout.scale) / 2;
    return layout;
}

std::vector<std::uint8_t> text_picture(const text_screen& text) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(picture_width) *
                                      text_picture_height);
    for (int row = 0; row < screen_rows; ++row)
        for (int column = 0; column < screen_columns; ++column)
            draw_cell(picture, row, column, text.cells[row][column]);
    // Drawn last, since draw_cell paints every pixel of its cell and would cover it.
    draw_cursor(picture, text);
    return picture;
}

std::vector<std::uint8_t> graphics_picture(const surface& graphics) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(picture_width) *
                                      graphics_picture_height);
    // At least one row is left to show, and source stays below height: with 350 rows, y = 479
    // gives 959 * 350 / 960 = 349, the last.
    int height = std::clamp(graphics.height, 1, surface_max_height);
    for (int y = 0; y < graphics_picture_height; ++y) {
        // Each output row shows the surface row under its centre.
        int source = ((2 * y + 1) * height) / (2 * graphics_picture_height);
        std::copy_n(graphics.pixels[source], picture_width,
                    &picture[static_cast<std::size_t>(y) * picture_width]);
    }
    return picture;
}

void compose_frame(const text_screen& text, const surface* graphics, int window_width,
                   int window_height, std::vector<std::uint32_t>& pixels) {
    // A negative size would become huge in the cast to size_t.
    window_width = std::max(window_width, 0);
    window_height = std::max(window_height, 0);
    pixels.assign(static_cast<std::size_t>(window_width) * window_height, argb(0));
    int height = graphics != nullptr ? graphics_picture_height : text_picture_height;
    std::vector<std::uint8_t> picture =
        graphics != nullptr ? graphics_picture(*graphics) : text_picture(text);
    frame_layout layout = layout_frame(height, window_width, window_height);
    std::uint32_t colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = argb(i);
    // Clips the picture to the window: at width 320 left is -160, so x runs from 0 to 319 and
    // shows picture columns 160 to 479.
    int first_y = std::max(0, layout.top);
    int last_y = std::min(window_height, layout.top + height * layout.scale);
    int first_x = std::max(0, layout.left);
    int last_x = std::min(window_width, layout.left + picture_width * layout.scale);
    for (int y = first_y; y < last_y; ++y) {
        const std::uint8_t* source =
            &picture[static_cast<std::size_t>((y - layout.top) / layout.scale) * picture_width];
        std::uint32_t* out = &pixels[static_cast<std::size_t>(y) * window_width];
        for (int x = first_x; x < last_x; ++x)
            out[x] = colours[source[(x - layout.left) / layout.scale] & 15];
    }
}

} // namespace tuneloft
