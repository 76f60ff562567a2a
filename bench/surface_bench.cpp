// The graphics surface's fingerprint, by which the script backend prints and
// the terminal backend keys every graphics screen, against the byte-at-a-time
// FNV-1a it replaced; and the text form of a screen that a scripted run
// prints at every key.
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "platform/script/screen_dump.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"
#include "support/sample_plot.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace tuneloft;

// The fingerprint as it was: FNV-1a over the height's two bytes and then
// every visible pixel, one byte at a time.
std::uint64_t byte_at_a_time_fnv(const surface& s) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ULL;
    };
    mix(static_cast<std::uint8_t>(s.height >> 8));
    mix(static_cast<std::uint8_t>(s.height & 0xFF));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            mix(s.pixels[y][x]);
    return h;
}

// The tests' plot-like screen: frame, labels, four curves and the legend.
const surface& plot_like_screen(bool ega) {
    int driver = ega ? ega_driver : vga_driver;
    int mode = ega ? ega_high_mode : vga_high_mode;
    initgraph(&driver, &mode, "");
    testing::draw_sample_plot(4);
    return graphics_surface();
}

void fingerprint_byte_at_a_time_fnv(benchmark::State& state) {
    const surface& s = plot_like_screen(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(byte_at_a_time_fnv(s));
    state.SetBytesProcessed(state.iterations() * s.height * s.width);
}
BENCHMARK(fingerprint_byte_at_a_time_fnv)
    ->ArgName("ega")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void fingerprint_surface_hash(benchmark::State& state) {
    const surface& s = plot_like_screen(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(surface_hash(s));
    state.SetBytesProcessed(state.iterations() * s.height * s.width);
}
BENCHMARK(fingerprint_surface_hash)->ArgName("ega")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The workbench under a plot as a scripted run prints it at a digit key:
// the 25 rows and their colour runs, with the fingerprint line or without.
void dump_of_a_workbench_screen(benchmark::State& state) {
    const surface& s = plot_like_screen(false);
    reset_console();
    textbackground(1);
    clrscr();
    for (int row = 1; row <= 25; ++row) {
        gotoxy(1, row);
        textcolor(row % 2 == 0 ? 14 : 15);
        cprintf("[%c] a menu line of the workbench        [%c] and its second column", 'A' + row,
                'a' + row);
    }
    const surface* graphics = state.range(0) != 0 ? &s : nullptr;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = dump_screen(console_screen(), graphics);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(dump_of_a_workbench_screen)
    ->ArgName("graphics")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace
