/*
 * Builds a computed box from a saved recipe: the driver is copied in and configured, then each
 * edit that is present changes the same box in turn. Most edits are followed by a new response, so
 * that the next one starts from current values. The editors report a refusal as a value, which
 * refuse_if throws, abandoning the half-built design. A dropped duct or an amplifier above the
 * rating only adds a warning to the result.
 */
#include "cli/design_recipe.hpp"

#include "cli/cli_errors.hpp"
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "engine/edit_texts.hpp"
#include "engine/response.hpp"

namespace tuneloft {

namespace {

// The caller's text is looked up before the refusal is tested, so the text functions are also
// called with edit_refusal::none.
void refuse_if(edit_refusal refusal, const char* text) {
    if (refusal != edit_refusal::none)
        throw refused_input(plain_text(text));
}

void require_ported(const box& t, const char* what) {
    if (t.enclosure != enclosure_type::ported)
        throw refused_input(std::string(what) + " is for a ported box; this one is closed");
}

void require_closed(const box& t, const char* what) {
    if (t.enclosure == enclosure_type::ported)
        throw refused_input(std::string(what) + " is for a closed box; a ported box has a Q loss");
}

void note_a_dropped_duct(built_design& d) {
    if (drop_negative_duct(d.t))
        d.warnings.push_back(plain_text(duct_too_short_text));
}

} // namespace

built_design build_design(const saved_design& recipe) {
    built_design d;
    box& t = d.t;
    const design_edit_values& e = recipe.edits;
    t.s = recipe.s;
    configure(t, recipe.arrangement, recipe.wiring, recipe.enclosure);
    // The starting power is worked out from the box, so configure must have filled it first.
    t.amp_rms = starting_amp_rms(t);
    compute_response(t);
    if (e.volume_l || e.volume_ft3) {
        // When both volumes are present the litres are used and the cubic feet ignored.
        bool in_liters = e.volume_l.has_value();
        edit_refusal r =
            in_liters ? resize_box_in_liters(t, *e.volume_l) : resize_box(t, *e.volume_ft3);
        refuse_if(r, volume_refusal_text(r, in_liters));
        note_a_dropped_duct(d);
        compute_response(t);
    }
    if (e.qtc) {
        require_closed(t, "The system Q");
        edit_refusal r = set_system_q(t, *e.qtc);
        refuse_if(r, system_q_refusal_text(r));
        compute_response(t);
    }
    if (e.qloss) {
        require_ported(t, "The Q loss");
        edit_refusal r = set_qloss(t, *e.qloss);
        refuse_if(r, qloss_refusal_text(r));
        compute_response(t);
    }
    if (e.tuning_hz) {
        require_ported(t, "The port frequency");
        edit_refusal r = retune(t, *e.tuning_hz);
        refuse_if(r, port_frequency_refusal_text(r));
        note_a_dropped_duct(d);
        compute_response(t);
    }
    if (e.duct_area_in2) {
        require_ported(t, "A duct");
        // The negated comparison refuses NaN along with zero and negative areas.
        if (!(*e.duct_area_in2 > 0))
            throw refused_input(
                plain_text(duct_dimension_refusal_text(edit_refusal::not_positive)));
        refuse_if(size_duct(t, *e.duct_area_in2), duct_size_refusal_text);
        note_a_dropped_duct(d);
    }
    if (e.power_w) {
        edit_refusal r = set_amplifier_power(t, *e.power_w);
        refuse_if(r, power_refusal_text(r, t.design_type));
        // Strictly above: 100 W on a 100 W driver gives no warning.
        if (t.amp_rms > t.s.rms)
            d.warnings.push_back(plain_text(over_rating_warning_text) + " " +
                                 plain_text(over_rating_damage_text));
        compute_response_power(t);
    }
    return d;
}

} // namespace tuneloft
