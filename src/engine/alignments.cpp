/*
 * Computes a first closed or ported box from a driver's Qts, Fs and the Vas of its arrangement.
 * configure runs the steps in order: the arrangement's Vas first, then the alignment that reads
 * it, then the loss that depends on the enclosure the alignment has set.
 */
#include "engine/alignments.hpp"

#include "engine/design_values.hpp"
#include "engine/math_routines.hpp"

#include <cmath>

namespace tuneloft {

void closed_alignment(box& t) {
    // Either branch lands above Qts, as 0.8 gives 0.9, so the divisor for vb stays positive.
    t.qtc = t.s.qts < 0.707 ? 0.707 : t.s.qts + 0.1;
    t.vb = t.vas / (std::pow(t.qtc / t.s.qts, 2) - 1);
    t.fc = (t.qtc / t.s.qts) * t.s.fs;
    double a = 1 / std::pow(t.qtc, 2) - 2;
    // At a qtc of 0.707, a is almost 0 and the root almost 1, so f3 equals fc.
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

double arrangement_vas(box_type arrangement, double vas) {
    switch (arrangement) {
    case box_type::single:
        return vas;
    case box_type::isobaric:
        return vas / 2;
    case box_type::push_pull:
    case box_type::side_by_side:
        break;
    }
    return vas * 2;
}

double default_qloss(enclosure_type enclosure) {
    return enclosure == enclosure_type::ported ? 7 : 10000;
}

enclosure_type recommended_enclosure(const driver& d) {
    constexpr double closed_box_qts = 0.38;
    return d.qts > closed_box_qts ? enclosure_type::closed : enclosure_type::ported;
}

void configure(box& t, box_type arrangement, wiring_type wiring, enclosure_type enclosure) {
    // Both alignments read t.vas and not the driver's own t.s.vas, so this must come first.
    t.vas = arrangement_vas(arrangement, t.s.vas);
    t.design_type = arrangement;
    if (arrangement != box_type::single)
        t.wiring = wiring;
    if (enclosure == enclosure_type::ported)
        ported_alignment(t);
    else
        closed_alignment(t);
    t.change = boolean::false_;
    t.qloss = default_qloss(t.enclosure);
    // Last, to catch whatever the divisions left, such as the infinite ratio from a Qts of zero.
    clear_non_finite_values(t);
}

} // namespace tuneloft
