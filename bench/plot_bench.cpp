// Drawing the plot screens and the help pictures into the graphics surface,
// from opening the screen to closing it on the key that leaves it.
#include "graphics/help_diagrams.hpp"
#include "graphics/plot_screens.hpp"
#include "platform/backend.hpp"
#include "platform/script_backend.hpp"
#include "support/int16_conversion.hpp"
#include "workbench/workspace.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace tuneloft;

// Four designs with curves of the usual shape: a high-pass response and a
// power-limited output falling off below 25 Hz.
void fill_workspace(int count) {
    design_workspace& w = workspace();
    w = design_workspace{{}, static_cast<std::int16_t>(count), 0};
    for (int s = 0; s < count; ++s) {
        box& b = w.t[s];
        std::strcpy(b.s.brand, "Northfield Audio");
        std::strcpy(b.s.model, "NF-12P");
        b.design_type = static_cast<box_type>(s);
        b.enclosure = static_cast<enclosure_type>(s % 2);
        double cutoff = 30.0 + 10 * s;
        for (int i = 0; i < curve_points; ++i) {
            double f = (10.0 + i) / cutoff;
            double f2 = f * f;
            double y = f2 / std::sqrt((1 - f2) * (1 - f2) + 2 * f2);
            double excursion = std::fmin(1.0, std::pow((10.0 + i) / 25.0, 4));
            b.response[i] = to_int16(200 * std::log10(y));
            b.maxpower[i] = to_int16(100 * excursion);
            b.maxresponse[i] = to_int16(1080 + 100 * std::log10(excursion) + b.response[i]);
        }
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
void watts_vs_spl_1(benchmark::State& state) {
    draw_screen(state, watts_vs_spl, 1, "x");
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
BENCHMARK(watts_vs_spl_1);
BENCHMARK(configuration_help_all);
BENCHMARK(wiring_help_all);

} // namespace
