#include "engine/drive_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tuneloft {

namespace {

constexpr double not_known = std::numeric_limits<double>::quiet_NaN();
constexpr double edge_db = -3;
// The band searched, in steps of the level grid.
constexpr int lowest_step = -80;  // 0.99 Hz
constexpr int highest_step = 160; // 1008 Hz

// How far `value` may be scaled before it reaches `limit`, at most all the
// way; no limit, or no value, limits nothing.
double share_within(double limit, double value) {
    if (!(limit > 0) || !(value > limit))
        return 1;
    return limit / value;
}

// The highest rise through `edge_spl_db` on the level grid, refined by
// bisection. The grid is walked down from the top: the first step from at
// least the edge to below it is the highest rise. Above the reference's upper frequency,
// which no solver's figure reaches, every other point is enough, and a
// ranking of many drivers takes half the time.
double last_rise_through_edge(const box_circuit& c, const drive_limits* limits,
                              double edge_spl_db) {
    auto above = [&](double hz) {
        double level =
            limits ? limited_spl_db_at(c, *limits, hz) : levels_of(c, solve_circuit(c, hz)).spl_db;
        return level >= edge_spl_db;
    };
    int step = highest_step;
    double was_hz = level_grid_frequency(step);
    bool was_above = above(was_hz);
    while (step > lowest_step) {
        step -= was_hz > reference_upper_hz ? 2 : 1;
        double hz = level_grid_frequency(step);
        bool is_above = above(hz);
        if (was_above && !is_above)
            return crossing_between(was_hz, hz, above);
        was_above = is_above;
        was_hz = hz;
    }
    return not_known;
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

box_circuit reference_circuit(const box_circuit& c) {
    box_circuit r = c;
    r.kind = circuit_box::closed;
    r.box_m3 = reference_vas_multiple * driver_vas_m3(c.driver);
    r.front_m3 = 0;
    r.fb_hz = 0;
    r.qloss = 0;
    r.port_area_m2 = 0;
    r.radiator = {};
    return r;
}

double reference_level_db(const box_circuit& c, const drive_limits& limits, double upper_hz) {
    box_circuit r = reference_circuit(c);
    circuit_quantities q = circuit_levels_at(r, upper_hz);
    double passband_db = q.point.spl_db - q.point.response_db;
    // The cone alone: the closed box has no port and no radiators.
    return passband_db +
           20 * std::log10(drive_headroom(limits, q.point.excursion_mm, not_known, not_known));
}

double limited_spl_db_at(const box_circuit& c, const drive_limits& limits, double frequency_hz) {
    point_levels l = levels_of(c, solve_circuit(c, frequency_hz));
    return l.spl_db +
           20 * std::log10(drive_headroom(limits, l.excursion_mm, port_velocity_m_s(c, l),
                                          l.radiator_excursion_mm));
}

double minus3db_hz(const box_circuit& c) {
    circuit_quantities q = circuit_levels_at(c, reference_upper_hz);
    double passband_db = q.point.spl_db - q.point.response_db;
    return last_rise_through_edge(c, nullptr, passband_db + edge_db);
}

double limited_minus3db_hz(const box_circuit& c, const drive_limits& limits, double reference_db) {
    return last_rise_through_edge(c, &limits, reference_db + edge_db);
}

} // namespace tuneloft
