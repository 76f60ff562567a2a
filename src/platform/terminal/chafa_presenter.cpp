#include "platform/terminal/chafa_presenter.hpp"

#include "platform/surface/surface.hpp"
#include "platform/terminal/picture_encoders.hpp"

#include <algorithm>
#include <cstring>

namespace tuneloft {

namespace {

// Sixel pictures are made of bands six pixels high; the picture is padded
// to whole bands.
constexpr int sixel_band = 6;
// Sixel terminals place the cursor below a picture; that line must exist.
constexpr int sixel_margin = sixel_band;

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// The shown part of the surface at the layout's size, black where it is
// padded to whole cells.
indexed_picture padded_picture(const surface& s, int height, const pixel_layout& layout) {
    indexed_picture shown = shrunk_picture(s, height, layout.width, layout.height);
    int padded_width = layout.cells_wide * layout.cell_width;
    int padded_height = layout.cells_high * layout.cell_height;
    if (shown.width == padded_width && shown.height == padded_height)
        return shown;
    indexed_picture padded{
        padded_width, padded_height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(padded_width) * padded_height, 0)};
    for (int y = 0; y < shown.height; ++y)
        std::memcpy(&padded.pixels[static_cast<std::size_t>(y) * padded_width],
                    &shown.pixels[static_cast<std::size_t>(y) * shown.width],
                    static_cast<std::size_t>(shown.width));
    return padded;
}

} // namespace

bool pixel_pictures_built_in() {
#if defined(TUNELOFT_HAVE_CHAFA)
    return true;
#else
    return false;
#endif
}

pixel_layout lay_out_pixels(picture_way way, int width, int height, const terminal_size& t) {
    int cw = cell_width(t);
    int ch = cell_height(t);
    int room_width = std::max(t.columns, 1) * cw;
    int room_height = std::max(t.rows - 1, 1) * ch;
    if (way == picture_way::sixel)
        room_height = std::max(room_height - sixel_margin, sixel_band);
    pixel_layout layout;
    // Pixel for pixel where it fits, otherwise as large as fits.
    double scale = std::min(
        {1.0, static_cast<double>(room_width) / width, static_cast<double>(room_height) / height});
    layout.width = std::max(1, static_cast<int>(width * scale));
    layout.height = std::max(1, static_cast<int>(height * scale));
    if (way == picture_way::sixel) {
        // Sixel pictures are placed by pixels, whatever the cells: these
        // cells only round the picture's size.
        layout.cell_width = 8;
        layout.cell_height = sixel_band;
    } else {
        layout.cell_width = cw;
        layout.cell_height = ch;
    }
    layout.cells_wide = ceil_div(layout.width, layout.cell_width);
    layout.cells_high = ceil_div(layout.height, layout.cell_height);
    return layout;
}

std::string pixel_picture(const surface& s, picture_way way, const terminal_size& t) {
    if (way == picture_way::symbols || !pixel_pictures_built_in())
        return {};
    int height = shown_height(s);
    pixel_layout layout = lay_out_pixels(way, s.width, height, t);
    indexed_picture picture = padded_picture(s, height, layout);
    if (way == picture_way::sixel)
        return sixel_image(picture);
    return kitty_png_picture(picture, layout.cells_wide, layout.cells_high);
}

std::string_view pixel_pictures_removal(picture_way way) {
    // Delete every placement and free its data, quietly.
    return way == picture_way::kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

} // namespace tuneloft
