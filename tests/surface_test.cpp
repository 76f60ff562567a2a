// The graphics surface: exact lines, circles, arcs and text, and clipping.
#include "platform/surface/font8x8.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

namespace tuneloft {
namespace {

// A cleared surface of its own for each use, so pixel counts and fingerprints are not disturbed by
// earlier drawing.
std::unique_ptr<surface> blank(int height = 480) {
    auto s = std::make_unique<surface>();
    reset_surface(*s, height);
    return s;
}

// Counts within the mode's width and height; the colour does not matter as long as it is not 0.
int lit_pixels(const surface& s) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            n += s.pixels[y][x] != 0;
    return n;
}

TEST(Surface, LinesIncludeBothEndsAndOnePixelPerStep) {
    auto s = blank();
    draw_line(*s, 10, 270, 10, 30, 9);
    EXPECT_EQ(pixel_at(*s, 10, 270), 9);
    EXPECT_EQ(pixel_at(*s, 10, 30), 9);
    // Rows 30 to 270 with both ends: 270 - 30 + 1 = 241.
    EXPECT_EQ(lit_pixels(*s), 241);
    auto d = blank();
    draw_line(*d, 0, 0, 9, 3, 12);
    // The longer axis sets the count: x runs from 0 to 9, one pixel for each column.
    EXPECT_EQ(lit_pixels(*d), 10);
    EXPECT_EQ(pixel_at(*d, 9, 3), 12);
    // The same line drawn backwards covers the same pixels.
    auto back = blank();
    draw_line(*back, 9, 3, 0, 0, 12);
    EXPECT_EQ(surface_hash(*back), surface_hash(*d));
}

TEST(Surface, RectangleOutlineHasItsFourCorners) {
    auto s = blank();
    draw_rectangle(*s, 50, 310, 61, 320, 9);
    for (auto [x, y] : {std::pair{50, 310}, {61, 310}, {50, 320}, {61, 320}})
        EXPECT_EQ(pixel_at(*s, x, y), 9);
    EXPECT_EQ(pixel_at(*s, 55, 315), 0);
    // The outline is 12 pixels wide and 11 high. The sides add 9 each, because their corners
    // already belong to the top and bottom edges, which makes 42.
    EXPECT_EQ(lit_pixels(*s), 2 * 12 + 2 * 9);
}

TEST(Surface, CircleLiesOnItsRadius) {
    auto s = blank();
    draw_circle(*s, 200, 200, 90, 9);
    for (auto [x, y] : {std::pair{290, 200}, {110, 200}, {200, 110}, {200, 290}})
        EXPECT_EQ(pixel_at(*s, x, y), 9);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (s->pixels[y][x] != 0) {
                // Pixels sit on whole coordinates, so they can miss the exact radius by a fraction
                // of a pixel.
                EXPECT_NEAR(std::hypot(x - 200, y - 200), 90.0, 0.75);
            }
    auto tiny = blank();
    draw_circle(*tiny, 293, 200, 1, 9);
    // At radius 1 just the four direct neighbours of the centre are lit, not the centre itself.
    EXPECT_EQ(lit_pixels(*tiny), 4);
}

TEST(Surface, ArcDrawsOnlyBetweenItsAnglesCounterClockwise) {
    auto s = blank();
    draw_arc(*s, 200, 200, 15, 75, 60, 9);
    int n = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (s->pixels[y][x] != 0) {
                ++n;
                // Rows grow downward while angles grow counter-clockwise, so y is subtracted from
                // the centre and not the other way round.
                double degrees = std::atan2(200.0 - y, x - 200.0) * 180.0 / M_PI;
                EXPECT_GE(degrees, 15.0 - 1e-9);
                EXPECT_LE(degrees, 75.0 + 1e-9);
            }
    // The angle checks would also pass on an empty surface, so the length is checked too. Each
    // half of the arc, on either side of 45 degrees, spans about 27 pixels along its longer axis,
    // some 54 together.
    EXPECT_GT(n, 50);
    // 285 to 345 lies below and right of the centre on the screen.
    auto low = blank();
    draw_arc(*low, 200, 200, 285, 345, 80, 9);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (low->pixels[y][x] != 0) {
                EXPECT_GT(x, 200);
                EXPECT_GT(y, 200);
            }
}

TEST(Surface, TextUsesTheEightByEightFontWithItsCornerAtThePoint) {
    auto s = blank();
    draw_text(*s, 500, 10, "Es", 12);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            // The top bit of a font row is its leftmost pixel, so column 0 tests 0x80 and column 7
            // tests 0x01.
            bool set = (font8x8[static_cast<unsigned char>('E')][row] & (0x80 >> column)) != 0;
            EXPECT_EQ(pixel_at(*s, 500 + column, 10 + row), set ? 12 : 0);
            // The second character starts 8 pixels further right, with no gap between the cells.
            bool s_set = (font8x8[static_cast<unsigned char>('s')][row] & (0x80 >> column)) != 0;
            EXPECT_EQ(pixel_at(*s, 508 + column, 10 + row), s_set ? 12 : 0);
        }
    // Text only sets pixels; what lay under the blank parts stays.
    draw_line(*s, 0, 13, 639, 13, 9);
    draw_text(*s, 0, 10, " ", 12);
    // Row 13 lies inside the blank's cell, which covers rows 10 to 17.
    EXPECT_EQ(pixel_at(*s, 3, 13), 9);
}

TEST(Surface, PixelsOutsideTheModeAreDropped) {
    auto s = blank(350);
    plot_pixel(*s, 10, 349, 14);
    plot_pixel(*s, 10, 350, 14);
    plot_pixel(*s, -1, 5, 14);
    plot_pixel(*s, 640, 5, 14);
    // Both ends lie off the screen. The line runs along x = y, so it must still show at (300, 300)
    // and be cut off below row 349.
    draw_line(*s, -100, -100, 800, 800, 15);
    EXPECT_EQ(pixel_at(*s, 10, 349), 14);
    // Read from the array directly, because rows below the mode's height still exist there and a
    // stray write would stay in them.
    EXPECT_EQ(s->pixels[350][10], 0);
    EXPECT_EQ(s->pixels[400][400], 0);
    EXPECT_EQ(pixel_at(*s, 300, 300), 15);
}

TEST(Surface, FingerprintSeesEveryVisiblePixelAndTheHeight) {
    // A pixel anywhere on the screen gives a fingerprint of its own: the
    // ends of a word and of a row, the last visible row.
    for (int height : {480, 350}) {
        // Starting with the blank screen's fingerprint means each single pixel must differ from an
        // empty screen as well as from the other places: 7 places and the blank make 8.
        std::set<std::uint64_t> seen{surface_hash(*blank(height))};
        const std::pair<int, int> places[] = {
            {0, 0}, {7, 0}, {8, 0}, {639, 0}, {320, 200}, {0, height - 1}, {639, height - 1}};
        for (auto [x, y] : places) {
            auto s = blank(height);
            plot_pixel(*s, x, y, 15);
            seen.insert(surface_hash(*s));
        }
        EXPECT_EQ(seen.size(), std::size(places) + 1) << height;
    }
    // Two pixels eight apart share a byte of what is hashed: each of their
    // 256 colourings has a fingerprint of its own.
    std::set<std::uint64_t> pairs;
    // Colour 0 is included, so the pairs cover one pixel lit alone, both lit, and neither.
    for (int first = 0; first < 16; ++first)
        for (int second = 0; second < 16; ++second) {
            auto s = blank();
            plot_pixel(*s, 96, 50, first);
            plot_pixel(*s, 104, 50, second);
            pairs.insert(surface_hash(*s));
        }
    EXPECT_EQ(pairs.size(), 256u);
    // What lies below the mode's last row is not part of the screen; the
    // mode's height is.
    auto ega = blank(350);
    std::uint64_t blank_ega = surface_hash(*ega);
    // Written into the array directly, since plot_pixel would drop it.
    ega->pixels[350][0] = 14;
    EXPECT_EQ(surface_hash(*ega), blank_ega);
    EXPECT_NE(surface_hash(*blank(480)), blank_ega);
}

TEST(GraphicsOperations, InitgraphOpensTheModeClearedAndCloseReturns) {
    // No keys are needed; the object resets the graphics state and installs the backend whose
    // count of closed screens is read below.
    testing::scripted_run run("");
    int driver = ega_driver;
    int mode = ega_high_mode;
    ASSERT_EQ(registerbgidriver(EGAVGA_driver), gr_ok);
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), gr_ok);
    ASSERT_NE(shown_graphics_surface(), nullptr);
    EXPECT_EQ(graphics_surface().height, 350);
    setcolor(11);
    outtextxy(0, 10, "10 hz");
    line(0, 0, 639, 0);
    putpixel(5, 5, 4);
    circle(100, 100, 3);
    arc(100, 100, 0, 90, 10);
    rectangle(1, 1, 3, 3);
    EXPECT_EQ(pixel_at(graphics_surface(), 639, 0), 11);
    EXPECT_EQ(pixel_at(graphics_surface(), 5, 5), 4);
    // The rightmost point of the circle, 100 + 3, in the colour set by setcolor; putpixel above
    // brings its own colour.
    EXPECT_EQ(pixel_at(graphics_surface(), 103, 100), 11);
    closegraph();
    EXPECT_EQ(shown_graphics_surface(), nullptr);
    EXPECT_EQ(run.backend().graphics_screens_closed(), 1);
    driver = vga_driver;
    mode = vga_high_mode;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphics_surface().height, 480);
    // This pixel was lit by the line in the first mode, so 0 shows that opening a mode clears what
    // was drawn before.
    EXPECT_EQ(pixel_at(graphics_surface(), 639, 0), 0);
    closegraph();
}

} // namespace
} // namespace tuneloft
