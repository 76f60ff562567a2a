/*
 * Sets a box's starting alignment in closed form from Qts, fs and vas.
 */
#include "alignment/alignments.hpp"

#include "support/math_routines.hpp"

#include <cmath>

namespace tuneloft {

void closed_alignment(box& t) {
    // Qtc ends above Qts, keeping the vb divisor positive: Qts 0.4 gives (0.707/0.4)^2 - 1 = 2.12.
    t.qtc = t.s.qts < 0.707 ? 0.707 : t.s.qts + 0.1;
    t.vb = t.vas / (std::pow(t.qtc / t.s.qts, 2) - 1);
    t.fc = (t.qtc / t.s.qts) * t.s.fs;
    double a = 1 / std::pow(t.qtc, 2) - 2;
    t.f3 = t.fc * std::sqrt((a + std::sqrt(std::pow(a, 2) + 4)) / 2);
    t.enclosure = enclosure_type::closed;
}

void ported_alignment(box& t) {
    double ln_qts = nat_log(t.s.qts);
    t.vb = std::exp(2.87 * ln_qts) * (t.vas * 15);
    t.fb = std::exp(-0.9 * ln_qts) * (t.s.fs * 0.42);
    t.f3 = std::exp(-1.4 * ln_qts) * (t.s.fs * 0.26);
    t.duct = boolean::false_;
    t.enclosure = enclosure_type::ported;
}

} // namespace tuneloft
