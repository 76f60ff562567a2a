#include "workbench/power_editors.hpp"

#include "engine/design_edits.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

void print_power_prompt(const box& t) {
    int ohms = nominal_load_ohms(t, true);
    cprintf("Input power (watts at %d %s)? ", ohms, ohms == 1 ? "ohm" : "ohms");
}

const char* power_refusal(edit_refusal refusal, const box& t) {
    if (refusal == edit_refusal::below_one_watt)
        return t.design_type == box_type::single
                   ? "The amplifier power must be at least 1 watt.\n\r"
                   : "The amplifier power must be at least 2 watts.\n\r";
    return "The amplifier power can be at most 32767 watts for each driver.\n\r";
}

const char* qloss_refusal(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::below_three:
        return "Accuracy is lost for Qloss less than three.\n\r";
    case edit_refusal::too_large:
        return "The Q loss must be less than 100000000.\n\r";
    default:
        return "Sorry, that Q loss gives a response that cannot be computed.\n\r";
    }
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
    if (edit_refusal refusal = set_amplifier_power(t, temp_pow); refusal != edit_refusal::none) {
        message_and_key(power_refusal(refusal, t));
        return;
    }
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
    if (edit_refusal refusal = set_qloss(t, temp_qloss); refusal != edit_refusal::none) {
        message_and_key(qloss_refusal(refusal));
        return;
    }
    calculate_response(t);
}

} // namespace tuneloft
