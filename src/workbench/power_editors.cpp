/*
 * Prompts for the amplifier power or the box loss Q and applies it to the current design. Both
 * editors read a number, let the engine's setter accept or refuse it, and recompute the response
 * only after it is accepted; otherwise they show the reason and return. A current design must
 * exist before either is called.
 */
#include "workbench/power_editors.hpp"

#include "engine/design_edits.hpp"
#include "engine/edit_texts.hpp"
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

} // namespace

void change_input_power() {
    box& t = current_design();
    clrscr();
    print_power_prompt(t);
    double temp_pow = 0;
    if (!read_double(temp_pow)) {
        message_and_key(power_not_a_number_text);
        return;
    }
    if (edit_refusal refusal = set_amplifier_power(t, temp_pow); refusal != edit_refusal::none) {
        message_and_key(power_refusal_text(refusal, t.design_type));
        return;
    }
    // Exceeding the rating warns but does not refuse: with amp_rms 60 against a rating of 50 the
    // new power stays and the response is still computed. Equal values give no warning.
    if (t.amp_rms > t.s.rms) {
        cprintf("%s", over_rating_warning_text);
        message_and_key(over_rating_damage_text);
    }
    calculate_response_power(t);
}

void change_qloss() {
    box& t = current_design();
    clrscr();
    cprintf("Please enter the Qloss.\n\r");
    double temp_qloss = 0;
    if (!read_double(temp_qloss)) {
        message_and_key(qloss_not_a_number_text);
        return;
    }
    if (edit_refusal refusal = set_qloss(t, temp_qloss); refusal != edit_refusal::none) {
        message_and_key(qloss_refusal_text(refusal));
        return;
    }
    calculate_response(t);
}

} // namespace tuneloft
