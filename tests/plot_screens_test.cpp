// The three plot screens: what they draw from the workspace, in which order
// and colours, and how they answer keys.
#include "graphics/display_mode.hpp"
#include "graphics/plot_frame.hpp"
#include "graphics/plot_screens.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/png_file.hpp"
#include "platform/surface/surface.hpp"
#include "support/golden_image.hpp"
#include "support/key_notation.hpp"
#include "support/plot_designs.hpp"
#include "support/scripted_run.hpp"
#include "support/surface_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tuneloft {
namespace {

using testing::is_black;
using testing::keys;
using testing::screen;
using testing::scripted_run;
using testing::shows_text;

// Every surface shown at a key read, in order.
std::vector<std::uint64_t> graphics_frames(scripted_run& run) {
    std::vector<std::uint64_t> hashes;
    // Frames taken while the text console was showing have no picture to compare and are left out.
    for (const auto& f : run.backend().frames())
        if (f.graphics)
            hashes.push_back(f.surface_hash);
    return hashes;
}

curve& response_of(box& b) {
    return b.response;
}

TEST(PlotScreens, GoldenPicturesOfEveryScreenInBothModes) {
    struct {
        const char* name;
        void (*screen_function)();
    } const screens[] = {{"response", response_curve}, {"spl", spl_curve}, {"watts", watts_vs_spl}};
    for (bool ega : {false, true})
        for (int designs : {1, 4})
            for (const auto& s : screens) {
                // Esc is the only key, so the picture is what the screen showed on opening. It can
                // still be examined after the function has returned and closed the graphics
                // screen.
                scripted_run run(keys("<Esc>"));
                // Each new run begins in VGA, so this one toggle always leads to EGA.
                if (ega)
                    change_graphics_mode();
                workspace() = designs == 1 ? testing::one_design() : testing::four_designs();
                ASSERT_TRUE(run.run(s.screen_function));
                // This gives names such as response_1_design_vga and watts_4_designs_ega, one
                // golden picture for each combination of plot, number of designs and mode.
                std::string name = std::string(s.name) + "_" + std::to_string(designs) +
                                   (designs == 1 ? "_design_" : "_designs_") +
                                   (ega ? "ega" : "vga");
                EXPECT_TRUE(testing::matches_golden(name, screen()));
                EXPECT_EQ(screen().height, ega ? 350 : 480);
            }
}

// Designs of known values, computed by the design engine: their dots stand
// at the rows those values give, on the 10, 100 and 200 Hz columns.
TEST(PlotScreens, KnownDesignsLandOnTheirRows) {
    box closed = testing::one_design().t[0]; // -25.1 dB at 10 Hz
    box ported = testing::four_designs().t[1];
    {
        scripted_run run(keys("<Esc>"));
        // The two numbers are the count and the current slot. The closed design in slot 0 is drawn
        // in colour 10 and the ported one in slot 1 in colour 15.
        workspace() = design_workspace{{closed, ported}, 2, 1};
        ASSERT_TRUE(run.run(response_curve));
        // -25.1 dB is stored as -251, and 150 + 251 = 401, a row that exists in VGA but lies well
        // below the frame's last line at 270.
        EXPECT_EQ(pixel_at(screen(), 10, 401), 10) << "closed, 10 Hz, below the frame";
        // Between 41 and 42 Hz the response passes -3 dB, whose grid line is row 180; the two dots
        // stand on either side of it, at 182 and 178.
        EXPECT_EQ(pixel_at(screen(), frequency_x(41), 182), 15) << "ported, 41 Hz, -3.2 dB";
        EXPECT_EQ(pixel_at(screen(), frequency_x(42), 178), 15) << "ported, 42 Hz, -2.8 dB";
        EXPECT_EQ(pixel_at(screen(), 400, 151), 15) << "ported, 200 Hz, -0.1 dB";
    }
    {
        scripted_run run(keys("<Esc>"));
        // The ported design is now alone in slot 0, so its colour is 10 and no longer 15: the
        // colour belongs to the slot, not to the design.
        workspace() = design_workspace{{ported}, 1, 0};
        ASSERT_TRUE(run.run(spl_curve));
        // 108.0 dB is 7 dB below the middle line at 115, so the dot is 70 rows under row 150.
        EXPECT_EQ(pixel_at(screen(), 310, 220), 10) << "108.0 dB at 100 Hz";
    }
    {
        scripted_run run("x");
        workspace() = design_workspace{{ported}, 1, 0};
        ASSERT_TRUE(run.run(watts_vs_spl));
        // The power plot draws two curves for one design, the SPL in colour 11 and the watts in
        // 15, each against its own scale.
        EXPECT_EQ(pixel_at(screen(), 310, 220), 11) << "108.0 dB at 100 Hz";
        EXPECT_EQ(pixel_at(screen(), 10, 271), 15) << "28 W at 10 Hz";
        EXPECT_EQ(pixel_at(screen(), 100, 242), 15) << "86 W at 20 Hz";
    }
}

TEST(PlotScreens, OneDesignShowsOnlyItsCurveInLightGreenAndItsLegendLine) {
    for (auto screen_function : {response_curve, spl_curve}) {
        scripted_run run(keys("<Esc>"));
        workspace() = testing::one_design();
        ASSERT_TRUE(run.run(screen_function));
        int green = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int c = pixel_at(screen(), x, y);
                // Besides black, only the frame's 9, the curve's 10, the labels' 11 and the hint's
                // 12 may occur. A dot in 13, 14 or 15 would come from a slot that holds no design.
                EXPECT_TRUE(c == 0 || c == 9 || c == 10 || c == 11 || c == 12) << x << ", " << y;
                green += c == 10;
            }
        EXPECT_GT(green, 100);
        EXPECT_TRUE(shows_text(screen(), 200, 300, "1 -->", 10));
        EXPECT_TRUE(shows_text(screen(), 256, 300, "Single", 10));
        EXPECT_TRUE(shows_text(screen(), 337, 300, "Closed", 10));
        // The curve's low end may reach down here; the legend columns stay
        // empty.
        EXPECT_TRUE(is_black(screen(), 200, 310, 639, 339));
        // The hint stands at y 340, just below the room for four legend lines, which start at 300,
        // 310, 320 and 330.
        EXPECT_TRUE(shows_text(screen(), 200, 340, "1, 2, 3, or 4 to redraw plot", 12));
    }
}

TEST(PlotScreens, LevelLabelsStandBesideTheGridLines) {
    // The grid lines are 30 rows apart, and a step is 3 dB on the first two scales and 60 W on the
    // third. Each label starts three rows above its line, so the eight-pixel text is about centred
    // on it.
    const char* const response[] = {"+ 12 db", "+ 9  db", "+ 6  db", "+ 3  db", "  0  db",
                                    "- 3  db", "- 6  db", "- 9  db", "- 12 db"};
    const char* const spl[] = {"127 db", "124 db", "121 db", "118 db", "115 db",
                               "112 db", "109 db", "106 db", "103 db"};
    const char* const watts[] = {"510 watts", "450 watts", "390 watts", "330 watts", "270 watts",
                                 "210 watts", "150 watts", "90  watts", "30  watts"};
    {
        scripted_run run(keys("<Esc>"));
        workspace() = testing::one_design();
        ASSERT_TRUE(run.run(response_curve));
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(shows_text(screen(), 413, 27 + 30 * i, response[i], 11));
    }
    {
        scripted_run run(keys("<Esc>"));
        workspace() = testing::one_design();
        ASSERT_TRUE(run.run(spl_curve));
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(shows_text(screen(), 413, 27 + 30 * i, spl[i], 11));
    }
    {
        scripted_run run("x");
        workspace() = testing::one_design();
        ASSERT_TRUE(run.run(watts_vs_spl));
        for (int i = 0; i < 9; ++i) {
            // The power plot has both scales side by side, in the colours of the curves they
            // belong to.
            EXPECT_TRUE(shows_text(screen(), 413, 27 + 30 * i, spl[i], 11));
            EXPECT_TRUE(shows_text(screen(), 500, 27 + 30 * i, watts[i], 15));
        }
        // The hint would take 28 characters of 8 pixels, columns 200 to 423, so this area covers
        // it fully.
        EXPECT_TRUE(is_black(screen(), 200, 340, 439, 347)) << "no redraw hint on the power plot";
    }
}

// Four designs whose curves all meet at 100 Hz (0 dB), and all but design 1
// at 200 Hz (+3 dB); each also has one dot of its own.
design_workspace crossing_designs(int count) {
    design_workspace w = testing::four_designs();
    // The count may be lower than four while the slots above it stay filled, as after a deletion.
    // A plot that went by the contents of a slot instead of the count would then show up.
    w.count = static_cast<std::int16_t>(count);
    for (int s = 0; s < 4; ++s) {
        curve& r = response_of(w.t[s]);
        // The slots get levels of -10, -11, -12 and -13 dB, so their dots at 10 Hz lie on rows
        // 250, 260, 270 and 280 and each colour can be seen alone.
        for (int i = 0; i < curve_points; ++i)
            r[i] = static_cast<std::int16_t>(-100 - 10 * s);
        r[90] = 0;
        // Design 1 stays away at 200 Hz, on row 210, so that the order of the other three can be
        // seen there too.
        r[190] = s == 0 ? -60 : 30;
    }
    return w;
}

TEST(PlotScreens, FourDesignsAreDrawnFromTheLastSlotSoDesignOneLiesOnTop) {
    scripted_run run(keys("<Esc>"));
    workspace() = crossing_designs(4);
    ASSERT_TRUE(run.run(response_curve));
    // The colours are indexed by slot, and the legend line and the curve of a slot share one.
    const int colours[] = {10, 15, 13, 14};
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(shows_text(screen(), 200, 300 + 10 * s,
                               std::string(1, static_cast<char>('1' + s)) + " -->", colours[s]));
        EXPECT_EQ(pixel_at(screen(), 10, 250 + 10 * s), colours[s]) << "slot " << s;
    }
    // Drawing runs from slot 3 down to slot 0, and the last dot on a pixel stays. Where the four
    // curves meet, design 1 wins; at 200 Hz, where it is absent, design 2 does.
    EXPECT_EQ(pixel_at(screen(), 310, 150), 10);
    EXPECT_EQ(pixel_at(screen(), 400, 120), 15);
}

TEST(PlotScreens, ADigitBringsThatDesignToTheTopAndAnEmptySlotDrawsNothing) {
    // Three designs; slot 3 still holds a design that was deleted.
    scripted_run run(keys("22<Up>4x3<Esc>"));
    // The frames have to be kept from the start, since the test compares the picture at one key
    // read with the next and not only the last one.
    run.backend().keep_frames(true);
    workspace() = crossing_designs(3);
    ASSERT_TRUE(run.run(response_curve));
    std::vector<std::uint64_t> frames = graphics_frames(run);
    // Seven keys make seven reads, with Up counting as one. Frame 0 is the opening picture and
    // frame n the one after n keys; the comparisons below index the list, so a wrong size stops
    // the test here.
    ASSERT_EQ(frames.size(), 7u);
    // At first design 1 is on top at 100 Hz, so redrawing design 2 turns that pixel from 10 to 15.
    EXPECT_NE(frames[1], frames[0]) << "2 redraws design 2";
    // In turn these follow a second 2, Up, the digit 4 of a slot beyond the count, and x.
    // Redrawing the curve that is already on top gives the same picture.
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(frames[i], frames[1]) << "key " << i << " changes nothing";
    EXPECT_NE(frames[6], frames[5]) << "3 redraws design 3";
    // Design 3 is on top at 100 Hz and design 4's dots never appeared.
    EXPECT_EQ(pixel_at(screen(), 310, 150), 13);
    EXPECT_EQ(pixel_at(screen(), 400, 120), 13);
    // Row 280 is where the leftover design in slot 3 would have its 10 Hz dot, at 150 + 130.
    EXPECT_EQ(pixel_at(screen(), 10, 280), 0);
    // The legend is not redrawn: the lines stay in their colours.
    EXPECT_TRUE(shows_text(screen(), 200, 300, "1 -->", 10));
    // Row 330 is the legend line of slot 3, which must stay empty as well, although the slot still
    // holds a design.
    EXPECT_TRUE(is_black(screen(), 0, 330, 639, 337));
}

TEST(PlotScreens, ComparisonPlotsLeaveOnEscOnlyAndThePowerPlotOnAnyKey) {
    for (auto screen_function : {response_curve, spl_curve}) {
        // Alt-] arrives as 0 and the scan code 27: not Esc.
        scripted_run run(keys("xq<Enter><BS><Up><NUL><x1b>5 "));
        workspace() = testing::four_designs();
        // None of these keys leaves the screen, so the run ends only because the script is used
        // up.
        EXPECT_FALSE(run.run(screen_function)) << "still waiting when the keys ran out";
        run.backend().add_keys(keys("<Esc>z"));
        // The screen is started afresh with the new keys and returns on Esc, leaving the z unread.
        EXPECT_TRUE(run.run(screen_function));
        EXPECT_EQ(run.backend().keys_left(), 1u);
        EXPECT_FALSE(graphics_screen_open());
    }
    for (const char* key : {"x", "<Enter>", "<Esc>", "<Up>", "<F1>"}) {
        // The z behind the key must remain, which shows that one whole key is taken: for Up and F1
        // both the zero and the scan code.
        scripted_run run(keys(std::string(key) + "z"));
        workspace() = testing::four_designs();
        EXPECT_TRUE(run.run(watts_vs_spl)) << key;
        EXPECT_EQ(run.backend().keys_left(), 1u) << key;
        EXPECT_FALSE(graphics_screen_open()) << key;
        // The graphics screen is closed exactly once, however the key is delivered.
        EXPECT_EQ(run.backend().graphics_screens_closed(), 1) << key;
    }
}

TEST(PlotScreens, ThePowerPlotShowsTheCurrentDesignOnly) {
    scripted_run run("x");
    design_workspace w = testing::four_designs(); // current: slot 2
    // Only this slot gets flat curves; the other three keep their own values, so a dot from one of
    // them would stand out.
    box& current = w.t[2];
    for (int i = 0; i < curve_points; ++i) {
        // These levels fall on grid rows, 150 for the SPL and 285 - 450 / 2 = 60 for the power, so
        // the curves have to cover the frame's colour.
        current.maxresponse[i] = 1150; // row 150
        current.maxpower[i] = 450;     // row 60
    }
    workspace() = w;
    ASSERT_TRUE(run.run(watts_vs_spl));
    for (int x : {10, 100, 310, 400}) {
        EXPECT_EQ(pixel_at(screen(), x, 150), 11) << x;
        EXPECT_EQ(pixel_at(screen(), x, 60), 15) << x;
    }
    // The legend line keeps the place of its slot, y 320 for slot 2, instead of moving up to the
    // first line; the rows above and below it stay black.
    EXPECT_TRUE(shows_text(screen(), 200, 320, "3 -->", 15));
    EXPECT_TRUE(shows_text(screen(), 256, 320, "Isobaric", 15));
    EXPECT_TRUE(is_black(screen(), 0, 300, 639, 319));
    EXPECT_TRUE(is_black(screen(), 0, 328, 639, 479));
    // No other design's dots: between the grid lines only the two curves.
    for (int x = 411; x < 640; ++x)
        EXPECT_EQ(pixel_at(screen(), x, 200), 0);
    // The rows of the grid lines and of the two curves are skipped. On the remaining ones just
    // black and the colour 9 of the vertical lines may appear.
    for (int y = 31; y < 270; ++y)
        if (y % 30 != 0 && y != 60 && y != 150)
            for (int x = 11; x < 400; ++x) {
                int c = pixel_at(screen(), x, y);
                ASSERT_TRUE(c == 0 || c == 9) << x << ", " << y << ": " << c;
            }
}

TEST(PlotScreens, AnEmptyWorkspaceShowsTheFrameAlone) {
    for (auto screen_function : {response_curve, spl_curve, watts_vs_spl}) {
        scripted_run run(keys("1234<Esc>"));
        design_workspace w = testing::four_designs();
        // The designs stay in their slots and only the count and the current slot say that there
        // are none. Neither the opening picture nor the digits 1 to 4 may draw them.
        w.count = 0;
        w.v = -1;
        workspace() = w;
        run.run(screen_function);
        // The area stops at row 337 because the comparison plots show their hint at 340 even
        // without designs.
        EXPECT_TRUE(is_black(screen(), 0, 300, 639, 337));
        for (int y = 31; y < 270; ++y)
            for (int x = 11; x < 400; ++x)
                ASSERT_TRUE(pixel_at(screen(), x, y) == 0 || pixel_at(screen(), x, y) == 9);
    }
}

TEST(PlotScreens, ThePlotsChangeNothingInTheDesigns) {
    for (auto screen_function : {response_curve, spl_curve, watts_vs_spl}) {
        scripted_run run(keys("1234<Esc>"));
        workspace() = testing::four_designs();
        design_workspace before = workspace();
        run.run(screen_function);
        // The comparison takes in the whole workspace, so a changed count or current slot would be
        // found along with any altered curve.
        EXPECT_EQ(std::memcmp(&before, &workspace(), sizeof before), 0);
    }
}

TEST(PlotScreens, EveryKeyWaitKeepsASnapshot) {
    namespace fs = std::filesystem;
    // The process number keeps test programs that run at the same time out of each other's
    // directory.
    fs::path dir =
        fs::temp_directory_path() / ("tuneloft-plot-snapshots-" + std::to_string(getpid()));
    // Pictures left from an earlier process with the same number would spoil the check that there
    // is no fourth file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("TUNELOFT_SNAPSHOT_DIR", dir.c_str(), 1);
    {
        // The first run waits for a key twice, before 2 and before Esc, and the second run once.
        // The numbering goes on across runs, so the files are 0001 to 0003.
        scripted_run run(keys("2<Esc>"));
        change_graphics_mode();
        workspace() = crossing_designs(4);
        ASSERT_TRUE(run.run(response_curve));
    }
    {
        scripted_run run("x");
        workspace() = testing::four_designs();
        ASSERT_TRUE(run.run(watts_vs_spl));
    }
    // The variable belongs to the whole process; left set, it would make the tests that follow
    // write snapshots too.
    unsetenv("TUNELOFT_SNAPSHOT_DIR");
    auto first = std::make_unique<surface>();
    auto second = std::make_unique<surface>();
    auto third = std::make_unique<surface>();
    ASSERT_TRUE(read_png_file((dir / "0001.png").string(), *first));
    ASSERT_TRUE(read_png_file((dir / "0002.png").string(), *second));
    ASSERT_TRUE(read_png_file((dir / "0003.png").string(), *third));
    EXPECT_FALSE(fs::exists(dir / "0004.png"));
    // The first run was switched to EGA, so its pictures have 350 rows, and the third has the 480
    // of VGA.
    EXPECT_EQ(first->height, 350);
    EXPECT_EQ(pixel_at(*first, 310, 150), 10);
    EXPECT_EQ(pixel_at(*second, 310, 150), 15) << "the snapshot after 2 shows design 2 on top";
    EXPECT_EQ(third->height, 480);
    // Leaving the power plot draws nothing more, so its only snapshot equals the picture that
    // remains.
    EXPECT_EQ(surface_hash(*third), surface_hash(screen()));
    fs::remove_all(dir);
}

} // namespace
} // namespace tuneloft
