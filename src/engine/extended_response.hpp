// The quantities a box designer shows beside the classic curves, at any
// frequency, from the same model: the response in dB and its phase and group
// delay, the SPL at the amplifier's full voltage, the cone excursion, the
// air speed in the duct and the impedance the amplifier sees. Nothing is
// truncated; a quantity that cannot be computed is NaN.
#pragma once

#include "engine/records.hpp"
#include "engine/voice_coil.hpp"

#include <vector>

namespace tuneloft {

// The air the model's constants stand for.
inline constexpr double air_density = 1.18;     // kg/m^3
inline constexpr double speed_of_sound = 345.0; // m/s
inline constexpr double cubic_metres_per_cubic_foot = 0.028316846592;
inline constexpr double metres_per_inch = 0.0254;
// Excursions and air speeds are given as the sine's peak, as Xmax (a one-way
// peak) and port-speed limits are: this many times the value at the rms
// voltage.
inline constexpr double peak_per_rms = 1.4142135623730951; // sqrt 2

struct extended_point {
    double frequency_hz = 0;
    double response_db = 0;       // 20 log10 of the Part's y: 0 in the passband
    double phase_deg = 0;         // of the transfer function, -180 to 180
    double group_delay_ms = 0;    // -d(phase)/d(omega)
    double spl_db = 0;            // at 1 m, with the amplifier's voltage, no excursion limit
    double excursion_mm = 0;      // the cone's peak excursion at the amplifier's rms voltage
    double port_velocity_m_s = 0; // the peak air speed in the duct; NaN without a duct
    double impedance_ohm = 0;     // magnitude the amplifier sees
    double impedance_phase_deg = 0;
};

// The driver of a design as masses, springs and resistances (SI units), from
// fs, Qes, Qts, Re, the design's Vas and the piston area. The mechanical loss
// is what the record's total Q leaves beside its electrical Q
// (1/Qms = 1/Qts - 1/Qes), so that the circuit has the record's Qts, as the
// classic curves do, even where its three Q values disagree. A record has no
// voice coil; a driver that carries one has it in series with Re.
struct lumped_driver {
    double re = 0;               // ohms
    double bl = 0;               // T m
    double mms = 0;              // kg
    double cms = 0;              // m/N
    double rms = 0;              // N s/m
    double sd = 0;               // m^2
    voice_coil_model voice_coil; // k = 0: none
};
lumped_driver lumped_driver_of(const box& t);
// The same with a piston of `sd_m2` in place of the one the record's size
// gives: the compliance from Vas over that area, the mass and Bl from it.
lumped_driver lumped_driver_of(const box& t, double sd_m2);

// True for a ported design with a duct whose air speed can be given.
bool has_port_velocity(const box& t);

extended_point extended_point_at(const box& t, double frequency_hz);
std::vector<extended_point> extended_response(const box& t, const std::vector<double>& frequencies);

// The grid of the extended quantities: from `from_hz` to `to_hz` in steps of
// 1 Hz, or, for `points_per_octave` above 0, that many points an octave
// (the last one at most `to_hz`).
std::vector<double> frequency_grid(double from_hz, double to_hz, int points_per_octave);

} // namespace tuneloft
