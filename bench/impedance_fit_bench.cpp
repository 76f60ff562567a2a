// The fit of a driver to its impedance: a 500-point measurement of a
// 10-inch woofer (fs 28 Hz, Re 5.8 ohms, Qms 4.5, Qes 0.35, a lossy coil of
// 1.1 mH at 1 kHz) with 0.5 % and 0.5 degree noise, fitted with its phase
// and on its magnitude alone; beside it, reading the file, and one pass of
// the fitted model over the same 500 frequencies as the yardstick of a fit's
// cost.
#include "engine/impedance_fit.hpp"
#include "support/synthetic_impedance.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tuneloft;

std::string woofer_zma(bool with_phase) {
    testing::synthetic_sweep sweep;
    sweep.with_phase = with_phase;
    return testing::synthetic_zma(
        testing::synthetic_driver_of(28, 5.8, 4.5, 0.35, 0.050, 0.0011, 0.68), sweep);
}

void fit_measurement(benchmark::State& state, bool with_phase) {
    impedance_measurement m = parse_impedance_measurement(woofer_zma(with_phase)).measurement;
    for (auto _ : state) {
        fit_result r = fit_driver_impedance(m);
        benchmark::DoNotOptimize(r.model);
        if (r.refusal != fit_refusal::none)
            state.SkipWithError("the fit was refused");
    }
}

void fit_500_points(benchmark::State& state) {
    fit_measurement(state, true);
}
BENCHMARK(fit_500_points)->Unit(benchmark::kMillisecond);

void fit_500_points_magnitude_only(benchmark::State& state) {
    fit_measurement(state, false);
}
BENCHMARK(fit_500_points_magnitude_only)->Unit(benchmark::kMillisecond);

void read_500_point_zma(benchmark::State& state) {
    std::string text = woofer_zma(true);
    for (auto _ : state) {
        measurement_reading r = parse_impedance_measurement(text);
        benchmark::DoNotOptimize(r.measurement.points.data());
    }
}
BENCHMARK(read_500_point_zma)->Unit(benchmark::kMicrosecond);

void model_over_500_points_yardstick(benchmark::State& state) {
    impedance_measurement m = parse_impedance_measurement(woofer_zma(true)).measurement;
    impedance_model model = fit_driver_impedance(m).model;
    std::vector<double> frequencies = frequencies_of(m);
    for (auto _ : state) {
        impedance_measurement points = model_measurement(model, frequencies);
        benchmark::DoNotOptimize(points.points.data());
    }
}
BENCHMARK(model_over_500_points_yardstick)->Unit(benchmark::kMicrosecond);

} // namespace
