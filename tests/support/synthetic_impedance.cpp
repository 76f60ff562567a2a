/*
 * Computes the impedance of a loudspeaker from its physical elements and writes it out as a noisy
 * measurement. synthetic_driver_of derives the elements from the usual parameters,
 * synthetic_impedance evaluates them at one frequency, and synthetic_zma sweeps that over a range.
 */
#include "support/synthetic_impedance.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace tuneloft::testing {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double rho_c2 = 1.18 * 345.0 * 345.0;

} // namespace

synthetic_driver synthetic_driver_of(double fs_hz, double re_ohm, double qms, double qes,
                                     double mms_kg, double le_h, double coil_n) {
    double omega_s = 2 * pi * fs_hz;
    synthetic_driver d;
    d.re_ohm = re_ohm;
    d.mms_kg = mms_kg;
    d.cms_m_per_n = 1 / (omega_s * omega_s * mms_kg);
    d.rms_kg_s = omega_s * mms_kg / qms;
    d.bl_tm = std::sqrt(omega_s * mms_kg * re_ohm / qes);
    // Im(K (j w)^n) = K w^n sin(n pi / 2) = w Le at 1 kHz.
    double omega_k = 2 * pi * 1000;
    // With coil_n = 1 the powers cancel and coil_k is simply le_h.
    d.coil_k = le_h * omega_k / (std::pow(omega_k, coil_n) * std::sin(coil_n * pi / 2));
    d.coil_n = coil_n;
    return d;
}

// The frequency must be above 0. At resonance in free air mass and compliance cancel, leaving Re +
// Bl^2 / Rms plus the coil: Re 6, Qms 3.3 and Qes 0.33 give 66 ohms before the coil.
std::complex<double> synthetic_impedance(const synthetic_driver& d, double frequency_hz) {
    std::complex<double> jw(0, 2 * pi * frequency_hz);
    std::complex<double> mechanical = d.rms_kg_s + jw * d.mms_kg + 1.0 / (jw * d.cms_m_per_n);
    if (d.box_m3 > 0) {
        double cab = d.box_m3 / rho_c2;
        std::complex<double> admittance = jw * cab;
        if (d.port_hz > 0) {
            double omega_b = 2 * pi * d.port_hz;
            // The port's air mass is chosen to resonate with the box's compliance at port_hz.
            admittance += 1.0 / (jw / (omega_b * omega_b * cab)) + omega_b * cab / 7.0;
        }
        mechanical += d.sd_m2 * d.sd_m2 / admittance;
    }
    std::complex<double> coil = d.coil_k * std::pow(jw, d.coil_n);
    if (d.coil_l2_h > 0)
        coil += 1.0 / (1.0 / (jw * d.coil_l2_h) + 1.0 / d.coil_r2_ohm);
    return d.re_ohm + coil + d.bl_tm * d.bl_tm / mechanical;
}

std::string synthetic_zma(const synthetic_driver& d, const synthetic_sweep& sweep) {
    std::mt19937 random(sweep.seed);
    std::normal_distribution<double> magnitude_noise(0, sweep.magnitude_noise);
    std::normal_distribution<double> phase_noise(0, sweep.phase_noise_deg);
    std::string text = "* synthetic measurement\n";
    char line[96];
    for (int i = 0; i < sweep.points; ++i) {
        // Needs at least two points. Halfway from 10 to 20000 Hz is about 447 Hz on the log scale
        // and 10005 Hz on the linear one.
        double t = static_cast<double>(i) / (sweep.points - 1);
        double f = sweep.linear ? sweep.from_hz + t * (sweep.to_hz - sweep.from_hz)
                                : sweep.from_hz * std::pow(sweep.to_hz / sweep.from_hz, t);
        std::complex<double> z = synthetic_impedance(d, f);
        double magnitude = std::abs(z) * (1 + magnitude_noise(random));
        // The phase noise is drawn even when it is not written, so one seed gives the same
        // magnitudes with and without the phase column.
        double phase = std::arg(z) * 180 / pi + phase_noise(random);
        if (sweep.with_phase)
            std::snprintf(line, sizeof line, "%.8g %.8g %.6g\n", f, magnitude, phase);
        else
            std::snprintf(line, sizeof line, "%.8g %.8g\n", f, magnitude);
        text += line;
    }
    return text;
}

} // namespace tuneloft::testing
