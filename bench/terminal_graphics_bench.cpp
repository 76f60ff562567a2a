// Turning screens into terminal output: braille symbols with the texts as
// characters, kitty and sixel pictures, and what the terminal backend costs
// for a redraw and for a key. The graphics screen is the plot-like sample of
// the tests, four designs on VGA.
#include "graphics/display_mode.hpp"
#include "graphics/plot_frame.hpp"
#include "platform/backend.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/surface/graphics.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/terminal/braille_renderer.hpp"
#include "platform/terminal/chafa_presenter.hpp"
#include "platform/terminal/terminal_backend.hpp"
#include "support/sample_plot.hpp"
#include "workbench/main_menu.hpp"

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

// The terminal backend on an 80x25 xterm, writing to a file (ncurses writes
// to its descriptor, so the file's size counts the bytes), keys from a pipe;
// graphics as braille symbols.
struct file_terminal {
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    int keys[2] = {-1, -1};
    std::unique_ptr<terminal_backend> terminal;

    file_terminal() {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        setenv("TUNELOFT_GRAPHICS", "symbols", 1);
        out = std::tmpfile();
        if (out == nullptr || pipe(keys) != 0)
            return;
        in = fdopen(keys[0], "r");
        std::string error;
        terminal = terminal_backend::open_on(out, in, "xterm-256color", error);
    }
    ~file_terminal() {
        if (terminal)
            terminal->restore();
        if (out != nullptr)
            std::fclose(out);
        if (in != nullptr)
            std::fclose(in);
        end_keys();
        unsetenv("TUNELOFT_GRAPHICS");
    }
    std::size_t written() {
        std::fflush(out);
        struct stat info {};
        fstat(fileno(out), &info);
        return static_cast<std::size_t>(info.st_size);
    }
    void type(const std::string& typed) {
        if (write(keys[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            std::abort();
    }
    // The keys end: the next read after them ends the input.
    void end_keys() {
        if (keys[1] >= 0)
            close(keys[1]);
        keys[1] = -1;
    }
};

// What the terminal backend writes for the braille plot: the first screen,
// the redraw after a digit key brought one curve to the top, and the time of
// a redraw of an unchanged screen (nothing written).
void terminal_braille_bytes(benchmark::State& state) {
    file_terminal t;
    if (!t.terminal) {
        state.SkipWithError("no terminal backend");
        return;
    }
    const surface& s = sample_screen(false);
    text_screen text;
    t.terminal->show(text, &s);
    std::size_t first = t.written();
    // "4": the fourth design's curve (yellow) drawn again over the others.
    for (int i = 0; i <= 190; ++i)
        putpixel(frequency_x(10 + i), 150 - 20 * 3, 14);
    t.terminal->show(text, &s);
    std::size_t digit = t.written() - first;
    std::size_t before = t.written();
    for (auto _ : state)
        t.terminal->show(text, &s);
    std::size_t unchanged = t.written() - before;
    state.counters["first_screen_bytes"] = static_cast<double>(first);
    state.counters["digit_redraw_bytes"] = static_cast<double>(digit);
    state.counters["unchanged_bytes"] =
        static_cast<double>(unchanged) / static_cast<double>(state.iterations());
}
BENCHMARK(terminal_braille_bytes)->Unit(benchmark::kMicrosecond);

// A screen of 25 rows of text in two colours; in the second variant its
// first `changed_rows` rows say something else.
text_screen full_text_screen(int changed_rows, int variant) {
    reset_console();
    textbackground(1);
    clrscr();
    for (int row = 1; row <= screen_rows; ++row) {
        gotoxy(1, row);
        textcolor(row % 2 == 0 ? 14 : 15);
        bool other = variant == 1 && row <= changed_rows;
        cprintf("%2d %-60s%16s", row,
                other ? "Another line of text, in the other variant"
                      : "A line of text of the first variant",
                other ? "[changed]" : "[first]");
    }
    return console_screen();
}

// One redraw of a text screen of which 0, 1 or all 25 rows changed since the
// last: the cost follows the rows changed.
void terminal_text_redraw(benchmark::State& state) {
    auto changed_rows = static_cast<int>(state.range(0));
    file_terminal t;
    if (!t.terminal) {
        state.SkipWithError("no terminal backend");
        return;
    }
    text_screen screens[2] = {full_text_screen(changed_rows, 0), full_text_screen(changed_rows, 1)};
    t.terminal->show(screens[0], nullptr);
    std::size_t before = t.written();
    int shown = 0;
    for (auto _ : state) {
        if (changed_rows > 0)
            shown = 1 - shown;
        t.terminal->show(screens[shown], nullptr);
    }
    state.counters["bytes_per_redraw"] =
        static_cast<double>(t.written() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(terminal_text_redraw)
    ->ArgName("rows_changed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(25)
    ->Unit(benchmark::kMicrosecond);

constexpr int keys_typed = 1000;

// The whole program's main menu in the terminal backend: every key it
// ignores redraws the menu, unchanged.
void terminal_main_menu_keys(benchmark::State& state) {
    char name[] = "tuneloft";
    char* argv[] = {name, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        reset_console();
        display_mode() = graphics_choice{};
        auto t = std::make_unique<file_terminal>();
        if (!t->terminal) {
            state.SkipWithError("no terminal backend");
            break;
        }
        t->type(std::string(keys_typed, 'x'));
        t->end_keys();
        set_active_backend(t->terminal.get());
        state.ResumeTiming();
        try {
            tuneloft::main(1, argv);
        } catch (const input_ended&) {
        }
        state.PauseTiming();
        set_active_backend(nullptr);
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * keys_typed);
    state.SetLabel("items = keys");
}
BENCHMARK(terminal_main_menu_keys)->Unit(benchmark::kMillisecond);

// Keys on the braille plot in the terminal backend, shown and read as the
// console does: keys the plot ignores (0), or keys that each draw one curve
// over again in another colour (1), so that every key changes the picture.
void terminal_plot_keys(benchmark::State& state) {
    bool changing = state.range(0) != 0;
    file_terminal t;
    if (!t.terminal) {
        state.SkipWithError("no terminal backend");
        return;
    }
    const surface& s = sample_screen(false);
    text_screen text;
    t.terminal->show(text, &s);
    std::size_t before = t.written();
    for (auto _ : state) {
        state.PauseTiming();
        t.type(std::string(keys_typed, changing ? '4' : 'x'));
        state.ResumeTiming();
        for (int key = 0; key < keys_typed; ++key) {
            t.terminal->show(text, &s);
            if (t.terminal->next_key() == '4')
                for (int i = 0; i <= 190; ++i)
                    putpixel(frequency_x(10 + i), 150 - 20 * 3, key % 2 == 0 ? 15 : 14);
        }
    }
    state.SetItemsProcessed(state.iterations() * keys_typed);
    state.SetLabel("items = keys");
    state.counters["bytes_per_key"] = static_cast<double>(t.written() - before) /
                                      static_cast<double>(state.iterations() * keys_typed);
}
BENCHMARK(terminal_plot_keys)->ArgName("changing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
