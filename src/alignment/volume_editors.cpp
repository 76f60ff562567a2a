#include "alignment/volume_editors.hpp"

#include "alignment/port_editors.hpp"
#include "engine/design_edits.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

constexpr const char* invalid_volume = "\n\rInvalid box volume.\n\r";

// What the user reads for a volume the engine refused.
const char* volume_refusal(edit_refusal refusal, bool in_liters) {
    switch (refusal) {
    case edit_refusal::too_large:
        return in_liters ? "The box volume must be less than 100000000 liters.\n\r"
                         : "The box volume must be less than 100000000 cubic feet.\n\r";
    case edit_refusal::results_too_large:
        return "Sorry, that box volume gives a design too large to show.\n\r";
    case edit_refusal::response_lost:
        return "Sorry, that box volume gives a response that cannot be computed.\n\r";
    default:
        return invalid_volume;
    }
}

const char* system_q_refusal(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::not_above_driver_q:
        return "Sorry, it must be larger than the driver's Q.\n\r";
    case edit_refusal::too_large:
        return "The system Q must be less than 100000000.\n\r";
    case edit_refusal::results_too_large:
        return "Sorry, that system Q gives a design too large to show.\n\r";
    default:
        return "Sorry, that system Q gives a response that cannot be computed.\n\r";
    }
}

} // namespace

void change_box_volume() {
    box& t = current_design();
    clrscr();
    cprintf("If your desired box volume is in liters, enter a zero now.\n\r");
    cprintf("New box volume (cubic feet)? ");
    double volume = t.vb;
    if (!read_double(volume)) {
        message_and_key(invalid_volume);
        return;
    }
    bool in_liters = volume == 0;
    if (in_liters) {
        cprintf("New box volume (liters)? ");
        if (!read_double(volume)) {
            message_and_key(invalid_volume);
            return;
        }
    }
    edit_refusal refusal = in_liters ? resize_box_in_liters(t, volume) : resize_box(t, volume);
    if (refusal != edit_refusal::none) {
        message_and_key(volume_refusal(refusal, in_liters));
        return;
    }
    drop_a_negative_duct(t);
    calculate_response(t);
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
    if (edit_refusal refusal = set_system_q(t, temp_qtc); refusal != edit_refusal::none) {
        message_and_key(system_q_refusal(refusal));
        return;
    }
    calculate_response(t);
}

} // namespace tuneloft
