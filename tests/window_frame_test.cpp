// The window's picture: text in the 8x16 font with its cursor, graphics at
// the 4:3 shape, whole-factor enlargement centred on black.
#include "platform/console/text_screen.hpp"
#include "platform/surface/font8x16.hpp"
#include "platform/surface/surface.hpp"
#include "platform/window/window_frame.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tuneloft {
namespace {

std::uint32_t argb_of(int colour) {
    const rgb& c = palette[static_cast<std::size_t>(colour)];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

std::uint8_t picture_pixel(const std::vector<std::uint8_t>& picture, int x, int y) {
    return picture[static_cast<std::size_t>(y) * picture_width + x];
}

TEST(WindowFrame, EnlargesByTheLargestWholeFactorAndCentres) {
    struct layout_case {
        int picture_height, width, height;
        frame_layout expected;
    };
    const layout_case cases[] = {
        {text_picture_height, 640, 480, {1, 0, 40}},
        {graphics_picture_height, 640, 480, {1, 0, 0}},
        {graphics_picture_height, 1280, 960, {2, 0, 0}},
        {text_picture_height, 1280, 960, {2, 0, 80}},
        {text_picture_height, 1300, 1000, {2, 10, 100}},
        {graphics_picture_height, 1300, 1000, {2, 10, 20}},
        {graphics_picture_height, 1279, 2000, {1, 319, 760}},
        {graphics_picture_height, 2600, 1919, {3, 340, 239}},
        // A window smaller than the picture shows its middle.
        {graphics_picture_height, 600, 400, {1, -20, -40}},
    };
    for (const layout_case& c : cases) {
        frame_layout got = layout_frame(c.picture_height, c.width, c.height);
        EXPECT_EQ(got.scale, c.expected.scale) << c.width << "x" << c.height;
        EXPECT_EQ(got.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.expected.top) << c.width << "x" << c.height;
    }
}

TEST(WindowFrame, TextCellsShowTheirGlyphInTheirColoursAndTheCursorUnderlinesItsCell) {
    auto screen = std::make_unique<text_screen>();
    set_background_colour(*screen, 1);
    clear_window(*screen);
    move_cursor(*screen, 3, 2);
    set_text_colour(*screen, 14);
    put_text(*screen, "A\xDB");
    set_text_colour(*screen, 12);
    // The cursor now stands on the cell after the block, column 5 of row 2.
    std::vector<std::uint8_t> picture = text_picture(*screen);
    ASSERT_EQ(picture.size(), std::size_t{picture_width * text_picture_height});
    for (int y = 0; y < glyph_height; ++y)
        for (int x = 0; x < glyph_width; ++x) {
            bool set = font8x16[static_cast<unsigned char>('A')][y] & (0x80 >> x);
            EXPECT_EQ(picture_pixel(picture, 2 * 8 + x, 16 + y), set ? 14 : 1) << x << "," << y;
            EXPECT_EQ(picture_pixel(picture, 3 * 8 + x, 16 + y), 14) << "full block";
            // The cursor cell is blank: only its two lowest rows are drawn,
            // in the colour of what was last written there (a blank of
            // colour 7 after the clear).
            EXPECT_EQ(picture_pixel(picture, 4 * 8 + x, 16 + y), y >= 14 ? 7 : 1) << "cursor";
        }
    EXPECT_EQ(picture_pixel(picture, 0, 0), 1);
    EXPECT_EQ(picture_pixel(picture, 639, 399), 1);
}

TEST(WindowFrame, EgaRowsAreStretchedToTheFourByThreeShapeInOrder) {
    auto ega = std::make_unique<surface>();
    reset_surface(*ega, 350);
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 640; ++x)
            plot_pixel(*ega, x, y, (y * 7 + x) % 16);
    std::vector<std::uint8_t> picture = graphics_picture(*ega);
    ASSERT_EQ(picture.size(), std::size_t{picture_width * graphics_picture_height});
    // Find for every output row the source row it shows, from its first
    // pixels' colours: the first 16 columns pin the row down modulo 16.
    int previous = -1;
    std::vector<int> shown(350, 0);
    for (int y = 0; y < 480; ++y) {
        int source = ((2 * y + 1) * 350) / 960;
        for (int x = 0; x < 640; x += 97)
            ASSERT_EQ(picture_pixel(picture, x, y), (source * 7 + x) % 16) << y;
        EXPECT_GE(source, previous);
        EXPECT_LE(source - previous, 1) << "a surface row is skipped at " << y;
        previous = source;
        ++shown[static_cast<std::size_t>(source)];
    }
    EXPECT_EQ(previous, 349);
    for (int count : shown) {
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 2);
    }

    auto vga = std::make_unique<surface>();
    reset_surface(*vga, 480);
    draw_line(*vga, 0, 479, 639, 0, 11);
    std::vector<std::uint8_t> same = graphics_picture(*vga);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(picture_pixel(same, x, y), pixel_at(*vga, x, y)) << x << "," << y;
}

TEST(WindowFrame, ComposesTheEnlargedPictureOnBlackInThePalette) {
    auto screen = std::make_unique<text_screen>();
    set_background_colour(*screen, 1);
    clear_window(*screen);
    auto graphics = std::make_unique<surface>();
    reset_surface(*graphics, 480);
    plot_pixel(*graphics, 0, 0, 14);
    plot_pixel(*graphics, 639, 479, 13);

    std::vector<std::uint32_t> pixels;
    compose_frame(*screen, graphics.get(), 1300, 1000, pixels);
    ASSERT_EQ(pixels.size(), std::size_t{1300 * 1000});
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 1300 + x]; };
    EXPECT_EQ(at(9, 19), argb_of(0));
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            EXPECT_EQ(at(10 + dx, 20 + dy), argb_of(14));
            EXPECT_EQ(at(10 + 1278 + dx, 20 + 958 + dy), argb_of(13));
        }
    EXPECT_EQ(at(12, 20), argb_of(0));
    EXPECT_EQ(at(1290, 980), argb_of(0));

    // The text screen in the same window: blue between black bars.
    compose_frame(*screen, nullptr, 1300, 1000, pixels);
    EXPECT_EQ(at(650, 99), argb_of(0));
    EXPECT_EQ(at(650, 100), argb_of(1));
    EXPECT_EQ(at(650, 899), argb_of(1));
    EXPECT_EQ(at(650, 900), argb_of(0));
    EXPECT_EQ(at(9, 500), argb_of(0));
    EXPECT_EQ(at(10, 500), argb_of(1));

    // Windows smaller than the picture, down to nothing, are filled without
    // reaching outside either buffer.
    for (auto [w, h] : {std::pair{600, 300}, std::pair{1, 1}, std::pair{0, 0}}) {
        compose_frame(*screen, graphics.get(), w, h, pixels);
        EXPECT_EQ(pixels.size(), std::size_t(w) * std::size_t(h));
    }
    compose_frame(*screen, graphics.get(), 600, 400, pixels);
    EXPECT_EQ(pixels[0], argb_of(0)); // surface pixel (20, 40)
}

} // namespace
} // namespace tuneloft
