#include "alignment/volume_editors.hpp"

#include "alignment/duct_formula.hpp"
#include "platform/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "support/math_routines.hpp"
#include "workbench/design_values.hpp"
#include "workbench/workspace.hpp"

#include <cmath>

namespace tuneloft {

namespace {

constexpr double liters_per_cubic_foot = 28.32;
constexpr const char* invalid_volume = "\n\rInvalid box volume.\n\r";

// The new volume in cubic feet; nothing for an entry that is not a number.
// A zero asks for liters.
bool read_new_volume(double& volume) {
    cprintf("If your desired box volume is in liters, enter a zero now.\n\r");
    cprintf("New box volume (cubic feet)? ");
    if (!read_double(volume))
        return false;
    if (volume == 0) {
        cprintf("New box volume (liters)? ");
        if (!read_double(volume))
            return false;
        volume = volume / liters_per_cubic_foot;
    }
    return true;
}

} // namespace

void change_box_volume() {
    box& t = current_design();
    clrscr();
    double volume = t.vb;
    if (!read_new_volume(volume) || !(volume > 0)) {
        message_and_key(invalid_volume);
        return;
    }
    t.vb = volume;
    if (t.enclosure == enclosure_type::ported) {
        t.fb = std::exp(0.32 * nat_log(t.vas / t.vb)) * t.s.fs;
        if (is_true(t.duct))
            t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    } else {
        t.fc = std::sqrt(t.vas / t.vb + 1) * t.s.fs;
        t.qtc = t.fc * t.s.qts / t.s.fs;
    }
    clear_non_finite_values(t);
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
    t.qtc = temp_qtc;
    t.vb = t.vas / (std::pow(t.qtc / t.s.qts, 2) - 1);
    t.fc = std::sqrt(t.vas / t.vb + 1) * t.s.fs;
    t.qtc = t.fc * t.s.qts / t.s.fs;
    clear_non_finite_values(t);
    calculate_response(t);
    t.change = boolean::true_;
}

} // namespace tuneloft
