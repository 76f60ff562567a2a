// The text screens: drawing the main menu into the grid, clearing a window,
// and what the terminal backend writes to show it.
#include "graphics/display_mode.hpp"
#include "platform/backend.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "platform/console/text_screen.hpp"
#include "platform/script/script_backend.hpp"
#include "platform/terminal/terminal_backend.hpp"
#include "workbench/main_menu.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tuneloft;

// Every ignored key redraws the whole main menu; the run ends on Esc.
void main_menu_redraw(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        reset_console();
        display_mode() = graphics_choice{};
        script_backend keys(std::string(1000, 'x') + "\x1b");
        set_active_backend(&keys);
        char name[] = "tuneloft";
        char* argv[] = {name, nullptr};
        state.ResumeTiming();
        tuneloft::main(1, argv);
        set_active_backend(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1001);
    state.SetLabel("items = redraws");
}
BENCHMARK(main_menu_redraw);

// clrscr of the whole screen, as before every response computation, and of
// the workbench's lower window (rows 11 to 25).
void clear_screen(benchmark::State& state) {
    reset_console();
    window(1, static_cast<int>(state.range(0)), 80, 25);
    textbackground(1);
    for (auto _ : state) {
        clrscr();
        benchmark::DoNotOptimize(console_screen().cells[24][79]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clear_screen)->ArgName("top")->Arg(1)->Arg(11);

// Counts the bytes a terminal backend writes, on an xterm of 80x25.
struct counted_terminal {
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    int pipe_fds[2] = {-1, -1};
    std::unique_ptr<terminal_backend> terminal;

    counted_terminal() {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        // ncurses writes to the file descriptor, so a real file counts them.
        out = std::tmpfile();
        if (pipe(pipe_fds) == 0)
            in = fdopen(pipe_fds[0], "r");
        std::string error;
        terminal = terminal_backend::open_on(out, in, "xterm-256color", error);
    }
    ~counted_terminal() {
        if (terminal)
            terminal->restore();
        std::fclose(out);
        if (in != nullptr)
            std::fclose(in);
        close(pipe_fds[1]);
    }
    std::size_t written() {
        std::fflush(out);
        struct stat info {};
        fstat(fileno(out), &info);
        return static_cast<std::size_t>(info.st_size);
    }
};

text_screen main_menu_screen(bool ega) {
    reset_console();
    display_mode() = graphics_choice{};
    if (ega)
        change_graphics_mode();
    script_backend keys("\x1b");
    set_active_backend(&keys);
    char name[] = "tuneloft";
    char* argv[] = {name, nullptr};
    tuneloft::main(1, argv);
    set_active_backend(nullptr);
    return console_screen();
}

// Bytes for one redraw after a key: an unchanged screen, and the mode line
// changed by T.
void terminal_redraw_bytes(benchmark::State& state) {
    text_screen vga = main_menu_screen(false);
    text_screen ega = main_menu_screen(true);
    counted_terminal t;
    if (!t.terminal) {
        state.SkipWithError("no terminal backend");
        return;
    }
    t.terminal->show(vga, nullptr);
    std::size_t first = t.written();
    std::size_t unchanged_total = 0;
    std::size_t toggled_total = 0;
    bool on_ega = false;
    for (auto _ : state) {
        std::size_t before = t.written();
        t.terminal->show(on_ega ? ega : vga, nullptr);
        std::size_t after_same = t.written();
        unchanged_total += after_same - before;
        on_ega = !on_ega;
        t.terminal->show(on_ega ? ega : vga, nullptr);
        toggled_total += t.written() - after_same;
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["first_screen_bytes"] = static_cast<double>(first);
    state.counters["unchanged_redraw_bytes"] = static_cast<double>(unchanged_total) / n;
    state.counters["mode_toggle_bytes"] = static_cast<double>(toggled_total) / n;
}
BENCHMARK(terminal_redraw_bytes);

} // namespace
