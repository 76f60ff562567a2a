/*
 * Converts between an inductance in henries and the two-number coil model, and evaluates that
 * model's impedance. Equivalent_inductance reads the reactance through voice_coil_impedance at the
 * same 1 kHz that coil_with_inductance solves for, which is why the two undo each other.
 */
#include "engine/voice_coil.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

voice_coil_model plain_inductance(double henries) {
    return {henries, 1};
}

voice_coil_model coil_with_inductance(double henries, double n) {
    if (n == 1)
        return plain_inductance(henries);
    // Im(K (j w)^n) = K w^n sin(n pi / 2) = w Le at 1 kHz.
    double omega = 2 * std::numbers::pi * equivalent_inductance_hz;
    return {henries * omega / (std::pow(omega, n) * std::sin(n * std::numbers::pi / 2)), n};
}

std::complex<double> voice_coil_impedance(const voice_coil_model& m, double frequency_hz) {
    double omega = 2 * std::numbers::pi * frequency_hz;
    if (m.k == 0)
        return 0;
    // Polar form would leave a tiny real part here, because cos(pi / 2) is not exactly zero in
    // floating point.
    if (m.n == 1)
        return {0, omega * m.k};
    return std::polar(m.k * std::pow(omega, m.n), m.n * std::numbers::pi / 2);
}

double equivalent_inductance(const voice_coil_model& m) {
    return voice_coil_impedance(m, equivalent_inductance_hz).imag() /
           (2 * std::numbers::pi * equivalent_inductance_hz);
}

bool usable(const voice_coil_model& m) {
    return std::isfinite(m.k) && m.k >= 0 && m.n >= 0 && m.n <= 1;
}

} // namespace tuneloft
