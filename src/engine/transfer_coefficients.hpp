// The coefficients of the model's normalised transfer function
// G(s) = s^4 / (s^4 + a1 s^3 + a2 s^2 + a3 s + 1), s in units of f1, and the
// driver constants of its power-limited output, shared by the classic curves
// and the extended quantities so that both compute the same model.
#pragma once

#include "engine/records.hpp"

#include <cmath>

namespace tuneloft {

inline constexpr double closed_box_tuning_ratio = 0.0001;

struct transfer_coefficients {
    double h = 0;     // tuning ratio fb / fs (0.0001 for a closed box)
    double h2 = 0;    // sqrt(h)
    double alpha = 0; // compliance ratio vas / vb
    double a1 = 0, a2 = 0, a3 = 0;
    double f1 = 0; // normalising frequency, Hz
};

inline transfer_coefficients coefficients_of(const box& t) {
    transfer_coefficients c;
    c.h = t.enclosure == enclosure_type::ported ? t.fb / t.s.fs : closed_box_tuning_ratio;
    c.alpha = t.vas / t.vb;
    c.h2 = std::sqrt(c.h);
    double qt = t.s.qts;
    double ql = t.qloss;
    c.a1 = c.h2 / ql + (1 / qt) / c.h2;
    c.a2 = (std::pow(c.h, 2) + (c.alpha + 1)) / c.h + (1 / qt) / ql;
    c.a3 = c.h2 / qt + (1 / ql) / c.h2;
    c.f1 = t.s.fs * c.h2;
    return c;
}

// The amplifier's voltage across one driver.
inline double amplifier_voltage(const box& t) {
    return std::sqrt(t.amp_rms * t.s.re);
}
// The level constant: 20 log10(k 50000 V) is the passband SPL for V volts.
inline double level_constant(const box& t) {
    return std::sqrt(std::pow(t.s.fs, 3.0) * t.vas / t.s.qes / t.s.re) / 753.0;
}
// The static cone displacement per volt, metres.
inline double displacement_per_volt(const box& t) {
    return (std::sqrt(t.vas / t.s.fs / t.s.qes / t.s.re) * 0.3535) / std::pow(t.s.size, 2.0);
}

} // namespace tuneloft
