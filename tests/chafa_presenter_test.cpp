// Kitty and sixel pictures of a graphics screen, read back and compared with
// the surface, and how they are fitted into the terminal.
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "support/picture_decoders.hpp"
#include "support/sample_plot.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

namespace tuneloft {
namespace {

using testing::decoded_picture;

const surface& sample_plot(bool ega) {
    testing::reset_system_state();
    int driver = ega ? ega_driver : vga_driver;
    int mode = ega ? ega_high_mode : vga_high_mode;
    initgraph(&driver, &mode, "");
    testing::draw_sample_plot(4);
    return graphics_surface();
}

// Pixels whose colour is not within `tolerance` of the surface's, and pixels
// of the padding that are not black.
int wrong_pixels(const decoded_picture& p, const surface& s, int height, int tolerance) {
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            rgb want = x < s.width && y < height ? palette[s.pixels[y][x]] : rgb{0, 0, 0};
            const std::uint8_t* got = p.at(x, y);
            if (std::abs(got[0] - want.r) > tolerance || std::abs(got[1] - want.g) > tolerance ||
                std::abs(got[2] - want.b) > tolerance)
                ++wrong;
        }
    return wrong;
}

// The palette colours of the picture's pixels, black for its padding.
std::set<int> colours_shown(const surface& s, int height, bool padded) {
    std::set<int> used;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < s.width; ++x)
            used.insert(s.pixels[y][x]);
    if (padded)
        used.insert(0);
    return used;
}

bool near(const std::array<std::uint8_t, 3>& got, const rgb& want, int tolerance) {
    return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
           std::abs(got[2] - want.b) <= tolerance;
}

class ChafaPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!pixel_pictures_built_in())
            GTEST_SKIP() << "built without libchafa";
    }
};

// An xterm of 110x40 with its 6x13 font: 660x520 pixels.
constexpr terminal_size roomy{110, 40, 660, 520};

// Sixel colours are percentages: each of the 16 comes back within 1 of 255.
TEST_F(ChafaPictures, SixelPictureIsTheScreenPixelForPixelInTheColoursItUses) {
    for (bool ega : {true, false}) {
        const surface& s = sample_plot(ega);
        int height = shown_height(s);
        decoded_picture p = testing::decode_sixel(pixel_picture(s, picture_way::sixel, roomy));
        ASSERT_EQ(p.width, 640);
        // Whole bands of six pixels.
        EXPECT_EQ(p.height, (height + 5) / 6 * 6);
        EXPECT_EQ(wrong_pixels(p, s, height, 1), 0) << (ega ? "EGA" : "VGA");

        std::set<int> used = colours_shown(s, height, p.height > height);
        ASSERT_EQ(p.colours_defined.size(), used.size()) << (ega ? "EGA" : "VGA");
        for (const auto& defined : p.colours_defined) {
            bool of_a_pixel = false;
            for (int c : used)
                of_a_pixel = of_a_pixel || near(defined, palette[static_cast<std::size_t>(c)], 1);
            EXPECT_TRUE(of_a_pixel)
                << int{defined[0]} << "," << int{defined[1]} << "," << int{defined[2]};
        }
    }
}

// A PNG in chunks that the protocol allows, a small fraction of raw pixels.
TEST_F(ChafaPictures, KittyPictureIsTheScreenExactlyInWholeCells) {
    for (bool ega : {true, false}) {
        const surface& s = sample_plot(ega);
        int height = shown_height(s);
        std::string bytes = pixel_picture(s, picture_way::kitty, roomy);
        decoded_picture p = testing::decode_kitty(bytes);
        EXPECT_EQ(p.format, 100);
        EXPECT_LE(p.longest_chunk, 4096u);
        EXPECT_LT(bytes.size(), 20000u);
        ASSERT_EQ(p.width, 640 / 6 * 6 + 6); // 107 cells of 6 pixels
        EXPECT_EQ(p.columns, 107);
        int rows = (height + 12) / 13; // EGA: 350 pixels need 27 rows of 13
        EXPECT_EQ(p.height, rows * 13);
        EXPECT_EQ(p.rows, rows);
        EXPECT_EQ(wrong_pixels(p, s, height, 0), 0) << (ega ? "EGA" : "VGA");
    }
}

// Where the terminal has too few pixels, the smaller picture is the one the
// shrinking makes, exactly.
TEST_F(ChafaPictures, ShrunkPicturesAreTheShrunkScreenInBothWays) {
    const surface& s = sample_plot(true);
    terminal_size small{80, 25, 480, 325};
    for (picture_way way : {picture_way::kitty, picture_way::sixel}) {
        pixel_layout layout = lay_out_pixels(way, 640, 350, small);
        indexed_picture shrunk = shrunk_picture(s, 350, layout.width, layout.height);
        std::string bytes = pixel_picture(s, way, small);
        decoded_picture p =
            way == picture_way::kitty ? testing::decode_kitty(bytes) : testing::decode_sixel(bytes);
        ASSERT_EQ(p.width, layout.cells_wide * layout.cell_width);
        ASSERT_EQ(p.height, layout.cells_high * layout.cell_height);
        int wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                int want = x < shrunk.width && y < shrunk.height ? shrunk.at(x, y) : 0;
                const std::uint8_t* got = p.at(x, y);
                wrong +=
                    !near({got[0], got[1], got[2]}, palette[static_cast<std::size_t>(want)], 1);
            }
        EXPECT_EQ(wrong, 0) << (way == picture_way::kitty ? "kitty" : "sixel");
    }
}

TEST_F(ChafaPictures, SymbolsMakeNoPicture) {
    EXPECT_EQ(pixel_picture(sample_plot(true), picture_way::symbols, roomy), "");
}

TEST(PixelLayout, PixelForPixelWhereItFitsSmallerWhereNot) {
    struct pixel_layout_case {
        const char* what;
        picture_way way;
        int height;
        terminal_size t;
        pixel_layout expected;
    };
    for (const pixel_layout_case& c : {
             pixel_layout_case{"sixel fits",
                               picture_way::sixel,
                               480,
                               {110, 40, 660, 520},
                               {640, 480, 8, 6, 80, 80}},
             // 80x25 of 6x13: 480 pixels across, 24 rows of 13 less a
             // band below for the cursor: 306 high.
             pixel_layout_case{"sixel shrinks",
                               picture_way::sixel,
                               350,
                               {80, 25, 480, 325},
                               {480, 262, 8, 6, 60, 44}},
             pixel_layout_case{"kitty fits in 10x20 cells",
                               picture_way::kitty,
                               350,
                               {100, 30, 1000, 600},
                               {640, 350, 10, 20, 64, 18}},
             // No pixel size told: VGA text cells of 8x16.
             pixel_layout_case{"kitty, cells unknown",
                               picture_way::kitty,
                               350,
                               {80, 25, 0, 0},
                               {640, 350, 8, 16, 80, 22}},
             pixel_layout_case{"kitty, no room",
                               picture_way::kitty,
                               480,
                               {80, 25, 0, 0},
                               {512, 384, 8, 16, 64, 24}},
         }) {
        pixel_layout got = lay_out_pixels(c.way, 640, c.height, c.t);
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.cell_width, c.expected.cell_width) << c.what;
        EXPECT_EQ(got.cell_height, c.expected.cell_height) << c.what;
        EXPECT_EQ(got.cells_wide, c.expected.cells_wide) << c.what;
        EXPECT_EQ(got.cells_high, c.expected.cells_high) << c.what;
    }
}

TEST(ShrunkPicture, ThinLinesAndDotsSurviveShrinking) {
    auto s = std::make_unique<surface>();
    reset_surface(*s, 350);
    draw_line(*s, 10, 30, 400, 30, 9);   // a grid line
    draw_line(*s, 219, 30, 219, 270, 9); // the 50 Hz line
    plot_pixel(*s, 301, 151, 10);        // one dot of a curve
    indexed_picture p = shrunk_picture(*s, 350, 480, 262);
    int longest_row = 0, longest_column = 0, dots = 0;
    for (int y = 0; y < p.height; ++y) {
        int n = 0;
        for (int x = 0; x < p.width; ++x) {
            n += p.at(x, y) == 9;
            dots += p.at(x, y) == 10;
        }
        longest_row = std::max(longest_row, n);
    }
    for (int x = 0; x < p.width; ++x) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            n += p.at(x, y) == 9;
        longest_column = std::max(longest_column, n);
    }
    // Three quarters of the line's 391 and 241 pixels, unbroken.
    EXPECT_GE(longest_row, 292);
    EXPECT_GE(longest_column, 179);
    EXPECT_EQ(dots, 1);
}

} // namespace
} // namespace tuneloft
