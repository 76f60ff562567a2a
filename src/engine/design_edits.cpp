/*
 * Applies one edit at a time to a box design, and creates, rates and removes designs. Edits of
 * volume, system Q, losses, tuning and duct check the input, build a changed copy with its
 * dependent values recomputed, and pass it through one gate that either stores the whole copy or
 * refuses it. A refused edit therefore leaves the box as it was. The amplifier's power and the
 * dropping of a duct bypass that gate and write their single field directly.
 */
#include "engine/design_edits.hpp"

#include "engine/alignments.hpp"
#include "engine/design_values.hpp"
#include "engine/int16_conversion.hpp"
#include "engine/math_routines.hpp"
#include "engine/response.hpp"
#include "engine/showable_value.hpp"
#include "engine/units.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

// The most a 16-bit amp_rms holds.
constexpr double largest_share = 32767;

// The lowest Q loss the response model stays accurate for.
constexpr double lowest_qloss = 3.0;

// Stores `changed` in `t` unless what the edit changed could not be shown
// again, or the response could no longer be computed.
edit_refusal take_if_showable(box& t, const box& changed, bool response_may_change) {
    if (!changed_values_showable(t, changed))
        return edit_refusal::results_too_large;
    if (response_may_change && response_lost(t, changed))
        return edit_refusal::response_lost;
    t = changed;
    return edit_refusal::none;
}

// A ported box is retuned by volume, so Vb equal to Vas gives the driver's fs, and its duct
// follows the new tuning. Otherwise fc and Qtc rise together: Vas/Vb of 3 gives sqrt(4), twice fs
// and twice Qts.
box resized(box t, double volume) {
    t.vb = volume;
    if (t.enclosure == enclosure_type::ported) {
        t.fb = std::exp(0.32 * nat_log(t.vas / t.vb)) * t.s.fs;
        if (is_true(t.duct))
            t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    } else {
        t.fc = std::sqrt(t.vas / t.vb + 1) * t.s.fs;
        t.qtc = t.fc * t.s.qts / t.s.fs;
    }
    return t;
}

// Inverts the closed-box relation. Qts 0.4 and Qtc 0.8 give Vb = Vas / (2² - 1), a third of Vas.
// Qtc must exceed Qts, or the divisor is zero or negative; set_system_q checks this first.
box with_system_q(box t, double qtc) {
    t.qtc = qtc;
    t.vb = t.vas / (std::pow(t.qtc / t.s.qts, 2) - 1);
    t.fc = std::sqrt(t.vas / t.vb + 1) * t.s.fs;
    // The same value as typed, up to rounding: Qts sqrt(Vas/Vb + 1).
    t.qtc = t.fc * t.s.qts / t.s.fs;
    return t;
}

box retuned(box t, double fb) {
    t.fb = fb;
    if (is_true(t.duct))
        t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    return t;
}

} // namespace

edit_refusal resize_box(box& t, double volume) {
    // Written as a negated comparison so that a NaN is refused too.
    if (!(volume > 0))
        return edit_refusal::not_positive;
    if (!is_showable(volume))
        return edit_refusal::too_large;
    // The change flag is raised only after the new values are stored, so a refusal leaves it alone
    // too.
    edit_refusal refusal = take_if_showable(t, resized(t, volume), true);
    if (refusal == edit_refusal::none)
        t.change = boolean::true_;
    return refusal;
}

edit_refusal resize_box_in_liters(box& t, double liters) {
    // The liters figure is larger than the cubic feet it becomes, so it needs its own check. Zero
    // and negative values pass on to resize_box, which refuses them.
    if (liters > 0 && !is_showable(liters))
        return edit_refusal::too_large;
    return resize_box(t, liters / liters_per_cubic_foot);
}

edit_refusal set_system_q(box& t, double qtc) {
    if (!(t.s.qts < qtc))
        return edit_refusal::not_above_driver_q;
    if (!is_showable(qtc))
        return edit_refusal::too_large;
    edit_refusal refusal = take_if_showable(t, with_system_q(t, qtc), true);
    if (refusal == edit_refusal::none)
        t.change = boolean::true_;
    return refusal;
}

edit_refusal set_qloss(box& t, double qloss) {
    if (!(qloss >= lowest_qloss))
        return edit_refusal::below_three;
    if (!is_showable(qloss))
        return edit_refusal::too_large;
    box changed = t;
    changed.qloss = qloss;
    return take_if_showable(t, changed, true);
}

edit_refusal retune(box& t, double fb) {
    if (!(fb > 0))
        return edit_refusal::not_positive;
    if (!is_showable(fb))
        return edit_refusal::too_large;
    return take_if_showable(t, retuned(t, fb), true);
}

edit_refusal check_duct_count(int ducts) {
    return ducts > 0 ? edit_refusal::none : edit_refusal::not_positive;
}

edit_refusal check_duct_dimension(double inches) {
    if (!(inches > 0))
        return edit_refusal::not_positive;
    if (!is_showable(inches))
        return edit_refusal::too_large;
    return edit_refusal::none;
}

double circular_ducts_area(double diameter, int ducts) {
    return (std::numbers::pi / 4) * std::pow(diameter, 2) * ducts;
}

double rectangular_ducts_area(double width, double height, int ducts) {
    return height * width * ducts;
}

edit_refusal size_duct(box& t, double area) {
    box changed = t;
    changed.duct_area = area;
    changed.duct = boolean::true_;
    changed.duct_length = duct_length_for(changed.duct_area, changed.fb, changed.vb);
    return take_if_showable(t, changed, false);
}

edit_refusal resize_existing_duct(box& t) {
    box changed = t;
    changed.duct_length = duct_length_for(changed.duct_area, changed.fb, changed.vb);
    return take_if_showable(t, changed, false);
}

// The tuning term grows with the area but the end correction only with its square root, so a small
// enough area gives a negative length. Doubling fb quarters the tuning term.
double duct_length_for(double area, double fb, double vb) {
    // The tuning term whole first, then the end correction.
    double tuning_term = duct_tuning_factor * area / (std::pow(fb, 2) * vb);
    return tuning_term - duct_end_correction * std::sqrt(area);
}

// Clears only the flag; the area and length keep their values. True tells the caller that a duct
// was dropped.
bool drop_negative_duct(box& t) {
    if (!is_true(t.duct) || !(t.duct_length < 0))
        return false;
    t.duct = boolean::false_;
    return true;
}

edit_refusal set_amplifier_power(box& t, double watts) {
    double share = t.design_type == box_type::single ? watts : watts / 2;
    if (!(share >= 1))
        return edit_refusal::below_one_watt;
    // Compares with 32768, so a fractional share such as 32767.5 is still accepted.
    if (!(share < largest_share + 1))
        return edit_refusal::above_largest_share;
    t.amp_rms = to_int16(share);
    return edit_refusal::none;
}

std::int16_t starting_amp_rms(const box& t) {
    bool two_in_series = t.wiring == wiring_type::series && t.design_type != box_type::single;
    // Integer division: a rating of 50 starts at 12.
    return two_in_series ? static_cast<std::int16_t>(t.s.rms / 4) : t.s.rms;
}

box new_design(const driver& d, box_type arrangement, wiring_type wiring,
               enclosure_type enclosure) {
    box t{};
    t.s = d;
    // Must precede starting_amp_rms, which reads the arrangement and wiring from the box.
    configure(t, arrangement, wiring, enclosure);
    t.amp_rms = starting_amp_rms(t);
    compute_response(t);
    return t;
}

// Picks the first class that holds the combined Re, limits included; the last class takes
// everything above. Two drivers of 6.4 ohms give 12.8 in series, class 16, and 3.2 in parallel,
// class 4.
int nominal_load_ohms(const box& t, bool with_two_ohm_single_class) {
    if (t.design_type == box_type::single) {
        if (with_two_ohm_single_class && t.s.re <= 2)
            return 2;
        return t.s.re <= 4 ? 4 : 8;
    }
    if (t.wiring == wiring_type::series) {
        double load = t.s.re * 2;
        return load <= 4 ? 4 : load <= 8 ? 8 : 16;
    }
    double load = t.s.re / 2;
    return load <= 1 ? 1 : load <= 2 ? 2 : 4;
}

// The number counts from 1 while v is an index from 0. Removing number 2 of 4 with v at 2 moves v
// to 1, still on the same design.
bool remove_design(box* slots, std::int16_t& count, std::int16_t& v, int number) {
    if (number < 1 || number > count)
        return false;
    if (number == count) {
        // Removing the only design leaves v at -1.
        if (v == number - 1)
            --v;
        --count;
        return true;
    }
    if (v > number - 1)
        --v;
    for (int slot = number - 1; slot <= count - 2; ++slot)
        slots[slot] = slots[slot + 1];
    --count;
    return true;
}

} // namespace tuneloft
