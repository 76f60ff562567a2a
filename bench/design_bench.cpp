// The design engine: one design's response, its power-limited curves alone,
// and the first alignments.
#include "engine/alignments.hpp"
#include "engine/records.hpp"
#include "response/calculate_response.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace tuneloft;

box ported_design() {
    box t{};
    std::strcpy(t.s.brand, "Nordwave");
    t.s.qts = 0.3;
    t.s.qes = 0.33;
    t.s.fs = 30;
    t.s.vas = 2;
    t.s.re = 6;
    t.s.size = 10;
    t.s.xmax = 0.25;
    t.s.rms = 100;
    t.vas = 2;
    t.qloss = 7;
    t.amp_rms = 100;
    ported_alignment(t);
    return t;
}

void response_of_one_design(benchmark::State& state) {
    box t = ported_design();
    for (auto _ : state) {
        calculate_response(t);
        benchmark::DoNotOptimize(t.response[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(response_of_one_design);

void power_limited_curves_alone(benchmark::State& state) {
    box t = ported_design();
    for (auto _ : state) {
        calculate_response_power(t);
        benchmark::DoNotOptimize(t.maxpower[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(power_limited_curves_alone);

void closed_and_ported_alignment(benchmark::State& state) {
    box t = ported_design();
    for (auto _ : state) {
        closed_alignment(t);
        ported_alignment(t);
        benchmark::DoNotOptimize(t.vb);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(closed_and_ported_alignment);

} // namespace
