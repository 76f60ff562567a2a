// Composing the window's picture, which happens at every screen shown and
// at every redraw: a text screen and a graphics screen, at the first window
// size of an ordinary desktop (640x480) and of a large one (1280x960).
#include "platform/console/text_screen.hpp"
#include "platform/surface/surface.hpp"
#include "platform/window/window_frame.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tuneloft;

void compose_text_screen(benchmark::State& state) {
    auto screen = std::make_unique<text_screen>();
    set_background_colour(*screen, 1);
    set_text_colour(*screen, 14);
    clear_window(*screen);
    for (int row = 0; row < screen_rows - 1; ++row)
        put_text(*screen,
                 "The cut off frequency is 40.0 hz at a slope of - 12.0 decibels/octave.\n\r");
    int scale = static_cast<int>(state.range(0));
    std::vector<std::uint32_t> pixels;
    for (auto _ : state) {
        compose_frame(*screen, nullptr, 640 * scale, 480 * scale, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(std::to_string(640 * scale) + "x" + std::to_string(480 * scale));
}
BENCHMARK(compose_text_screen)->Arg(1)->Arg(2);

void compose_graphics_screen(benchmark::State& state) {
    auto graphics = std::make_unique<surface>();
    reset_surface(*graphics, static_cast<int>(state.range(1)));
    for (int x = 0; x < 640; x += 16)
        draw_line(*graphics, x, 0, 639 - x, 349, 9);
    int scale = static_cast<int>(state.range(0));
    text_screen unused;
    std::vector<std::uint32_t> pixels;
    for (auto _ : state) {
        compose_frame(unused, graphics.get(), 640 * scale, 480 * scale, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(std::to_string(640 * scale) + "x" + std::to_string(480 * scale) + " from 640x" +
                   std::to_string(state.range(1)));
}
BENCHMARK(compose_graphics_screen)->Args({1, 480})->Args({1, 350})->Args({2, 480});

} // namespace
