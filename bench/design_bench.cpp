// The design engine: one design's response, its power-limited curves alone,
// and the first alignments; the engine's response beside a bare loop of the
// same library calls, the yardstick of what the computation itself costs.
#include "engine/alignments.hpp"
#include "engine/records.hpp"
#include "engine/response.hpp"
#include "response/calculate_response.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace tuneloft;

// Times engine calls on a ported box that each benchmark builds before its timed loop and then
// reuses, so an iteration works on the box the previous one left. For the comparison,
// bare_response_loop only reads a box and writes to a separate bare_curves. Engine and bare loop
// are each timed only after check_bare_loop_matches_engine has run both on one design and found
// identical results.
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

// What the response model needs at the least: the formulas of the engine
// written out as one loop, with the same library calls in the same order and
// the same conversions, but no record of working values and no calls between
// them.
struct bare_curves {
    std::int16_t response[curve_points];
    std::int16_t maxpower[curve_points];
    std::int16_t maxresponse[curve_points];
    double f3;
    double slope;
};

// Truncates toward zero, so -30.9 becomes -30. NaN and the bounds are handled before the cast,
// because converting a double outside the target's range is undefined behaviour.
inline std::int16_t clamped_int16(double value) {
    if (std::isnan(value) || value <= -32768.0)
        return -32768;
    if (value >= 32767.0)
        return 32767;
    return static_cast<std::int16_t>(std::trunc(value));
}

void bare_response_loop(const box& t, bare_curves& out) {
    int base = t.design_type != box_type::single ? 30 : 0;
    double e = std::sqrt(t.amp_rms * t.s.re);
    double k = std::sqrt(std::pow(t.s.fs, 3.0) * t.vas / t.s.qes / t.s.re) / 753.0;
    double k1 = (std::sqrt(t.vas / t.s.fs / t.s.qes / t.s.re) * 0.3535) / std::pow(t.s.size, 2.0);
    // A closed box gets a tiny ratio instead of zero, because h and its square root are divisors
    // below.
    double h = t.enclosure == enclosure_type::ported ? t.fb / t.s.fs : 0.0001;
    double alpha = t.vas / t.vb;
    double h2 = std::sqrt(h);
    double qt = t.s.qts;
    double ql = t.qloss;
    double a1 = h2 / ql + (1 / qt) / h2;
    double a2 = (std::pow(h, 2) + (alpha + 1)) / h + (1 / qt) / ql;
    double a3 = h2 / qt + (1 / ql) / h2;
    double f1 = t.s.fs * h2;
    double xmax = t.s.xmax;
    double re = t.s.re;
    out.f3 = t.f3;
    for (int frequency = 10; frequency <= 200; ++frequency) {
        int i = frequency - 10;
        double f = frequency / f1;
        double f2 = std::pow(f, 2);
        double f4 = std::pow(f, 4);
        double y = f4 / std::sqrt(std::pow(f4 - a2 * f2 + 1, 2) +
                                  std::pow(std::pow(f, 3) * a1 - a3 * f, 2));
        double y1 = std::sqrt(std::pow(f2 / h - 1, 2) + std::pow(f / ql, 2) / h) * y / f4;
        double e1 = xmax / k1 / y1 / 39.37;
        // Keeps the lower of the amplifier's voltage and the one that reaches xmax. The negated
        // test also replaces a NaN e1 by e, which e <= e1 would not.
        if (!(e > e1))
            e1 = e;
        // Stored in tenths of a decibel: y = 0.5 gives 200 * -0.301 = -60.2, kept as -60.
        out.response[i] = clamped_int16(200 * std::log10(y));
        // f3 ends as the highest frequency whose truncated response is -31 or lower. If no point
        // is that low, the f3 copied from the box stays.
        if (out.response[i] < -30)
            out.f3 = frequency;
        out.maxpower[i] = clamped_int16(std::pow(e1, 2.0) / re);
        out.maxresponse[i] = clamped_int16(200 * std::log10(k * y * e1 * 50000.0) + base);
    }
    // Index 0 is 10 Hz, so f3 = 40 gives cutoff 30 and halfcutoff 10, one octave lower.
    int cutoff = clamped_int16(out.f3 - 10);
    int halfcutoff = clamped_int16(out.f3 / 2 - 10);
    out.slope = 0;
    // Cutoff 0 is left out because log2(10 / 10.0) below would be a zero divisor.
    if (cutoff >= 1 && cutoff < curve_points) {
        if (halfcutoff >= 0) {
            // Integer division: a rise of 124 tenths over the octave gives 12, not 12.4.
            out.slope = (out.response[cutoff] - out.response[halfcutoff]) / 10;
        } else {
            // Half of f3 lies below the first point, so the rise from 10 Hz is scaled to an
            // octave: 7.0 dB up to 15 Hz, divided by log2(1.5) = 0.585, gives 11.97, kept as 11.
            double fall = (out.response[cutoff] - out.response[0]) / 10.0;
            out.slope = clamped_int16(fall / std::log2((cutoff + 10) / 10.0));
        }
    }
}

// Equality is exact, with no tolerance, so reordering the floating-point work on either side can
// make this fail.
bool same_curves(const box& t, const bare_curves& c) {
    return std::memcmp(t.response, c.response, sizeof c.response) == 0 &&
           std::memcmp(t.maxpower, c.maxpower, sizeof c.maxpower) == 0 &&
           std::memcmp(t.maxresponse, c.maxresponse, sizeof c.maxresponse) == 0 && t.f3 == c.f3 &&
           t.slope == c.slope;
}

// A yardstick that computes something else measures nothing: both must give
// the same curves first.
void check_bare_loop_matches_engine() {
    box t = ported_design();
    bare_curves bare{};
    // Must run before compute_response: the loop takes its starting f3 from the box, which is also
    // where the engine leaves its own.
    bare_response_loop(t, bare);
    compute_response(t);
    if (!same_curves(t, bare)) {
        std::fprintf(stderr, "the bare response loop computes other curves than the engine\n");
        std::abort();
    }
}

void engine_response(benchmark::State& state) {
    check_bare_loop_matches_engine();
    box t = ported_design();
    for (auto _ : state) {
        compute_response(t);
        benchmark::DoNotOptimize(t.response[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(engine_response);

void bare_response_loop_yardstick(benchmark::State& state) {
    check_bare_loop_matches_engine();
    box t = ported_design();
    bare_curves c{};
    for (auto _ : state) {
        bare_response_loop(t, c);
        benchmark::DoNotOptimize(c.response[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bare_response_loop_yardstick);

} // namespace
