#include "workbench/power_editors.hpp"

#include "platform/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "support/int16_conversion.hpp"
#include "support/showable_value.hpp"
#include "workbench/amplifier_load.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

// The most a 16-bit amp_rms holds.
constexpr double largest_share = 32767;

void print_power_prompt(const box& t) {
    int ohms = nominal_load_ohms(t, true);
    cprintf("Input power (watts at %d %s)? ", ohms, ohms == 1 ? "ohm" : "ohms");
}

} // namespace

void change_input_power() {
    box& t = current_design();
    clrscr();
    print_power_prompt(t);
    double temp_pow = 0;
    if (!read_double(temp_pow)) {
        message_and_key("The amplifier power must be a number.\n\r");
        return;
    }
    // Each of two drivers gets half of the amplifier's output, whatever the
    // wiring.
    bool single = t.design_type == box_type::single;
    double share = single ? temp_pow : temp_pow / 2;
    if (!(share >= 1)) {
        message_and_key(single ? "The amplifier power must be at least 1 watt.\n\r"
                               : "The amplifier power must be at least 2 watts.\n\r");
        return;
    }
    if (!(share < largest_share + 1)) {
        message_and_key("The amplifier power can be at most 32767 watts for each driver.\n\r");
        return;
    }
    t.amp_rms = to_int16(share);
    if (t.amp_rms > t.s.rms) {
        cprintf("Warning: Running a driver at more than it's rated power may cause\n\r");
        message_and_key("damage to the driver!\n\r");
    }
    calculate_response_power(t);
}

void change_qloss() {
    box& t = current_design();
    clrscr();
    cprintf("Please enter the Qloss.\n\r");
    double temp_qloss = 0;
    if (!read_double(temp_qloss)) {
        message_and_key("The Q loss must be a number.\n\r");
        return;
    }
    if (!(temp_qloss >= 3.0)) {
        message_and_key("Accuracy is lost for Qloss less than three.\n\r");
        return;
    }
    if (!is_showable(temp_qloss)) {
        message_and_key("The Q loss must be less than 100000000.\n\r");
        return;
    }
    box changed = t;
    changed.qloss = temp_qloss;
    if (response_lost(t, changed)) {
        message_and_key("Sorry, that Q loss gives a response that cannot be computed.\n\r");
        return;
    }
    t.qloss = temp_qloss;
    calculate_response(t);
}

} // namespace tuneloft
