// How loud a design can play: at each frequency the largest drive, up to the
// amplifier's, that keeps the cone within Xmax, the port's air within its
// speed limit and passive radiators within theirs (all peaks, as the limits
// are), and the -3 dB points of the small-signal and of that limited
// response, found to a fraction of a hertz.
#pragma once

#include "engine/box_circuit.hpp"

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

// The frequency, between 1 Hz and 1 kHz, where the response last rises
// through -3 dB below its passband (0 dB: the driver's level on an infinite
// baffle at the same drive), found to a millionth of its frequency; NaN
// where it does not rise through -3 dB there. The limited one is the
// response at the limited drive against the same passband level.
double minus3db_hz(const box_circuit& c);
double limited_minus3db_hz(const box_circuit& c, const drive_limits& limits);

} // namespace tuneloft
