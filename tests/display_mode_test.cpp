// The display mode and the opening of graphics screens.
#include "graphics/display_mode.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "support/key_notation.hpp"
#include "support/plot_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/build_box.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

// Cuts the padding from a stored frame's row, so that it compares with plain text. A row of blanks
// comes back as an empty string; the test for empty before back() is what ends the loop there.
std::string frame_row(const script_backend::frame& f, int r) {
    std::string text = row_text(f.text, r);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// No mode is set here, so the first pair read is the one in force when a scripted run starts. Two
// toggles must end on that same pair, which shows that nothing but driver and mode 9/2 and 3/1
// take part.
TEST(DisplayMode, TogglesBetweenTheTwoPairs) {
    scripted_run run("");
    EXPECT_EQ(display_mode().driver, 9);
    EXPECT_EQ(display_mode().mode, 2);
    change_graphics_mode();
    EXPECT_EQ(display_mode().driver, 3);
    EXPECT_EQ(display_mode().mode, 1);
    change_graphics_mode();
    EXPECT_EQ(display_mode().driver, 9);
    EXPECT_EQ(display_mode().mode, 2);
}

TEST(DisplayMode, AnyDriverButVgaIsReportedAsEgaAndTogglesToVga) {
    scripted_run run("");
    // The pair 4/0 is neither of the two the toggle moves between. The report and the toggle
    // therefore have to ask whether the driver is 9, not whether it is 3.
    display_mode() = graphics_choice{4, 0};
    print_mode();
    EXPECT_EQ(run.row(1), "(Now in EGA)");
    change_graphics_mode();
    EXPECT_EQ(display_mode().driver, 9);
    EXPECT_EQ(display_mode().mode, 2);
    print_mode();
    EXPECT_EQ(run.row(2), "(Now in VGA)");
}

TEST(DisplayMode, GoGraphicsOpensTheCurrentModeClearedToBlack) {
    scripted_run run("");
    go_graphics();
    ASSERT_NE(shown_graphics_surface(), nullptr);
    EXPECT_EQ(shown_graphics_surface()->height, 480);
    // This pixel gives the later check at the same place something to find: if the second opening
    // kept the old picture, (3, 3) would read 15 instead of 0.
    putpixel(3, 3, 15);
    closegraph();
    change_graphics_mode();
    go_graphics();
    ASSERT_NE(shown_graphics_surface(), nullptr);
    EXPECT_EQ(shown_graphics_surface()->height, 350);
    EXPECT_EQ(pixel_at(*shown_graphics_surface(), 3, 3), 0);
    closegraph();
}

TEST(DisplayMode, AScreenThatCannotBeShownIsReportedAndTheCallerGoesOn) {
    scripted_run run("x");
    run.backend().refuse_graphics("no display");
    textcolor(14);
    window(1, 11, 80, 25);
    cprintf("[G] Get speaker\n\r");
    // The script holds a single key, the x for getch. If go_graphics waited for a key after the
    // refusal it would take that x, getch would find none left, and run would not report a return.
    bool returned = run.run([] {
        go_graphics();
        setcolor(12);
        line(0, 0, 5, 0);
        getch();
        closegraph();
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(run.row(11), "[G] Get speaker");
    EXPECT_EQ(run.row(25), "Graphics cannot be shown: no display. Esc returns.");
    EXPECT_EQ(shown_graphics_surface(), nullptr);
    // The picture was still drawn, for the snapshots.
    EXPECT_EQ(pixel_at(graphics_surface(), 5, 0), 12);
}

// The message is not cut to a narrow window: it stands on the screen's
// bottom rows, wrapped where it is longer than a line, and the caller finds
// its window, cursor and colour as they were.
TEST(DisplayMode, TheRefusalIsShownWholeWhateverTheWindowAndTheWindowIsKept) {
    // Long enough to need both bottom rows. The first part up to "video" is 72 characters; "
    // device:" would make it 80, and the expected text moves that word to row 25, so the last
    // column of row 24 stays free.
    const std::string long_reason =
        "the window cannot be drawn (No available video device: the X server at :0 refused "
        "the connection)";
    struct {
        text_window win;
        std::string reason;
        std::string row24, row25;
    } const cases[] = {
        {{1, 1, 80, 25}, "no display", "", "Graphics cannot be shown: no display. Esc returns."},
        {{41, 11, 80, 25}, "no display", "", "Graphics cannot be shown: no display. Esc returns."},
        {{41, 11, 80, 25},
         long_reason,
         "Graphics cannot be shown: the window cannot be drawn (No available video",
         "device: the X server at :0 refused the connection). Esc returns."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win.left);
        SCOPED_TRACE(c.reason);
        scripted_run run("");
        run.backend().refuse_graphics(c.reason);
        textcolor(14);
        window(c.win.left, c.win.top, c.win.right, c.win.bottom);
        // The position counts from the window's corner. In the window at 41, 11 it is screen
        // column 43 of row 12, which is why the check below looks at row top + 1 and expects left
        // + 1 = 42 blanks before the text.
        gotoxy(3, 2);
        cprintf("[B]");
        // Taken after the text is written, so the cursor to be kept stands behind "[B]" and not at
        // a corner, where a cursor that was merely reset could pass for one that was restored.
        text_info before;
        gettextinfo(&before);
        go_graphics();
        text_info after;
        gettextinfo(&after);
        closegraph();
        EXPECT_EQ(run.row(23), "");
        EXPECT_EQ(run.row(24), c.row24);
        EXPECT_EQ(run.row(25), c.row25);
        // The message is white although the caller's colour is 14; the last check of the loop then
        // shows that 14 is back in force.
        EXPECT_EQ(cell_at(console_screen(), 1, 25).fg, 15);
        EXPECT_EQ(run.row(c.win.top + 1),
                  std::string(static_cast<std::size_t>(c.win.left + 1), ' ') + "[B]");
        EXPECT_EQ((text_window{after.winleft, after.wintop, after.winright, after.winbottom}),
                  c.win);
        EXPECT_EQ(after.curx, before.curx);
        EXPECT_EQ(after.cury, before.cury);
        EXPECT_EQ(after.textcolor, 14);
    }
}

// The workbench opens its plots from the pane of its command menu (rows 11
// to 25): the message takes the bottom row without moving the menu, and the
// workbench goes on.
TEST(DisplayMode, APlotRefusedInTheWorkbenchKeepsItsMenuAndReturns) {
    // The keys must also bring the workbench to its end, since the run is required to return; a
    // script that stopped inside a screen would fail there before any frame is compared.
    scripted_run run(keys("L<Esc><Esc>y"));
    run.backend().refuse_graphics("no display");
    run.backend().keep_frames(true);
    workspace() = testing::one_design();
    ASSERT_TRUE(run.run(run_workbench));
    const auto& frames = run.backend().frames();
    ASSERT_GE(frames.size(), 2u);
    const script_backend::frame& menu = frames[0];
    const script_backend::frame& plot = frames[1];
    EXPECT_EQ(frame_row(plot, 25), "Graphics cannot be shown: no display. Esc returns.");
    // Row 25 is left out because it is the one the message may overwrite. Comparing whole frames
    // row by row catches a scroll, which would shift every menu line by one.
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(frame_row(plot, r), frame_row(menu, r)) << "row " << r;
}

} // namespace
} // namespace tuneloft
