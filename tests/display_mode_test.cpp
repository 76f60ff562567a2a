// The display mode and the opening of graphics screens.
#include "graphics/display_mode.hpp"
#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/graphics_state.hpp"
#include "platform/surface.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using testing::scripted_run;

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

} // namespace
} // namespace tuneloft
