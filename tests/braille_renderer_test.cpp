// A graphics screen as characters: braille or ASCII dots, the texts written
// at their cells, every line of text legible on 80x25.
#include "graphics/plot_frame.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "platform/terminal/braille_renderer.hpp"
#include "platform/terminal/terminal_graphics.hpp"
#include "support/sample_plot.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tuneloft {
namespace {

// The sample plot on a fresh graphics screen of the given mode.
void open_sample_plot(bool ega, int designs = 4) {
    testing::reset_system_state();
    int driver = ega ? ega_driver : vga_driver;
    int mode = ega ? ega_high_mode : vga_high_mode;
    initgraph(&driver, &mode, "");
    testing::draw_sample_plot(designs);
}

std::string row_of(const symbol_picture& p, int row) {
    std::istringstream rows(symbol_picture_text(p));
    std::string line;
    for (int r = 0; r <= row; ++r)
        std::getline(rows, line);
    return line;
}

// The row whose text, read from `column` on, starts with `text`; -1 if none.
int row_starting(const symbol_picture& p, int column, const std::u32string& text) {
    for (int row = 0; row < p.rows; ++row) {
        bool match = column + static_cast<int>(text.size()) <= p.columns;
        for (std::size_t i = 0; match && i < text.size(); ++i)
            match = p.at(column + static_cast<int>(i), row).glyph == text[i];
        if (match)
            return row;
    }
    return -1;
}

bool is_braille(char32_t c) {
    return c >= 0x2800 && c <= 0x28FF;
}

// A surface small enough to work out by hand, on 4x2 characters (8x8 dots
// of 80 pixels by about 44): a line down the left edge, one along the top, a
// red dot at the right edge, and a yellow text in the lower right cells.
struct known_surface {
    std::unique_ptr<surface> s = std::make_unique<surface>();
    std::vector<graphics_text> texts{{320, 300, "Hi", 14}};
    known_surface() {
        reset_surface(*s, 350);
        draw_line(*s, 0, 0, 0, 349, 9);
        draw_line(*s, 0, 0, 639, 0, 9);
        plot_pixel(*s, 639, 200, 12);
        draw_text(*s, 320, 300, "Hi", 14);
    }
};

TEST(BrailleRenderer, KnownSurfaceGivesExactlyTheseCharacters) {
    known_surface k;
    symbol_picture p = render_symbols(*k.s, k.texts, 4, 2, dot_style::braille);
    // The text's own pixels make no dots; its middle lands on row 2, and the
    // rows above it share out the pixels above the text.
    EXPECT_EQ(symbol_picture_text(p), "\u284F\u2809\u2809\u2889\n"
                                      "\u2847 Hi\n");
    EXPECT_EQ(p.at(0, 0).colour, 9);
    // The red dot is rarer than the blue line it shares a cell with.
    EXPECT_EQ(p.at(3, 0).colour, 12);
    EXPECT_EQ(p.at(2, 1).colour, 14);
    EXPECT_EQ(p.at(3, 1).colour, 14);
    EXPECT_EQ(p.at(1, 1), symbol_cell{});
}

TEST(BrailleRenderer, WithoutUtf8TheSameSurfaceIsPlainAscii) {
    known_surface k;
    symbol_picture p = render_symbols(*k.s, k.texts, 4, 2, dot_style::ascii);
    EXPECT_EQ(symbol_picture_text(p), "+---\n"
                                      "| Hi\n");
    std::unique_ptr<surface> dots = std::make_unique<surface>();
    reset_surface(*dots, 350);
    // Upper dots, lower dots, both, a full cell: 80x175 pixels a cell here.
    plot_pixel(*dots, 10, 10, 15);
    plot_pixel(*dots, 90, 160, 15);
    plot_pixel(*dots, 170, 10, 15);
    plot_pixel(*dots, 170, 160, 15);
    for (int y = 0; y < 175; ++y)
        draw_line(*dots, 240, y, 319, y, 15);
    EXPECT_EQ(symbol_picture_text(render_symbols(*dots, {}, 8, 2, dot_style::ascii)), "'.:#\n\n");
}

// The whole of the sample plot on 80x25, as the braille renderer shows it.
// After an intended change, TUNELOFT_UPDATE_GOLDEN=1 rewrites the file.
TEST(BrailleRenderer, SamplePlotOn80x25MatchesItsGoldenText) {
    open_sample_plot(true);
    std::string text = symbol_picture_text(
        render_symbols(graphics_surface(), graphics_texts(), 80, 25, dot_style::braille));
    std::string path = std::string(TUNELOFT_TEST_DATA_DIR) + "/braille_sample_plot.txt";
    if (std::getenv("TUNELOFT_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream golden(path, std::ios::binary);
    ASSERT_TRUE(golden) << path;
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(text, expected.str());
}

TEST(BrailleRenderer, PlotTextsAreLegibleAt80x25InBothModes) {
    for (bool ega : {true, false}) {
        SCOPED_TRACE(ega ? "EGA" : "VGA");
        open_sample_plot(ega);
        symbol_picture p =
            render_symbols(graphics_surface(), graphics_texts(), 80, 25, dot_style::braille);
        // One character a text pixel column of 8: x / 8 is the column.
        int top = row_starting(p, 0, U"10 hz");
        ASSERT_GE(top, 0);
        EXPECT_EQ(row_starting(p, 37, U"100 hz"), top);
        EXPECT_EQ(row_starting(p, 62, U"Esc to quit"), top);
        EXPECT_EQ(p.at(62, top).colour, 12);
        // The level labels, each on a row of its own, in order, each beside
        // the end of its grid line.
        const char32_t* labels[] = {U"+ 12 db", U"+ 9  db", U"+ 6  db", U"+ 3  db", U"  0  db",
                                    U"- 3  db", U"- 6  db", U"- 9  db", U"- 12 db"};
        int previous = top;
        for (const char32_t* label : labels) {
            std::u32string text = label;
            // A label's leading blanks hide no dots.
            std::size_t first = text.find_first_not_of(U' ');
            int row = row_starting(p, 51 + static_cast<int>(first), text.substr(first));
            ASSERT_GT(row, previous) << row_of(p, previous);
            // x = 400, the frame's right edge, is column 50.
            EXPECT_TRUE(is_braille(p.at(50, row).glyph)) << "no grid line beside the label";
            EXPECT_EQ(p.at(51 + static_cast<int>(first), row).colour, 11);
            previous = row;
        }
        // The legend header, the four designs and the hint on consecutive
        // rows below, whole and in their colours.
        int header = row_starting(p, 25, U"Design Type              Driver");
        EXPECT_GT(header, previous);
        const char32_t* legend[] = {U"1 -->  Single    Closed  Acme Audio          W10-44",
                                    U"2 -->  Isobaric  Ported  Brindlewood         BW-6520",
                                    U"3 -->  Push/Pull Closed  Korvath Sound Works KS-206FR",
                                    U"4 -->  Double    Ported  Tallmere            TM-17W"};
        const int colours[] = {10, 15, 13, 14};
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(row_starting(p, 25, legend[slot]), header + 1 + slot) << slot;
            EXPECT_EQ(p.at(25, header + 1 + slot).colour, colours[slot]);
        }
        EXPECT_EQ(row_starting(p, 25, U"1, 2, 3, or 4 to redraw plot"), header + 5);
        EXPECT_LE(header + 5, 24);
    }
}

TEST(BrailleRenderer, CurveKeepsItsColourWhereItCrossesTheGrid) {
    testing::reset_system_state();
    int driver = ega_driver, mode = ega_high_mode;
    initgraph(&driver, &mode, "");
    setcolor(9);
    for (int y = 30; y <= 270; y += 30)
        line(10, y, 400, y);
    // A flat response lies on the middle grid line.
    for (int i = 0; i <= 190; ++i)
        putpixel(frequency_x(10 + i), 150, 10);
    symbol_picture p =
        render_symbols(graphics_surface(), graphics_texts(), 80, 25, dot_style::braille);
    int middle = 150 * 25 / 350;
    EXPECT_EQ(p.at(2, middle).colour, 10); // 10 Hz to 20 Hz, x 10 to 100
    EXPECT_EQ(p.at(2, 30 * 25 / 350).colour, 9);
}

TEST(BrailleRenderer, LargerTerminalGetsALargerPicture) {
    open_sample_plot(true);
    symbol_picture small =
        render_symbols(graphics_surface(), graphics_texts(), 80, 25, dot_style::braille);
    symbol_picture large =
        render_symbols(graphics_surface(), graphics_texts(), 160, 50, dot_style::braille);
    auto extent = [](const symbol_picture& p) {
        int right = 0, bottom = 0;
        for (int row = 0; row < p.rows; ++row)
            for (int column = 0; column < p.columns; ++column)
                if (is_braille(p.at(column, row).glyph)) {
                    right = std::max(right, column);
                    bottom = std::max(bottom, row);
                }
        return std::pair{right, bottom};
    };
    auto [small_right, small_bottom] = extent(small);
    auto [large_right, large_bottom] = extent(large);
    // The frame ends at x = 400: column 50 of 80, 100 of 160.
    EXPECT_EQ(small_right, 50);
    EXPECT_EQ(large_right, 100);
    EXPECT_GT(large_bottom, small_bottom + 10);
    // Texts keep their place across: x = 413 is column 103 of 160.
    EXPECT_GE(row_starting(large, 103, U"+ 12 db"), 0);
    EXPECT_GE(row_starting(large, 50, U"Design Type              Driver"), 0);
}

TEST(BrailleRenderer, TextsOffTheScreenOrPastItsEdgesAreCutNotCrashed) {
    testing::reset_system_state();
    int driver = vga_driver, mode = vga_high_mode;
    initgraph(&driver, &mode, "");
    setcolor(15);
    outtextxy(-20, 100, "abcdef");      // the first three characters are off the left
    outtextxy(600, 120, "0123456789");  // runs off the right
    outtextxy(100, -30, "above");       // wholly above
    outtextxy(100, 500, "below");       // wholly below the VGA screen
    outtextxy(-2000000000, 140, "far"); // far off the left
    outtextxy(100, 2000000000, "far");  // far off the bottom
    std::string long_text(5000, 'x');
    outtextxy(0, 160, long_text.c_str());
    symbol_picture p =
        render_symbols(graphics_surface(), graphics_texts(), 80, 25, dot_style::braille);
    std::string text = symbol_picture_text(p);
    EXPECT_EQ(text.find("above"), std::string::npos);
    EXPECT_EQ(text.find("below"), std::string::npos);
    EXPECT_EQ(text.find("far"), std::string::npos);
    EXPECT_NE(row_starting(p, 0, U"def"), -1);
    EXPECT_NE(row_starting(p, 75, U"01234"), -1);
    EXPECT_NE(row_starting(p, 0, std::u32string(80, U'x')), -1);
}

TEST(ShownHeight, VgaShowsItsLowerRowsOnlyWhenSomethingIsThere) {
    auto s = std::make_unique<surface>();
    reset_surface(*s, 480);
    draw_line(*s, 0, 349, 639, 349, 9);
    EXPECT_EQ(shown_height(*s), 350);
    plot_pixel(*s, 320, 400, 10);
    EXPECT_EQ(shown_height(*s), 480);
    reset_surface(*s, 350);
    EXPECT_EQ(shown_height(*s), 350);
}

} // namespace
} // namespace tuneloft
