#include "engine/drive_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tuneloft {

namespace {

constexpr double not_known = std::numeric_limits<double>::quiet_NaN();
constexpr double edge_db = -3;
// The band searched and its grid: coarse enough to be quick for a ranking of
// many drivers, with the crossing then found by bisection between two points.
constexpr double lowest_hz = 1;
constexpr double highest_hz = 1000;
constexpr int search_points_per_octave = 12;
constexpr int bisection_steps = 20;

// How far `value` may be scaled before it reaches `limit`, at most all the
// way; no limit, or no value, limits nothing.
double share_within(double limit, double value) {
    if (!(limit > 0) || !(value > limit))
        return 1;
    return limit / value;
}

// The response in dB relative to the passband, at the full or the limited
// drive, from one solution of the circuit.
double relative_db(const box_circuit& c, const drive_limits* limits, double frequency_hz) {
    circuit_quantities q = circuit_levels_at(c, frequency_hz);
    double db = q.point.response_db;
    if (limits)
        db += 20 * std::log10(drive_headroom(*limits, q.point.excursion_mm,
                                             q.point.port_velocity_m_s, q.radiator_excursion_mm));
    return db;
}

// The highest rise through -3 dB on the search grid, refined by bisection in
// the logarithm of the frequency. The grid is walked down from the top: the
// first step from at least -3 dB to below it is the highest rise, and the
// passband above a cut-off is seldom more than a few octaves.
double last_rise_through_edge(const box_circuit& c, const drive_limits* limits) {
    const double step = std::exp2(1.0 / search_points_per_octave);
    double above_hz = highest_hz;
    bool above = relative_db(c, limits, above_hz) >= edge_db;
    double below_hz = not_known;
    while (above_hz > lowest_hz) {
        double next = std::max(above_hz / step, lowest_hz);
        bool next_above = relative_db(c, limits, next) >= edge_db;
        if (above && !next_above) {
            below_hz = next;
            break;
        }
        above = next_above;
        above_hz = next;
    }
    if (!std::isfinite(below_hz))
        return not_known;
    for (int i = 0; i < bisection_steps; ++i) {
        double middle = std::sqrt(below_hz * above_hz);
        (relative_db(c, limits, middle) < edge_db ? below_hz : above_hz) = middle;
    }
    return std::sqrt(below_hz * above_hz);
}

} // namespace

double drive_headroom(const drive_limits& limits, double excursion_mm, double port_velocity_m_s,
                      double radiator_excursion_mm) {
    return std::min({share_within(limits.xmax_mm, excursion_mm),
                     share_within(limits.port_velocity_m_s, port_velocity_m_s),
                     share_within(limits.radiator_xmax_mm, radiator_excursion_mm)});
}

limited_level limited_level_at(const circuit_quantities& q, const drive_limits& limits,
                               double full_power_w) {
    double share = drive_headroom(limits, q.point.excursion_mm, q.point.port_velocity_m_s,
                                  q.radiator_excursion_mm);
    return {q.point.spl_db + 20 * std::log10(share), full_power_w * share * share};
}

double minus3db_hz(const box_circuit& c) {
    return last_rise_through_edge(c, nullptr);
}

double limited_minus3db_hz(const box_circuit& c, const drive_limits& limits) {
    return last_rise_through_edge(c, &limits);
}

} // namespace tuneloft
