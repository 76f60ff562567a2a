#include "alignment/volume_editors.hpp"

#include "alignment/duct_formula.hpp"
#include "alignment/port_editors.hpp"
#include "platform/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "support/math_routines.hpp"
#include "support/showable_value.hpp"
#include "workbench/design_values.hpp"
#include "workbench/workspace.hpp"

#include <cmath>

namespace tuneloft {

namespace {

constexpr double liters_per_cubic_foot = 28.32;
constexpr const char* invalid_volume = "\n\rInvalid box volume.\n\r";

// Reads the new volume in cubic feet, a zero first asking for liters. The
// refusal of what was typed, or nullptr when `volume` holds the new volume.
const char* read_new_volume(double& volume) {
    cprintf("If your desired box volume is in liters, enter a zero now.\n\r");
    cprintf("New box volume (cubic feet)? ");
    if (!read_double(volume))
        return invalid_volume;
    if (volume == 0) {
        cprintf("New box volume (liters)? ");
        if (!read_double(volume))
            return invalid_volume;
        if (volume > 0 && !is_showable(volume))
            return "The box volume must be less than 100000000 liters.\n\r";
        volume = volume / liters_per_cubic_foot;
    }
    if (!(volume > 0))
        return invalid_volume;
    if (!is_showable(volume))
        return "The box volume must be less than 100000000 cubic feet.\n\r";
    return nullptr;
}

// The design in a box of `volume` cubic feet: the port retuned and the duct
// lengthened for a ported box, the resonance and Q for a closed one.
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

// The closed box whose system Q is `qtc`, for a driver of lower Qts.
box with_system_q(box t, double qtc) {
    t.qtc = qtc;
    t.vb = t.vas / (std::pow(t.qtc / t.s.qts, 2) - 1);
    t.fc = std::sqrt(t.vas / t.vb + 1) * t.s.fs;
    t.qtc = t.fc * t.s.qts / t.s.fs;
    return t;
}

} // namespace

void change_box_volume() {
    box& t = current_design();
    clrscr();
    double volume = t.vb;
    if (const char* refusal = read_new_volume(volume)) {
        message_and_key(refusal);
        return;
    }
    box changed = resized(t, volume);
    if (!changed_values_showable(t, changed)) {
        message_and_key("Sorry, that box volume gives a design too large to show.\n\r");
        return;
    }
    if (response_lost(t, changed)) {
        message_and_key("Sorry, that box volume gives a response that cannot be computed.\n\r");
        return;
    }
    t = changed;
    drop_a_negative_duct(t);
    calculate_response(t);
    t.change = boolean::true_;
}

void change_system_q() {
    box& t = current_design();
    clrscr();
    cprintf("New system Q? ");
    double temp_qtc = 0;
    if (!read_double(temp_qtc)) {
        message_and_key("The system Q must be a number.\n\r");
        return;
    }
    if (!(t.s.qts < temp_qtc)) {
        message_and_key("Sorry, it must be larger than the driver's Q.\n\r");
        return;
    }
    if (!is_showable(temp_qtc)) {
        message_and_key("The system Q must be less than 100000000.\n\r");
        return;
    }
    box changed = with_system_q(t, temp_qtc);
    if (!changed_values_showable(t, changed)) {
        message_and_key("Sorry, that system Q gives a design too large to show.\n\r");
        return;
    }
    if (response_lost(t, changed)) {
        message_and_key("Sorry, that system Q gives a response that cannot be computed.\n\r");
        return;
    }
    t = changed;
    calculate_response(t);
    t.change = boolean::true_;
}

} // namespace tuneloft
