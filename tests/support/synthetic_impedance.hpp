// Impedance measurements made from known drivers, for the fit's tests and
// benchmark. The impedance is computed here from the lumped elements
// (Re + Zvc + Bl^2 / (Rms + j omega Mms + 1 / (j omega Cms) + Sd^2 Zbox)),
// not with the engine's model, so that a fault in the engine's formula
// cannot cancel against itself.
#pragma once

#include <complex>
#include <string>

namespace tuneloft::testing {

struct synthetic_driver {
    double re_ohm = 0;
    double bl_tm = 0;
    double mms_kg = 0;
    double cms_m_per_n = 0;
    double rms_kg_s = 0;
    double coil_k = 0; // Zvc = coil_k (j omega)^coil_n
    double coil_n = 1;
    // A coil of another shape in series: an inductance with a resistance
    // across it (L2 || R2); none for 0.
    double coil_l2_h = 0;
    double coil_r2_ohm = 0;
    // The air behind the cone: none (free air), a closed box, or a ported
    // box tuned to port_hz with a leakage Q of 7.
    double box_m3 = 0;
    double port_hz = 0;
    double sd_m2 = 0;
};

// The driver of fs, Re, Qms, Qes and Mms by the textbook relations, with a
// voice coil whose reactance at 1 kHz is that of `le_h` and whose exponent
// is `coil_n` (1: a plain inductance).
synthetic_driver synthetic_driver_of(double fs_hz, double re_ohm, double qms, double qes,
                                     double mms_kg, double le_h, double coil_n);

std::complex<double> synthetic_impedance(const synthetic_driver& d, double frequency_hz);

struct synthetic_sweep {
    double from_hz = 10;
    double to_hz = 20000;
    int points = 500; // log spaced
    bool linear = false;
    double magnitude_noise = 0.005; // standard deviation, relative
    double phase_noise_deg = 0.5;   // standard deviation
    bool with_phase = true;         // false: two columns
    unsigned seed = 1;
};

// The measurement as a ZMA file: a comment line, then frequency, ohms and
// phase in degrees.
std::string synthetic_zma(const synthetic_driver& d, const synthetic_sweep& sweep = {});

} // namespace tuneloft::testing
