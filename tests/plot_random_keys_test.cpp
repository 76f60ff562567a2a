// The plot screens and help pictures under random keys and any workspace
// contents: every stored value, count and current slot, text fields without
// their null. Nothing may crash or read out of bounds (the sanitizer build
// checks), and each screen ends cleanly.
#include "graphics/help_diagrams.hpp"
#include "graphics/plot_screens.hpp"
#include "platform/surface/graphics_state.hpp"
#include "support/scripted_run.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tuneloft {
namespace {

void fill_randomly(std::mt19937& rng, design_workspace& w) {
    std::uniform_int_distribution<int> byte(0, 255);
    for (box& b : w.t) {
        auto* raw = reinterpret_cast<unsigned char*>(&b);
        for (std::size_t i = 0; i < sizeof b; ++i)
            raw[i] = static_cast<unsigned char>(byte(rng));
    }
    std::uniform_int_distribution<int> slot(-3, 7);
    w.count = static_cast<std::int16_t>(slot(rng));
    w.v = static_cast<std::int16_t>(slot(rng));
}

std::string random_keys(std::mt19937& rng) {
    static const std::string favoured = "12345 0\r\x1b";
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, favoured.size() - 1);
    std::string out;
    for (int i = 0; i < 40; ++i)
        out.push_back(any(rng) < 200 ? favoured[pick(rng)] : static_cast<char>(any(rng)));
    return out;
}

TEST(RandomKeys, ThePlotsAndHelpPicturesSurviveAnyWorkspaceAndKeys) {
    std::mt19937 rng(515);
    void (*const screens[])() = {response_curve, spl_curve, watts_vs_spl, configuration_help,
                                 wiring_help};
    for (int round = 0; round < 100; ++round)
        for (auto screen_function : screens) {
            testing::scripted_run run(random_keys(rng));
            fill_randomly(rng, workspace());
            design_workspace before = workspace();
            bool returned = run.run(screen_function);
            EXPECT_TRUE(returned || run.backend().keys_left() == 0) << round;
            if (returned) {
                EXPECT_FALSE(graphics_screen_open()) << round;
            }
            EXPECT_EQ(std::memcmp(&before, &workspace(), sizeof before), 0) << round;
        }
}

} // namespace
} // namespace tuneloft
