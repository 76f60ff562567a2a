// Drawing the plot screens and the help pictures into the graphics surface,
// from opening the screen to closing it on the key that leaves it.
#include "engine/alignments.hpp"
#include "graphics/display_mode.hpp"
#include "graphics/help_diagrams.hpp"
#include "graphics/plot_screens.hpp"
#include "platform/backend.hpp"
#include "platform/script/script_backend.hpp"
#include "platform/surface/graphics.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using namespace tuneloft;

// Up to four designs of different drivers and boxes, computed by the design
// engine.
void fill_workspace(int count) {
    design_workspace& w = workspace();
    w = design_workspace{{}, static_cast<std::int16_t>(count), 0};
    for (int n = 0; n < count; ++n) {
        box& t = w.t[n];
        std::strcpy(t.s.brand, "Northfield Audio");
        std::strcpy(t.s.model, "NF-12P");
        t.s.qts = 0.3 + 0.1 * n;
        t.s.qes = t.s.qts * 1.1;
        t.s.fs = 25 + 5 * n;
        t.s.vas = 2;
        t.s.re = 6;
        t.s.size = 10;
        t.s.xmax = 0.25;
        t.design_type = static_cast<box_type>(n);
        t.vas = n == 1 ? 1 : n == 0 ? 2 : 4;
        t.amp_rms = 100;
        if (n % 2 == 0) {
            ported_alignment(t);
            t.qloss = 7;
        } else {
            closed_alignment(t);
            t.qloss = 10000;
        }
        calculate_response(t);
    }
}

// One screen per iteration: `keys` lead through it and out again.
void draw_screen(benchmark::State& state, void (*screen)(), int designs, const std::string& keys) {
    fill_workspace(designs);
    for (auto _ : state) {
        script_backend backend(keys);
        set_active_backend(&backend);
        screen();
        set_active_backend(nullptr);
    }
}

void response_curve_4(benchmark::State& state) {
    draw_screen(state, response_curve, 4, "\x1b");
}
void response_curve_1(benchmark::State& state) {
    draw_screen(state, response_curve, 1, "\x1b");
}
void spl_curve_4(benchmark::State& state) {
    draw_screen(state, spl_curve, 4, "\x1b");
}
void spl_curve_1(benchmark::State& state) {
    draw_screen(state, spl_curve, 1, "\x1b");
}
void watts_vs_spl_1(benchmark::State& state) {
    draw_screen(state, watts_vs_spl, 1, "x");
}
// What every screen costs before it draws: opening (the surface cleared),
// one key and closing.
void empty_screen() {
    go_graphics();
    keypress();
    closegraph();
}
void open_and_close_only(benchmark::State& state) {
    draw_screen(state, empty_screen, 0, "x");
}
void configuration_help_all(benchmark::State& state) {
    draw_screen(state, configuration_help, 0, "abc");
}
void wiring_help_all(benchmark::State& state) {
    draw_screen(state, wiring_help, 0, "abcd");
}

BENCHMARK(response_curve_4);
BENCHMARK(response_curve_1);
BENCHMARK(spl_curve_4);
BENCHMARK(spl_curve_1);
BENCHMARK(watts_vs_spl_1);
BENCHMARK(open_and_close_only);
BENCHMARK(configuration_help_all);
BENCHMARK(wiring_help_all);

} // namespace
