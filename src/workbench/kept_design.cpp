#include "workbench/kept_design.hpp"

#include "engine/design_edits.hpp"
#include "engine/response.hpp"

#include <cstddef>

namespace tuneloft {

namespace {

// Thrown while rebuilding, caught in workbench_design_of.
struct not_for_the_workbench {
    const char* why;
};

void refuse_if(bool refused, const char* why) {
    if (refused)
        throw not_for_the_workbench{why};
}

void refuse_if(edit_refusal refusal, const char* why) {
    refuse_if(refusal != edit_refusal::none, why);
}

// The console would take a line end or a backspace in a text for a move.
bool holds_a_control_character(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size && text[i] != '\0'; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// What the workbench has no editor for, or could not show.
void check_workbench_box(const saved_design& d) {
    refuse_if(holds_a_control_character(d.s.brand, sizeof d.s.brand) ||
                  holds_a_control_character(d.s.model, sizeof d.s.model) ||
                  holds_a_control_character(d.s.name, sizeof d.s.name),
              "a control character in its texts");
    refuse_if(d.other == other_box::bandpass4, "a bandpass4 box");
    refuse_if(d.other == other_box::passive, "a passive-radiator box");
    refuse_if(d.highpass.has_value(), "a high-pass filter");
    refuse_if(has_extras(d.extras), "a voice coil, Bl, Mms or Sd beside its driver's record");
    refuse_if(d.rear_l || d.front_l, "a bandpass box's chamber");
    refuse_if(d.radiator || d.radiator_added_mass_g || d.radiator_xmax_mm, "a passive radiator");
    // The workbench keeps a duct's total area only; a count of more than
    // one would be lost the next time the design is kept.
    refuse_if(d.edits.duct_count && *d.edits.duct_count != 1, "a count of ducts");
    bool ported = d.enclosure == enclosure_type::ported;
    refuse_if(ported && d.edits.qtc, "a system Q for a ported box");
    refuse_if(!ported && d.edits.qloss, "a Q loss for a closed box");
    refuse_if(!ported && d.edits.tuning_hz, "a port frequency for a closed box");
    refuse_if(!ported && d.edits.duct_area_in2, "a duct for a closed box");
}

// A duct the editors would drop changes the design: it is not taken.
void refuse_a_negative_duct(const box& t) {
    refuse_if(is_true(t.duct) && t.duct_length < 0, "a duct too short");
}

box rebuilt(const saved_design& d) {
    box t = new_design(d.s, d.arrangement, d.wiring, d.enclosure);
    const design_edit_values& e = d.edits;
    if (e.volume_ft3 || e.volume_l) {
        refuse_if(e.volume_l ? resize_box_in_liters(t, *e.volume_l) : resize_box(t, *e.volume_ft3),
                  "its volume is refused");
        compute_response(t);
    }
    if (e.qtc) {
        refuse_if(set_system_q(t, *e.qtc), "its system Q is refused");
        compute_response(t);
    }
    if (e.qloss) {
        refuse_if(set_qloss(t, *e.qloss), "its Q loss is refused");
        compute_response(t);
    }
    if (e.tuning_hz) {
        refuse_if(retune(t, *e.tuning_hz), "its port frequency is refused");
        compute_response(t);
    }
    if (e.duct_area_in2) {
        refuse_if(!(*e.duct_area_in2 > 0) || size_duct(t, *e.duct_area_in2) != edit_refusal::none,
                  "its duct is refused");
        refuse_a_negative_duct(t);
    }
    if (e.power_w) {
        refuse_if(set_amplifier_power(t, *e.power_w), "its power is refused");
        compute_response_power(t);
    }
    return t;
}

} // namespace

std::optional<box> workbench_design_of(const saved_design& d, std::string& why) {
    try {
        check_workbench_box(d);
        return rebuilt(d);
    } catch (const not_for_the_workbench& refused) {
        why = refused.why;
        return std::nullopt;
    }
}

} // namespace tuneloft
