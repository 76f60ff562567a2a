// The help pictures of the configuration dialog: their drawings and the way
// keys lead through them.
#include "alignment/box_configuration.hpp"
#include "graphics/display_mode.hpp"
#include "graphics/help_diagrams.hpp"
#include "platform/console/console.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "support/golden_image.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "support/surface_text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tuneloft {
namespace {

using testing::is_black;
using testing::keys;
using testing::screen;
using testing::scripted_run;
using testing::shows_text;

struct picture_case {
    const char* name;
    // Draws the picture, waits, and returns the key that ended it.
    char (*draw)();
};

// The order in both lists matters: the sequence test below compares the i-th screen shown with the
// i-th entry here.
const std::vector<picture_case> setup_pictures = {{"standard_setup", draw_standard_setup},
                                                  {"push_pull_setup", draw_push_pull_setup},
                                                  {"isobaric_setup", draw_isobaric_setup}};
const std::vector<picture_case> wiring_pictures = {{"parallel_inphase", draw_parallel_inphase},
                                                   {"parallel_outphase", draw_parallel_outphase},
                                                   {"series_inphase", draw_series_inphase},
                                                   {"series_outphase", draw_series_outphase}};

TEST(HelpDiagrams, GoldenPicturesOfTheSevenScreens) {
    for (const auto* pictures : {&setup_pictures, &wiring_pictures})
        for (const picture_case& p : *pictures) {
            // A new run for each picture, with a single key in it, so the key returned can only be
            // the one this picture waited for.
            scripted_run run("k");
            char key = 0;
            ASSERT_TRUE(run.run([&] { key = p.draw(); }));
            EXPECT_EQ(key, 'k') << p.name;
            EXPECT_TRUE(graphics_screen_open()) << p.name << ": the caller closes it";
            EXPECT_TRUE(testing::matches_golden(std::string("help_") + p.name, screen()));
            // The drawing function leaves its screen open, which is what lets the picture be
            // compared after the run; the test closes it before the next one.
            closegraph();
        }
}

TEST(HelpDiagrams, EachPictureOpensTheCurrentModeAndReturnsItsKey) {
    scripted_run run(keys("<Esc><Enter>"));
    // Changes the mode before any picture is drawn. The 350 lines found below, in place of the 480
    // the other tests read, show that a picture takes the current mode and does not set its own.
    change_graphics_mode();
    ASSERT_TRUE(run.run([] {
        EXPECT_EQ(draw_series_outphase(), key_escape);
        EXPECT_EQ(screen().height, 350);
        // Drawn with the first picture's screen still open, so a picture must be able to open its
        // screen over another.
        EXPECT_EQ(draw_standard_setup(), key_enter);
    }));
}

TEST(HelpDiagrams, ABoxIsA100By162Outline) {
    scripted_run run("");
    go_graphics();
    setcolor(9);
    draw_box(50, 50);
    // Both ends belong to the outline: 50 + 100 = 150 across and 50 + 162 = 212 down, so the lines
    // cover 101 by 163 pixels.
    for (int x = 50; x <= 150; ++x) {
        EXPECT_EQ(pixel_at(screen(), x, 50), 9);
        EXPECT_EQ(pixel_at(screen(), x, 212), 9);
    }
    for (int y = 50; y <= 212; ++y) {
        EXPECT_EQ(pixel_at(screen(), 50, y), 9);
        EXPECT_EQ(pixel_at(screen(), 150, y), 9);
    }
    // The inside starts one pixel within the lines and must stay black: the box is drawn, not
    // filled.
    EXPECT_TRUE(is_black(screen(), 51, 51, 149, 211));
    EXPECT_TRUE(is_black(screen(), 151, 0, 639, 479));
    EXPECT_TRUE(is_black(screen(), 0, 213, 639, 479));
}

TEST(HelpDiagrams, TheTwoSideViewsAreMirrorImagesAboutTheMouth) {
    scripted_run run("");
    go_graphics();
    setcolor(9);
    draw_lh_speaker(300, 100);
    // A copy is needed because screen() shows the other speaker once the screen is opened again.
    auto left = std::make_unique<surface>(screen());
    go_graphics();
    setcolor(9);
    draw_rh_speaker(300, 100);
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x <= 600; ++x) {
            // Mirrored about x = 300: column 300 meets itself and 315 meets 285. The loop ends at
            // 600 so that 600 - x does not go below 0.
            ASSERT_EQ(pixel_at(*left, x, y), pixel_at(screen(), 600 - x, y)) << x << ", " << y;
            lit += pixel_at(*left, x, y) != 0;
        }
    // Two empty screens would be mirror images as well, so some pixels must be lit.
    EXPECT_GT(lit, 60);
    // The mouth on the vertical through x, the magnet 15 to 25 pixels behind.
    EXPECT_EQ(pixel_at(*left, 300, 95), 9);
    EXPECT_EQ(pixel_at(*left, 300, 145), 9);
    EXPECT_EQ(pixel_at(*left, 315, 110), 9);
    EXPECT_EQ(pixel_at(*left, 325, 130), 9);
    // The left view lies within columns 300 to 325. By the comparison above, this also keeps the
    // right view to 275 to 300 among the columns compared.
    EXPECT_TRUE(is_black(*left, 326, 0, 639, 479));
    EXPECT_TRUE(is_black(*left, 0, 0, 299, 479));
}

TEST(HelpDiagrams, WiresRunFromTheAmplifierToTheTerminalsInTheirColours) {
    // Each speaker has terminals at two columns, 193 and 207 on the left and 393 and 407 on the
    // right. Turning the phase swaps the two wires of the right speaker only; the left one keeps
    // its positive wire at 193 in all four pictures.
    struct {
        char (*draw)();
        int positive_x; // where the positive wire rises to the right speaker
        int negative_x; // and the negative one
        bool series;    // the left speaker's negative terminal feeds the right one
    } const cases[] = {{draw_parallel_inphase, 393, 407, false},
                       {draw_parallel_outphase, 407, 393, false},
                       {draw_series_inphase, 393, 407, true},
                       {draw_series_outphase, 407, 393, true}};
    for (const auto& c : cases) {
        scripted_run run("x");
        ASSERT_TRUE(run.run([&] { c.draw(); }));
        // The two wires are told apart by colour from the amplifier on: 12 for the positive one
        // and 15 for the negative one.
        EXPECT_EQ(pixel_at(screen(), 62, 315), 12);
        EXPECT_EQ(pixel_at(screen(), 62, 335), 15);
        EXPECT_EQ(pixel_at(screen(), c.positive_x, 290), 12);
        EXPECT_EQ(pixel_at(screen(), c.negative_x, 290), 15);
        EXPECT_EQ(pixel_at(screen(), 193, 290), 12);
        // In parallel this terminal has a negative wire, in 15. In series it feeds the right
        // speaker, so its wire has the colour of the positive one.
        EXPECT_EQ(pixel_at(screen(), 207, 290), c.series ? 12 : 15);
        // In series the current runs through the left speaker: no wire
        // joins its two terminals.
        if (c.series) {
            EXPECT_EQ(pixel_at(screen(), 200, 315), 0);
        }
        // The terminal labels: the left terminal is positive.
        EXPECT_TRUE(shows_text(screen(), 189, 270, "+", 14));
        // The label stays at the left terminal of the right speaker even out of phase: the wires
        // change places, not the terminals.
        EXPECT_TRUE(shows_text(screen(), 389, 270, "+", 14));
        EXPECT_TRUE(shows_text(screen(), 18, 305, "AMP", 14));
        closegraph();
    }
}

struct sequence_case {
    void (*sequence)();
    const char* keys;
    std::size_t screens;
};

TEST(HelpDiagrams, EscStopsASequenceAndAnyOtherKeyMovesOn) {
    // The z at the end is a marker that no picture should read; a sequence that took one key too
    // many would swallow it. In "<Enter><Up>cz" three keys end the three pictures and z is left,
    // so <Up> counts as one key. "abc" has no marker and shows that the last picture needs no Esc.
    const sequence_case cases[] = {
        {configuration_help, "<Esc>z", 1},   {configuration_help, "a<Esc>z", 2},
        {configuration_help, "ab<Esc>z", 3}, {configuration_help, "<Enter><Up>cz", 3},
        {configuration_help, "abc", 3},      {wiring_help, "<Esc>z", 1},
        {wiring_help, "<F1><Esc>z", 2},      {wiring_help, "ab<Esc>z", 3},
        {wiring_help, "a b<Esc>z", 4},       {wiring_help, "<Enter><Enter><Enter><Enter>z", 4},
    };
    for (const sequence_case& c : cases) {
        scripted_run run(keys(c.keys));
        // Must be set before the run, since the frames are read only after the sequence has closed
        // its screens.
        run.backend().keep_frames(true);
        ASSERT_TRUE(run.run(c.sequence)) << c.keys;
        const auto& pictures = c.sequence == configuration_help ? setup_pictures : wiring_pictures;
        std::vector<std::uint64_t> shown;
        // Text frames are passed over, so `shown` has one hash for each picture, in the order
        // shown.
        for (const auto& f : run.backend().frames())
            if (f.graphics)
                shown.push_back(f.surface_hash);
        // An ASSERT, because the loop below uses the position as an index into `pictures`, and a
        // screen too many could run past its end.
        ASSERT_EQ(shown.size(), c.screens) << c.keys;
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], testing::golden_hash(std::string("help_") + pictures[i].name))
                << c.keys << ", screen " << i + 1;
        // Unlike a single drawing function, a sequence closes each screen it opens, including the
        // one that Esc ends.
        EXPECT_EQ(run.backend().graphics_screens_closed(), static_cast<int>(c.screens)) << c.keys;
        EXPECT_FALSE(graphics_screen_open()) << c.keys;
        // The key that ended the last screen is not left for the menu.
        std::size_t left = std::string(c.keys).back() == 'z' ? 1 : 0;
        EXPECT_EQ(run.backend().keys_left(), left) << c.keys;
    }
}

// H in the configuration dialog's two menus shows the pictures; each menu
// reads a fresh key afterwards.
TEST(HelpDiagrams, TheConfigurationDialogShowsThemOnH) {
    // H shows the first picture, a moves to the second and Esc leaves the help; T then answers the
    // first menu. h opens the wiring pictures, a to d pass through all four, S answers the wiring
    // menu and C the enclosure.
    scripted_run run(keys("Ha<Esc>"
                          "T"
                          "habcd"
                          "S"
                          "C"));
    run.backend().keep_frames(true);
    box t{};
    t.s = testing::make_driver("Acme", "W10", 0.5, 30, 2.0);
    ASSERT_TRUE(run.run([&] { box_configuration(t); }));
    std::vector<std::uint64_t> shown;
    for (const auto& f : run.backend().frames())
        if (f.graphics)
            shown.push_back(f.surface_hash);
    // The isobaric picture is absent because Esc ended the first help at its second screen; the
    // wiring help ran to its end.
    const std::vector<std::string> expected = {"standard_setup",   "push_pull_setup",
                                               "parallel_inphase", "parallel_outphase",
                                               "series_inphase",   "series_outphase"};
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], testing::golden_hash("help_" + expected[i])) << expected[i];
    // T, S and C arrive as the answers. Had a help key, such as the Esc, been passed on to a menu,
    // these choices would not come out as they do.
    EXPECT_EQ(t.design_type, box_type::side_by_side);
    EXPECT_EQ(t.wiring, wiring_type::series);
    EXPECT_EQ(t.enclosure, enclosure_type::closed);
    EXPECT_EQ(run.backend().keys_left(), 0u);
}

} // namespace
} // namespace tuneloft
