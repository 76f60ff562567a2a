// The record of the texts of the open graphics screen, which the terminal
// writes as characters where it shows no pixels.
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tuneloft {
namespace {

void open_screen() {
    int driver = vga_driver, mode = vga_high_mode;
    initgraph(&driver, &mode, "");
}

TEST(GraphicsTexts, EachTextIsKeptWithItsPlaceAndColourUntilTheNextInitgraph) {
    testing::reset_system_state();
    open_screen();
    setcolor(11);
    outtextxy(0, 10, "10 hz");
    setcolor(12);
    outtextxy(500, 10, "Esc to quit");
    outtextxy(100, 100, "");
    outtextxy(100, 110, nullptr);
    EXPECT_EQ(graphics_texts(),
              (std::vector<graphics_text>{{0, 10, "10 hz", 11}, {500, 10, "Esc to quit", 12}}));
    closegraph();
    open_screen();
    EXPECT_TRUE(graphics_texts().empty());
}

TEST(GraphicsTexts, ATextDrawnAgainMovesToTheEndAndTheRecordStaysBounded) {
    testing::reset_system_state();
    open_screen();
    setcolor(11);
    outtextxy(0, 10, "a");
    outtextxy(0, 20, "b");
    outtextxy(0, 10, "a");
    ASSERT_EQ(graphics_texts().size(), 2u);
    EXPECT_EQ(graphics_texts().back().text, "a");
    // The same text in another colour is drawn over the first: both stay.
    setcolor(14);
    outtextxy(0, 10, "a");
    EXPECT_EQ(graphics_texts().size(), 3u);

    // A screen that writes new texts without end keeps the latest.
    for (int i = 0; i < 5000; ++i)
        outtextxy(i, 0, std::to_string(i).c_str());
    EXPECT_LE(graphics_texts().size(), 1024u);
    EXPECT_EQ(graphics_texts().back().text, "4999");
}

} // namespace
} // namespace tuneloft
