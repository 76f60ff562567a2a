// One lumped-element model behind every box: the driver as masses, springs
// and resistances driven by a voltage, the air of the box, its port or
// passive radiators as acoustic elements, solved per frequency in complex
// numbers. Radiation is into half space and the pressure is taken at 1 m.
// It gives the sound pressure, phase and group delay, the cone's excursion,
// the port's air speed or the radiator's excursion, and the impedance.
#pragma once

#include "engine/extended_response.hpp"
#include "engine/records.hpp"

#include <complex>
#include <vector>

namespace tuneloft {

enum class circuit_box { closed, ported, bandpass4, passive };

// The port's air above this speed is heard as chuffing: the limit the
// builder's duct check and the solver take unless told otherwise.
inline constexpr double default_port_velocity_limit_m_s = 17;

// A passive radiator as masses, springs and resistance, SI units.
struct passive_radiator {
    int count = 0;
    double sd = 0;  // radiating area of one, m^2
    double mms = 0; // moving mass of one, added mass included, kg
    double cms = 0; // compliance, m/N
    double rms = 0; // mechanical resistance, N s/m
    double xmax_mm = 0;
};

// A high-pass filter in front of the amplifier: Butterworth of order 1 to 4,
// or of order 2 with its own Q. Order 0 is no filter.
struct highpass_filter {
    int order = 0;
    double corner_hz = 0;
    double q = 0; // order 2 only; 0 for Butterworth
};

struct box_circuit {
    circuit_box kind = circuit_box::closed;
    lumped_driver driver;
    double box_m3 = 0;       // the box; for bandpass4 the closed rear chamber
    double front_m3 = 0;     // bandpass4: the ported front chamber
    double fb_hz = 0;        // port tuning (ported, bandpass4)
    double qloss = 0;        // leakage Q of a ported chamber or a passive box; 0 for none
    double port_area_m2 = 0; // all ports together; 0 when no duct is sized
    passive_radiator radiator;
    double voltage = 0;          // rms at the amplifier's power, across one driver
    double level_offset_db = 0;  // +3 dB for two drivers
    double impedance_factor = 1; // one driver's impedance to the amplifier's load
    highpass_filter highpass;
};

// The circuit of a closed or ported design of the workbench.
box_circuit circuit_of(const box& t);

// The filter's transfer at `frequency_hz`.
std::complex<double> highpass_response(const highpass_filter& f, double frequency_hz);

struct circuit_point {
    double frequency_hz = 0;
    std::complex<double> pressure;      // Pa rms at 1 m
    std::complex<double> cone_velocity; // m/s
    std::complex<double> vent_flow;     // m^3/s out of the port or radiators
    std::complex<double> impedance;     // ohms, as the amplifier sees it
};
circuit_point solve_circuit(const box_circuit& c, double frequency_hz);

// The levels of one solution of the circuit, at its voltage: the SPL at
// 1 m, and as peaks the cone's excursion, the flow out of the port or the
// radiators (known before a port's area is) and the radiators' excursion
// (NaN without radiators).
struct point_levels {
    double spl_db = 0;
    double excursion_mm = 0;
    double vent_flow_m3_s = 0;
    double radiator_excursion_mm = 0;
};
point_levels levels_of(const box_circuit& c, const circuit_point& p);
// The port's peak air speed from those levels; NaN without a port or before
// its area is known.
double port_velocity_m_s(const box_circuit& c, const point_levels& levels);

// The extended quantities from the circuit. response_db is relative to the
// driver's passband level on an infinite baffle with the same voltage, as if
// it had no voice coil, so that a coil's roll-off shows;
// port_velocity_m_s is the port's peak air speed, or for passive radiators
// nothing (their peak excursion is in radiator_excursion_mm).
struct circuit_quantities {
    extended_point point;
    double radiator_excursion_mm = 0; // NaN without radiators
};
circuit_quantities circuit_quantities_at(const box_circuit& c, double frequency_hz);
// The same from one solution of the circuit, without the group delay (0),
// which needs the phase either side: for searches over many frequencies.
circuit_quantities circuit_levels_at(const box_circuit& c, double frequency_hz);
std::vector<extended_point> circuit_response(const box_circuit& c,
                                             const std::vector<double>& frequencies);

// The tuning passive radiators give a closed box, Hz.
double radiator_tuning_hz(const box_circuit& c);

// A lumped driver's Vas, m^3: the air whose compliance is its suspension's.
double driver_vas_m3(const lumped_driver& d);

} // namespace tuneloft
