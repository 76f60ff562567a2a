// Turning a graphics screen into terminal output: braille symbols with the
// texts as characters, and kitty and sixel pictures through libchafa. The
// screen is the plot-like sample of the tests, four designs on VGA.
#include "graphics/plot_frame.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/terminal/braille_renderer.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/terminal_backend.hpp"
#include "support/sample_plot.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tuneloft;

const surface& sample_screen(bool ega) {
    int driver = ega ? ega_driver : vga_driver;
    int mode = ega ? ega_high_mode : vga_high_mode;
    initgraph(&driver, &mode, "");
    testing::draw_sample_plot(4);
    return graphics_surface();
}

void braille_picture(benchmark::State& state) {
    const surface& s = sample_screen(state.range(0) != 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        symbol_picture p = render_symbols(s, graphics_texts(), 80, 25, dot_style::braille);
        benchmark::DoNotOptimize(p.cells.data());
        bytes = symbol_picture_text(p).size();
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(braille_picture)->ArgName("ega")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A terminal with room for the picture pixel for pixel: 110x40 cells of 6x13.
void pixel_picture_of(benchmark::State& state, picture_way way) {
    if (!pixel_pictures_built_in()) {
        state.SkipWithError("built without libchafa");
        return;
    }
    const surface& s = sample_screen(state.range(0) != 0);
    terminal_size t{110, 40, 660, 520};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string picture = pixel_picture(s, way, t);
        bytes = picture.size();
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
void kitty_picture(benchmark::State& state) {
    pixel_picture_of(state, picture_way::kitty);
}
void sixel_picture(benchmark::State& state) {
    pixel_picture_of(state, picture_way::sixel);
}
BENCHMARK(kitty_picture)->ArgName("ega")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sixel_picture)->ArgName("ega")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the terminal backend writes for the braille plot on an 80x25 xterm:
// the first screen, the redraw after a digit key brought one curve to the
// top, and the time of a redraw of an unchanged screen (the picture made
// again, nothing written).
void terminal_braille_bytes(benchmark::State& state) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    setenv("TUNELOFT_GRAPHICS", "symbols", 1);
    std::FILE* out = std::tmpfile();
    int keys[2];
    if (out == nullptr || pipe(keys) != 0) {
        state.SkipWithError("no files");
        return;
    }
    std::FILE* in = fdopen(keys[0], "r");
    std::string error;
    std::unique_ptr<terminal_backend> terminal =
        terminal_backend::open_on(out, in, "xterm-256color", error);
    auto written = [out] {
        std::fflush(out);
        struct stat info {};
        fstat(fileno(out), &info);
        return static_cast<std::size_t>(info.st_size);
    };
    const surface& s = sample_screen(false);
    text_screen text;
    terminal->show(text, &s);
    std::size_t first = written();
    // "4": the fourth design's curve (yellow) drawn again over the others.
    for (int i = 0; i <= 190; ++i)
        putpixel(frequency_x(10 + i), 150 - 20 * 3, 14);
    terminal->show(text, &s);
    std::size_t digit = written() - first;
    std::size_t unchanged = 0;
    for (auto _ : state) {
        std::size_t before = written();
        terminal->show(text, &s);
        unchanged += written() - before;
    }
    terminal->restore();
    std::fclose(out);
    std::fclose(in);
    close(keys[1]);
    unsetenv("TUNELOFT_GRAPHICS");
    state.counters["first_screen_bytes"] = static_cast<double>(first);
    state.counters["digit_redraw_bytes"] = static_cast<double>(digit);
    state.counters["unchanged_bytes"] =
        static_cast<double>(unchanged) / static_cast<double>(state.iterations());
}
BENCHMARK(terminal_braille_bytes)->Unit(benchmark::kMicrosecond);

} // namespace
