/*
 * Edits the current design's box volume or system Q. Input that cannot be read or is refused ends
 * the editor with a message, before the response is recalculated.
 */
#include "alignment/volume_editors.hpp"

#include "alignment/port_editors.hpp"
#include "engine/design_edits.hpp"
#include "engine/edit_texts.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

void change_box_volume() {
    box& t = current_design();
    clrscr();
    cprintf("If your desired box volume is in liters, enter a zero now.\n\r");
    cprintf("New box volume (cubic feet)? ");
    double volume = t.vb;
    if (!read_double(volume)) {
        message_and_key(invalid_volume_text);
        return;
    }
    // Zero is the switch to liters, not a volume. A zero typed at the second prompt goes to
    // resize_box_in_liters as it is.
    bool in_liters = volume == 0;
    if (in_liters) {
        cprintf("New box volume (liters)? ");
        if (!read_double(volume)) {
            message_and_key(invalid_volume_text);
            return;
        }
    }
    edit_refusal refusal = in_liters ? resize_box_in_liters(t, volume) : resize_box(t, volume);
    if (refusal != edit_refusal::none) {
        message_and_key(volume_refusal_text(refusal, in_liters));
        return;
    }
    // The duct length depends on the volume, so a larger box can turn it negative; the system Q
    // editor has no such step.
    drop_a_negative_duct(t);
    calculate_response(t);
}

void change_system_q() {
    box& t = current_design();
    clrscr();
    cprintf("New system Q? ");
    double temp_qtc = 0;
    if (!read_double(temp_qtc)) {
        message_and_key(system_q_not_a_number_text);
        return;
    }
    if (edit_refusal refusal = set_system_q(t, temp_qtc); refusal != edit_refusal::none) {
        message_and_key(system_q_refusal_text(refusal));
        return;
    }
    calculate_response(t);
}

} // namespace tuneloft
