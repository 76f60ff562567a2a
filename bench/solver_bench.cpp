// The solver: one whole solve for a 10-inch woofer (fs 28.4 Hz, Qts 0.325,
// Vas 75 l, Xmax 6.45 mm, 105 W) in at most 100 l, on one thread: as a
// closed box, as a ported box with its ducts found (the case tuneloft-cli's
// solve meets most) and as a fourth-order bandpass box, the slowest search
// (three coordinates); and the ported and bandpass solves on four threads.
#include "engine/box_solver.hpp"
#include "engine/extended_response.hpp"

#include "support/sample_designs.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace tuneloft;

solver_request woofer_request(circuit_box kind, unsigned threads) {
    box t = testing::nordwave_woofer_record();
    solver_request r;
    r.circuit.kind = kind;
    r.circuit.driver = lumped_driver_of(t);
    r.circuit.voltage = std::sqrt(105 * t.s.re);
    r.circuit.qloss = 7;
    r.limits.max_volume_m3 = 0.1;
    r.limits.xmax_mm = t.s.xmax * 25.4;
    r.limits.max_duct_length_m = 0.5;
    r.threads = threads;
    return r;
}

void solve(benchmark::State& state, circuit_box kind, unsigned threads) {
    solver_request r = woofer_request(kind, threads);
    int boxes = 0;
    for (auto _ : state) {
        solver_result result = solve_box(r);
        benchmark::DoNotOptimize(result.winner);
        if (!result.winner)
            state.SkipWithError("no box found");
        boxes = result.boxes_tried;
    }
    state.counters["boxes"] = boxes;
}

void solve_closed_box(benchmark::State& state) {
    solve(state, circuit_box::closed, 1);
}
BENCHMARK(solve_closed_box)->Unit(benchmark::kMillisecond);

void solve_ported_box(benchmark::State& state) {
    solve(state, circuit_box::ported, 1);
}
BENCHMARK(solve_ported_box)->Unit(benchmark::kMillisecond);

void solve_bandpass_box(benchmark::State& state) {
    solve(state, circuit_box::bandpass4, 1);
}
BENCHMARK(solve_bandpass_box)->Unit(benchmark::kMillisecond);

void solve_ported_box_on_4_threads(benchmark::State& state) {
    solve(state, circuit_box::ported, 4);
}
BENCHMARK(solve_ported_box_on_4_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

void solve_bandpass_box_on_4_threads(benchmark::State& state) {
    solve(state, circuit_box::bandpass4, 4);
}
BENCHMARK(solve_bandpass_box_on_4_threads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
