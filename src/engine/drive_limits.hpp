// How loud a design can play: at each frequency the largest drive, up to the
// amplifier's, that keeps the cone within Xmax, the port's air within its
// speed limit and passive radiators within theirs (all peaks, as the limits
// are), and the -3 dB points of the small-signal and of that limited
// response, found to a fraction of a hertz.
#pragma once

#include "engine/box_circuit.hpp"

#include <cmath>

namespace tuneloft {

// The peaks a design's drive must keep; a limit of 0 or less is not known
// and limits nothing.
struct drive_limits {
    double xmax_mm = 0;
    double port_velocity_m_s = default_port_velocity_limit_m_s;
    double radiator_xmax_mm = 0;
};

// The share of the full drive's voltage, from 0 to 1, that keeps every peak
// given within its limit; a peak that is not a number (no port) limits
// nothing.
double drive_headroom(const drive_limits& limits, double excursion_mm, double port_velocity_m_s,
                      double radiator_excursion_mm);

// The level and the amplifier's power at the largest drive the limits allow.
struct limited_level {
    double spl_db = 0;
    double power_w = 0;
};
// `full_power_w` is the power the circuit's voltage stands for, all drivers
// together.
limited_level limited_level_at(const circuit_quantities& q, const drive_limits& limits,
                               double full_power_w);

// The frequencies limited levels are read on: 24 an octave through 10 Hz.
// The solver's grid and a design's walk for its -3 dB points are the same
// points, so that both see the same dips.
inline constexpr double level_grid_hz = 10;
inline constexpr int level_grid_points_per_octave = 24;
inline double level_grid_frequency(int step) {
    return level_grid_hz * std::exp2(static_cast<double>(step) / level_grid_points_per_octave);
}

// Where a level leaves a window between a frequency inside it and one
// outside, by bisection on the logarithm of the frequency: a step of the
// grid to a millionth of the frequency.
inline constexpr int crossing_bisection_steps = 20;
template <class Inside>
double crossing_between(double inside_hz, double outside_hz, Inside inside) {
    for (int i = 0; i < crossing_bisection_steps; ++i) {
        double middle = std::sqrt(inside_hz * outside_hz);
        (inside(middle) ? inside_hz : outside_hz) = middle;
    }
    return std::sqrt(inside_hz * outside_hz);
}

// The SPL at the largest drive, up to the circuit's voltage, that keeps
// every peak within its limit.
double limited_spl_db_at(const box_circuit& c, const drive_limits& limits, double frequency_hz);

// The level a driver's limited bass is held to: its passband level at the
// drive (its level on an infinite baffle), limited by the excursion it has
// at `upper_hz` in a closed box of ten times its Vas, with the same drive,
// arrangement and high-pass. Not the large box's own level there, which for
// a driver of low Qts lies below its passband (4.8 dB for Qts 0.3 at twice
// fs) and would hold a small box to less than its passband; not the
// passband itself, which a driver of small Xmax at a large power cannot play
// even at 100 Hz.
inline constexpr double reference_vas_multiple = 10;
inline constexpr double reference_upper_hz = 100;
double reference_level_db(const box_circuit& c, const drive_limits& limits,
                          double upper_hz = reference_upper_hz);
// That closed box.
box_circuit reference_circuit(const box_circuit& c);

// The frequency, between 1 Hz and 1 kHz, where the response last rises
// through -3 dB below its passband (0 dB: the driver's level on an infinite
// baffle at the same drive), found to a millionth of its frequency; NaN
// where it does not rise through -3 dB there. The limited one is where the
// level at the limited drive last rises through 3 dB below `reference_db`
// (reference_level_db, above), as the solver's figure is held.
double minus3db_hz(const box_circuit& c);
double limited_minus3db_hz(const box_circuit& c, const drive_limits& limits, double reference_db);

} // namespace tuneloft
