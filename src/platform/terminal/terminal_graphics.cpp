/*
 * Works out how much of a graphics surface a terminal shows, and at what size. One part measures:
 * the rows worth showing and the pixels in one character cell. The other copies the surface's
 * colour indices into a smaller picture, which owns its pixels. The functions share no state and
 * only read the surface.
 */
#include "platform/terminal/terminal_graphics.hpp"

#include "platform/surface/surface.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace tuneloft {

namespace {

constexpr int fallback_cell_width = 8;
constexpr int fallback_cell_height = 16;

bool drawn_below(const surface& s, int row) {
    // Compared over s.width bytes, so a surface may be no wider than surface_width.
    static const std::uint8_t black_row[surface_width] = {};
    for (int y = row; y < s.height; ++y)
        if (std::memcmp(s.pixels[y], black_row, static_cast<std::size_t>(s.width)) != 0)
            return true;
    return false;
}

} // namespace

int shown_height(const surface& s) {
    if (s.height <= drawing_height || drawn_below(s, drawing_height))
        return s.height;
    return drawing_height;
}

int cell_width(const terminal_size& t) {
    // Fewer pixels than columns would divide to a cell width of 0. 640 pixels on 80 columns give
    // 8.
    if (t.pixel_width <= 0 || t.columns <= 0 || t.pixel_width < t.columns)
        return fallback_cell_width;
    return t.pixel_width / t.columns;
}

int cell_height(const terminal_size& t) {
    if (t.pixel_height <= 0 || t.rows <= 0 || t.pixel_height < t.rows)
        return fallback_cell_height;
    return t.pixel_height / t.rows;
}

indexed_picture shrunk_picture(const surface& s, int height, int width_out, int height_out) {
    // The order matters: height_out is limited by the height already clamped to the surface.
    height = std::clamp(height, 1, s.height);
    width_out = std::clamp(width_out, 1, s.width);
    height_out = std::clamp(height_out, 1, height);
    indexed_picture picture{
        width_out, height_out,
        std::vector<std::uint8_t>(static_cast<std::size_t>(width_out) * height_out)};
    if (width_out == s.width && height_out == height) {
        // Pixel for pixel: each pixel stands for itself alone.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width_out; ++x)
                picture.pixels[static_cast<std::size_t>(y) * width_out + x] = s.pixels[y][x] & 15;
        return picture;
    }
    for (int y = 0; y < height_out; ++y) {
        // Neighbouring blocks meet without gap or overlap: 350 rows shrunk to 100 give source rows
        // 0 to 2 for y = 0 and 3 to 6 for y = 1.
        int top = y * height / height_out;
        int bottom = std::max(top + 1, (y + 1) * height / height_out);
        for (int x = 0; x < width_out; ++x) {
            int left = x * s.width / width_out;
            int right = std::max(left + 1, (x + 1) * s.width / width_out);
            std::array<int, 16> counts{};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                    ++counts[s.pixels[sy][sx] & 15];
            std::uint8_t colour = 0;
            // Black stays only when the whole block is black: one pixel of colour 4 among eleven
            // black ones gives 4. On a tie the lower index wins.
            for (int c = 1; c < 16; ++c)
                if (counts[c] > 0 && (colour == 0 || counts[c] > counts[colour]))
                    colour = static_cast<std::uint8_t>(c);
            picture.pixels[static_cast<std::size_t>(y) * width_out + x] = colour;
        }
    }
    return picture;
}

} // namespace tuneloft
