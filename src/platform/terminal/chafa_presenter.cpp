#include "platform/terminal/chafa_presenter.hpp"

#include "platform/surface/surface.hpp"

#include <algorithm>
#include <vector>

#if defined(TUNELOFT_HAVE_CHAFA)
#include <chafa.h>
extern char** environ;
#endif

namespace tuneloft {

namespace {

// Sixel pictures are made of bands six pixels high; libchafa cuts a picture
// to whole bands, so the picture is padded to them.
constexpr int sixel_band = 6;
// Sixel terminals place the cursor below a picture; that line must exist.
constexpr int sixel_margin = sixel_band;

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

#if defined(TUNELOFT_HAVE_CHAFA)

// The terminal's own description, completed with the sequences of every
// picture protocol: chafa's database knows from the environment only kitty
// and mlterm, not an xterm whose sixel graphics were found by asking it.
ChafaTermInfo* picture_term_info() {
    static ChafaTermInfo* info = [] {
        ChafaTermDb* db = chafa_term_db_get_default();
        ChafaTermInfo* detected = chafa_term_db_detect(db, environ);
        ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
        chafa_term_info_supplement(detected, fallback);
        chafa_term_info_unref(fallback);
        return detected;
    }();
    return info;
}

// The picture as RGBA bytes, black where it is padded.
std::vector<std::uint8_t> rgba_of(const surface& s, int height, const pixel_layout& layout) {
    int padded_width = layout.cells_wide * layout.cell_width;
    int padded_height = layout.cells_high * layout.cell_height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(padded_width) * padded_height * 4, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    indexed_picture picture = shrunk_picture(s, height, layout.width, layout.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const rgb& c = palette[picture.at(x, y) & 15];
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * padded_width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return rgba;
}

#endif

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
        // Sixel pictures are placed by pixels, whatever the cells: chafa's
        // cells only set the picture's size.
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

std::string pixel_picture([[maybe_unused]] const surface& s, [[maybe_unused]] picture_way way,
                          [[maybe_unused]] const terminal_size& t) {
#if defined(TUNELOFT_HAVE_CHAFA)
    if (way == picture_way::symbols)
        return {};
    int height = shown_height(s);
    pixel_layout layout = lay_out_pixels(way, s.width, height, t);
    std::vector<std::uint8_t> rgba = rgba_of(s, height, layout);
    int padded_width = layout.cells_wide * layout.cell_width;
    int padded_height = layout.cells_high * layout.cell_height;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, way == picture_way::kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                         : CHAFA_PIXEL_MODE_SIXELS);
    // Sixel colours come from a palette: the fixed 256-colour one holds the
    // 16 screen colours closely, where a palette made from a sample of the
    // picture misses the colours of thin curves.
    chafa_canvas_config_set_canvas_mode(config, way == picture_way::kitty
                                                    ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                    : CHAFA_CANVAS_MODE_INDEXED_256);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_geometry(config, layout.cells_wide, layout.cells_high);
    chafa_canvas_config_set_cell_geometry(config, layout.cell_width, layout.cell_height);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    if (canvas == nullptr)
        return {};
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), padded_width,
                                 padded_height, padded_width * 4);
    GString* printed = chafa_canvas_print(canvas, picture_term_info());
    std::string bytes = printed != nullptr ? std::string(printed->str, printed->len) : "";
    if (printed != nullptr)
        g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    return bytes;
#else
    return {};
#endif
}

std::string_view pixel_pictures_removal(picture_way way) {
    // Delete every placement and free its data, quietly.
    return way == picture_way::kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

} // namespace tuneloft
