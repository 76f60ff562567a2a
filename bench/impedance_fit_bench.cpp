// The fit of a driver to its impedance: a 500-point measurement of a
// 10-inch woofer (fs 28 Hz, Re 5.8 ohms, Qms 4.5, Qes 0.35, a lossy coil of
// 1.1 mH at 1 kHz) with 0.5 % and 0.5 degree noise, fitted with its phase
// and on its magnitude alone; beside it, reading the file, and one pass of
// the fitted model over the same 500 frequencies as the yardstick of a fit's
// cost. And what a voice coil costs a design: the ported box's circuit over
// 500 frequencies with the fitted coil, against the same without one.
#include "engine/box_circuit.hpp"
#include "engine/driver_mechanics.hpp"
#include "engine/impedance_fit.hpp"
#include "support/synthetic_impedance.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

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

// The fitted woofer in a ported box of 60 l tuned to 30 Hz, at 2.83 V.
box_circuit fitted_woofer_circuit(bool with_coil) {
    impedance_model m =
        fit_driver_impedance(parse_impedance_measurement(woofer_zma(true)).measurement).model;
    mechanics_result mechanics = mechanics_from_moving_mass(m, 0.050, 0.033);
    box_circuit c;
    c.kind = circuit_box::ported;
    c.driver = lumped_driver_of(m, mechanics.mechanics);
    if (!with_coil)
        c.driver.voice_coil = {};
    c.box_m3 = 0.06;
    c.fb_hz = 30;
    c.qloss = 7;
    c.voltage = 2.83;
    return c;
}

void circuit_over_500_points(benchmark::State& state, bool with_coil) {
    box_circuit c = fitted_woofer_circuit(with_coil);
    std::vector<double> frequencies;
    for (int i = 0; i < 500; ++i)
        frequencies.push_back(10 * std::pow(2000.0, i / 499.0));
    for (auto _ : state) {
        std::vector<extended_point> points = circuit_response(c, frequencies);
        benchmark::DoNotOptimize(points.data());
    }
}

void ported_circuit_500_points_with_coil(benchmark::State& state) {
    circuit_over_500_points(state, true);
}
BENCHMARK(ported_circuit_500_points_with_coil)->Unit(benchmark::kMicrosecond);

void ported_circuit_500_points_without_coil_yardstick(benchmark::State& state) {
    circuit_over_500_points(state, false);
}
BENCHMARK(ported_circuit_500_points_without_coil_yardstick)->Unit(benchmark::kMicrosecond);

} // namespace
