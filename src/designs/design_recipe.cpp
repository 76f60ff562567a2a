/*
 * Turns a saved design into a built box and the electrical circuit that the extended quantities
 * are worked out from, or throws a refusal at the first input it cannot use. One of three
 * builders, for a closed or ported, a bandpass or a passive-radiator box, starts from a fresh
 * design, applies the edits in a fixed order and then takes the circuit from the finished box. The
 * voice coil's extras, the drive and the high-pass filter go into that circuit afterwards, so they
 * must follow the builder, which assigns the circuit whole. Findings that do not stop the build
 * are collected as warnings in the same result.
 */
#include "designs/design_recipe.hpp"

#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "engine/driver_extras.hpp"
#include "engine/driver_formulas.hpp"
#include "engine/edit_texts.hpp"
#include "engine/formatted_text.hpp"
#include "engine/response.hpp"
#include "engine/showable_value.hpp"
#include "engine/units.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

// The refusal texts below spell out 20000 hz and 1 to 16 as plain words, so a change to either
// constant needs its text changed too.
constexpr double highest_corner_hz = 20000;
constexpr int most_radiators = 16;

// Each refusal names the input it is about, by the command line's option
// name: "volume", "qtc", "rear" and so on.
void refuse_if(edit_refusal refusal, const char* input, const char* text) {
    // Does nothing for edit_refusal::none, so callers can pass every edit's result straight
    // through, with a text worked out before it is known whether there is a refusal.
    if (refusal != edit_refusal::none)
        throw refused_about(input, plain_text(text));
}

// Never returns, which the callers rely on: build_bandpass, for one, reads its optional inputs
// straight after the checks that refuse when they are missing.
[[noreturn]] void refuse(const char* input, const std::string& why) {
    throw refused_about(input, why);
}

// The type is read from the box as built, not from the recipe, so this must come after
// configure_driver.
void require_ported(const box& t, const char* input, const char* what) {
    if (t.enclosure != enclosure_type::ported)
        refuse(input, std::string(what) + " is for a ported box; this one is closed");
}

void require_closed(const box& t, const char* input, const char* what) {
    if (t.enclosure == enclosure_type::ported)
        refuse(input, std::string(what) + " is for a closed box; a ported box has a Q loss");
}

// A duct that comes out with a negative length is a warning and not a refusal, so the design still
// gets built. The volume and tuning edits call this before compute_response, so that the response
// is worked out on the box as it is left here.
void note_a_dropped_duct(built_design& d) {
    if (drop_negative_duct(d.t))
        d.warnings.push_back(plain_text(duct_too_short_text));
}

// Inputs that a kind of box has no use for are refused rather than ignored, so nobody takes a
// result for one that includes them.
void refuse_given(bool given, const char* input, const char* what, const char* box) {
    if (given)
        refuse(input, std::string(what) + " is not for a " + box);
}

// The workbench's volume edit, in cubic feet or liters.
void edit_volume(built_design& d, const design_edit_values& e) {
    // Without a volume the box keeps the one that new_design gave it.
    if (!e.volume_l && !e.volume_ft3)
        return;
    // Liters win where both units are given, and the choice also picks the unit of the refusal
    // text.
    bool in_liters = e.volume_l.has_value();
    edit_refusal r =
        in_liters ? resize_box_in_liters(d.t, *e.volume_l) : resize_box(d.t, *e.volume_ft3);
    refuse_if(r, "volume", volume_refusal_text(r, in_liters));
    note_a_dropped_duct(d);
    compute_response(d.t);
}

// Runs last of the edits in all three builders, just before the circuit is taken from the box.
// Power above the driver's rating is accepted with a warning.
void edit_power(built_design& d, const design_edit_values& e) {
    if (!e.power_w)
        return;
    box& t = d.t;
    edit_refusal r = set_amplifier_power(t, *e.power_w);
    refuse_if(r, "power", power_refusal_text(r, t.design_type));
    if (t.amp_rms > t.s.rms)
        d.warnings.push_back(plain_text(over_rating_warning_text) + " " +
                             plain_text(over_rating_damage_text));
    compute_response_power(t);
}

void configure_driver(built_design& d, const saved_design& r, enclosure_type enclosure) {
    d.t = new_design(r.s, r.arrangement, r.wiring, enclosure);
}

// The edits run one after another on the same box, each on what the earlier ones left: volume,
// then system Q or Q loss, then tuning, then the duct, then power. The duct follows volume and
// tuning so that it is sized for the final box. The circuit is taken at the end because a later
// edit of the box would not reach it.
void build_workbench_box(built_design& d, const saved_design& r) {
    box& t = d.t;
    const design_edit_values& e = r.edits;
    refuse_given(r.rear_l.has_value(), "rear", "A rear or front chamber", "closed or ported box");
    refuse_given(r.front_l.has_value(), "front", "A rear or front chamber", "closed or ported box");
    refuse_given(r.radiator || r.radiator_added_mass_g || r.radiator_xmax_mm, "radiator",
                 "A radiator", "closed or ported box");
    configure_driver(d, r, r.enclosure);
    edit_volume(d, e);
    if (e.qtc) {
        require_closed(t, "qtc", "The system Q");
        edit_refusal x = set_system_q(t, *e.qtc);
        refuse_if(x, "qtc", system_q_refusal_text(x));
        compute_response(t);
    }
    if (e.qloss) {
        require_ported(t, "qloss", "The Q loss");
        edit_refusal x = set_qloss(t, *e.qloss);
        refuse_if(x, "qloss", qloss_refusal_text(x));
        compute_response(t);
    }
    if (e.tuning_hz) {
        require_ported(t, "tuning", "The port frequency");
        edit_refusal x = retune(t, *e.tuning_hz);
        refuse_if(x, "tuning", port_frequency_refusal_text(x));
        note_a_dropped_duct(d);
        compute_response(t);
    }
    if (e.duct_area_in2) {
        require_ported(t, "duct", "A duct");
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // numbers; the other range checks here do the same.
        if (!(*e.duct_area_in2 > 0))
            refuse("duct", plain_text(duct_dimension_refusal_text(edit_refusal::not_positive)));
        refuse_if(size_duct(t, *e.duct_area_in2), "duct", duct_size_refusal_text);
        note_a_dropped_duct(d);
    }
    edit_power(d, e);
    d.circuit = circuit_of(t);
}

// A chamber's volume in liters, as the volume editor takes one.
double chamber_m3(double liters, const char* input, const char* chamber) {
    // Zero, negative numbers and NaN stop here; what is left but cannot be shown is refused as too
    // large.
    if (!(liters > 0))
        refuse(input, std::string("The ") + chamber + " volume must be a number above zero.");
    if (!is_showable(liters))
        refuse(input, plain_text(volume_refusal_text(edit_refusal::too_large, true)));
    return cubic_metres_of_program_liters(liters);
}

// For the boxes whose own design is a closed one and so cannot hold a Q loss: the value goes into
// the circuit instead. Exactly 3 is accepted, and a missing value takes the ported default.
double qloss_of(const design_edit_values& e) {
    if (!e.qloss)
        return default_qloss(enclosure_type::ported);
    double q = *e.qloss;
    if (!(q >= 3))
        refuse("qloss", plain_text(qloss_refusal_text(edit_refusal::below_three)));
    if (!is_showable(q))
        refuse("qloss", plain_text(qloss_refusal_text(edit_refusal::too_large)));
    return q;
}

// The box in d.t stays a closed one of the rear chamber's volume; the front chamber, its tuning
// and its port exist only in d.front and d.circuit. Both chambers and the tuning are required,
// since there is no default to fall back on.
void build_bandpass(built_design& d, const saved_design& r) {
    const design_edit_values& e = r.edits;
    refuse_given(e.volume_ft3 || e.volume_l, "volume", "A box volume",
                 "bandpass box; it has a rear and a front chamber");
    refuse_given(e.qtc.has_value(), "qtc", "A system Q", "bandpass box");
    refuse_given(r.radiator || r.radiator_added_mass_g || r.radiator_xmax_mm, "radiator",
                 "A radiator", "bandpass box");
    if (!r.rear_l)
        refuse("rear", "A bandpass box needs the volume of its closed rear chamber.");
    if (!r.front_l)
        refuse("front", "A bandpass box needs the volume of its ported front chamber.");
    if (!e.tuning_hz)
        refuse("tuning", "A bandpass box needs the tuning of its front chamber.");
    configure_driver(d, r, enclosure_type::closed);
    // The driver closed in the rear chamber: the box the bandpass one is
    // compared with.
    chamber_m3(*r.rear_l, "rear", "rear chamber's");
    // The call above is made for its refusals alone and its result is dropped; the resize takes
    // the liters as typed.
    edit_refusal x = resize_box_in_liters(d.t, *r.rear_l);
    refuse_if(x, "rear", volume_refusal_text(x, true));
    compute_response(d.t);
    double front = chamber_m3(*r.front_l, "front", "front chamber's");
    double fb = *e.tuning_hz;
    if (!(fb > 0))
        refuse("tuning", plain_text(port_frequency_refusal_text(edit_refusal::not_positive)));
    if (!is_showable(fb))
        refuse("tuning", plain_text(port_frequency_refusal_text(edit_refusal::too_large)));
    double qloss = qloss_of(e);
    if (e.duct_area_in2) {
        double area = *e.duct_area_in2;
        if (!(area > 0))
            refuse("duct", plain_text(duct_dimension_refusal_text(edit_refusal::not_positive)));
        // The duct formula takes square inches, hertz and cubic feet, so the front volume is
        // turned back from cubic metres.
        double length = duct_length_for(area, fb, front / cubic_metres_per_cubic_foot);
        if (!is_showable(area) || !is_showable(length))
            refuse("duct", plain_text(duct_size_refusal_text));
        // With a negative length d.front keeps no duct, and the port area below becomes 0; the
        // chamber's tuning is still used as given.
        if (length < 0)
            d.warnings.push_back(plain_text(duct_too_short_text));
        else
            d.front = {true, area, length};
    }
    edit_power(d, e);
    // Starts from the closed box's circuit and then changes it into a bandpass one, so these
    // assignments must stay after circuit_of.
    d.circuit = circuit_of(d.t);
    d.circuit.kind = circuit_box::bandpass4;
    d.circuit.front_m3 = front;
    d.circuit.fb_hz = fb;
    d.circuit.qloss = qloss;
    // Square inches to square metres: 10 in2 becomes 10 * 0.0254 * 0.0254 = 0.00645 m2.
    d.circuit.port_area_m2 =
        d.front.duct ? d.front.area_in2 * metres_per_inch * metres_per_inch : 0;
}

// Needs r.radiator to be set, which build_passive checks first. The radiator is described either
// by fs with Vas or by moving mass with compliance; fs decides which pair is read, and both end as
// mass, compliance and resistance in SI units.
passive_radiator radiator_of(const saved_design& r) {
    const radiator_values& v = *r.radiator;
    if (v.count < 1 || v.count > most_radiators)
        refuse("radiator", "The number of radiators must be a whole number from 1 to 16.");
    if (!(v.diameter_cm > 0) || !is_showable(v.diameter_cm))
        refuse("radiator", "The radiator's diameter must be a number above zero.");
    if (!(v.qms > 0) || !is_showable(v.qms))
        refuse("radiator", "The radiator's Qms must be a number above zero.");
    passive_radiator p;
    p.count = v.count;
    double diameter = v.diameter_cm / 100;
    // The area of one radiator, not of all of them: 20 cm gives pi / 4 * 0.2 * 0.2 = 0.0314 m2.
    p.sd = std::numbers::pi / 4 * diameter * diameter;
    if (v.fs_hz) {
        if (!(*v.fs_hz > 0) || !is_showable(*v.fs_hz))
            refuse("radiator", "The radiator's fs must be a number above zero.");
        if (!(*v.vas_l > 0) || !is_showable(*v.vas_l))
            refuse("radiator", "The radiator's Vas must be a number above zero.");
        // Vas = density * c^2 * Sd^2 * Cms, solved for the compliance, with Vas in cubic metres.
        p.cms = *v.vas_l / 1000 / (air_density * speed_of_sound * speed_of_sound * p.sd * p.sd);
        double omega = 2 * std::numbers::pi * *v.fs_hz;
        // The mass that resonates with that compliance at fs: at 20 Hz omega is 125.7, and with
        // 0.001 m/N the mass is 1 / (15791 * 0.001) = 0.0633 kg.
        p.mms = 1 / (omega * omega * p.cms);
    } else {
        if (!(*v.mms_g > 0) || !is_showable(*v.mms_g))
            refuse("radiator", "The radiator's moving mass must be a number above zero.");
        if (!(*v.cms_mm_per_n > 0) || !is_showable(*v.cms_mm_per_n))
            refuse("radiator", "The radiator's compliance must be a number above zero.");
        p.mms = *v.mms_g / 1000;
        p.cms = *v.cms_mm_per_n / 1000;
    }
    // Its resistance from its own resonance; added mass lowers that, not
    // the losses.
    p.rms = std::sqrt(p.mms / p.cms) / v.qms;
    if (r.radiator_added_mass_g) {
        if (!std::isfinite(*r.radiator_added_mass_g) || !is_showable(*r.radiator_added_mass_g))
            refuse("radiator-mass", "The radiator's added mass must be a number.");
        // The added mass may be negative, as long as the total stays above zero: -20 g on a 100 g
        // radiator leaves 80 g.
        p.mms += *r.radiator_added_mass_g / 1000;
        if (!(p.mms > 0))
            refuse("radiator-mass",
                   "The radiator's moving mass with the added mass must be above zero.");
    }
    if (r.radiator_xmax_mm) {
        if (!(*r.radiator_xmax_mm >= 0) || !is_showable(*r.radiator_xmax_mm))
            refuse("radiator-xmax", "The radiator's Xmax must be a number, zero or more.");
        p.xmax_mm = *r.radiator_xmax_mm;
    }
    return p;
}

// Built on a closed box, so volume and system Q are edited as for one, and the radiators and the Q
// loss are put into the circuit afterwards.
void build_passive(built_design& d, const saved_design& r) {
    const design_edit_values& e = r.edits;
    refuse_given(r.rear_l.has_value(), "rear", "A rear or front chamber", "passive-radiator box");
    refuse_given(r.front_l.has_value(), "front", "A rear or front chamber", "passive-radiator box");
    refuse_given(e.tuning_hz.has_value(), "tuning", "A port frequency",
                 "passive-radiator box; its radiators tune it");
    refuse_given(e.duct_area_in2.has_value(), "duct", "A duct", "passive-radiator box");
    if (!r.radiator)
        refuse("radiator", "A passive-radiator box needs its radiators.");
    passive_radiator radiator = radiator_of(r);
    configure_driver(d, r, enclosure_type::closed);
    edit_volume(d, e);
    if (e.qtc) {
        edit_refusal x = set_system_q(d.t, *e.qtc);
        refuse_if(x, "qtc", system_q_refusal_text(x));
        compute_response(d.t);
    }
    double qloss = qloss_of(e);
    edit_power(d, e);
    d.circuit = circuit_of(d.t);
    d.circuit.kind = circuit_box::passive;
    d.circuit.radiator = radiator;
    d.circuit.qloss = qloss;
    // Comes last because the tuning is worked out from the circuit, which must already hold the
    // radiator and the box's kind.
    d.circuit.fb_hz = radiator_tuning_hz(d.circuit);
}

constexpr double unknown_power_drive_v = 2.83;

// Two drivers in series split the amplifier's voltage evenly; in any other case each driver gets
// all of it.
bool two_in_series(const box& t) {
    return t.design_type != box_type::single && t.wiring == wiring_type::series;
}

// The circuit driven by the amplifier's power as typed, or by a voltage;
// without either, by the power the workbench starts the design with.
void set_drive(built_design& d, const design_edit_values& e) {
    // The circuit is driven by the voltage across one driver, while d.drive reports what the
    // amplifier delivers. A given voltage goes before a given power here, though the power has by
    // then been set on the box too.
    const box& t = d.t;
    double drivers = driver_count(t);
    double across_one;
    if (e.voltage_v) {
        double v = *e.voltage_v;
        if (!(v > 0) || !is_showable(v))
            refuse("voltage", "The voltage must be a number above zero.");
        across_one = two_in_series(t) ? v / 2 : v;
        d.drive.by_voltage = true;
    } else if (!e.power_w && amplifier_total_w(t) <= 0) {
        // A driver whose rating is not known starts at 0 W: its extended
        // quantities would be silence, so they take the voltage crossover
        // tools take.
        across_one = two_in_series(t) ? unknown_power_drive_v / 2 : unknown_power_drive_v;
        d.drive.by_voltage = true;
        d.warnings.push_back(formatted("The driver's power rating is not known (0 W) and no power "
                                       "is given: the extended quantities are at %.2f V.",
                                       unknown_power_drive_v));
    } else {
        // The power is the total for all drivers, shared equally. With 200 W into two drivers of 8
        // ohms Re, each takes 100 W and sqrt(100 * 8) = 28.3 V; wired in series the amplifier
        // gives 56.6 V.
        double total = e.power_w ? *e.power_w : static_cast<double>(amplifier_total_w(t));
        across_one = std::sqrt(total / drivers * t.s.re);
    }
    d.circuit.voltage = across_one;
    d.drive.amplifier_v = two_in_series(t) ? 2 * across_one : across_one;
    // Worked out from the voltage in every case, so a design driven by voltage reports a power as
    // well; it is the power into Re, not into the impedance at some frequency.
    d.drive.power_w = drivers * across_one * across_one / t.s.re;
}

highpass_filter highpass_of(const highpass_values& h) {
    // The second test also refuses infinity; the limit itself is allowed.
    if (!(h.corner_hz > 0) || !(h.corner_hz <= highest_corner_hz))
        refuse("highpass",
               "The high-pass frequency must be a number above zero, at most 20000 hz.");
    if (h.order < 1 || h.order > 4)
        refuse("highpass", "The high-pass order must be 1, 2, 3 or 4.");
    if (h.q && h.order != 2)
        refuse("highpass", "A high-pass Q is for order 2 only.");
    if (h.q && !(*h.q > 0 && *h.q < 100))
        refuse("highpass", "The high-pass Q must be a number above zero and below 100.");
    // A Q of 0 means none was given; it cannot be mistaken for a typed one, because those must be
    // above zero.
    return {h.order, h.corner_hz, h.q.value_or(0)};
}

// The switch has no default, so a compiler can warn when a new refusal lacks its text. take_extras
// asks only when there is a refusal.
const char* extras_refusal_text(extras_refusal r) {
    switch (r) {
    case extras_refusal::voice_coil_not_usable:
        return "The voice coil's K must be zero or more and its exponent n above 0 and at most 1.";
    case extras_refusal::bl_not_positive:
        return "The driver's Bl must be a number above zero.";
    case extras_refusal::mms_not_positive:
        return "The driver's Mms must be a number above zero.";
    case extras_refusal::sd_not_positive:
        return "The driver's Sd must be a number above zero.";
    case extras_refusal::none:
        break;
    }
    return "";
}

// The driver's voice coil and piston into the circuit, and a line for a
// given Bl or Mms that the record's values do not give.
void take_extras(built_design& d, const saved_design& r) {
    const driver_extras& x = r.extras;
    // Thrown without an input's name, unlike the refusals above, since the extras belong to the
    // driver and not to one option.
    if (extras_refusal why = check_extras(x); why != extras_refusal::none)
        throw refused_input(extras_refusal_text(why));
    // Writes into the circuit, so the builder must have assigned it already.
    d.circuit.driver = lumped_driver_of(d.t, x);
    // A disagreement only warns. The masses are held in kilograms and shown in grams.
    extras_agreement a = agreement_of(r.s, x);
    if (a.bl_disagrees)
        d.warnings.push_back(formatted("The driver's Bl %.2f T m is not the %.2f T m its fs, Qes, "
                                       "Re, Vas and Sd give; every curve takes the record's.",
                                       x.bl_tm, a.record_bl_tm));
    if (a.mms_disagrees)
        d.warnings.push_back(formatted("The driver's Mms %.1f g is not the %.1f g its fs, Vas "
                                       "and Sd give; every curve takes the record's.",
                                       x.mms_kg * 1000, a.record_mms_kg * 1000));
}

} // namespace

// Returns a complete design or throws; a refusal anywhere below leaves no partial result.
built_design build_design(const saved_design& recipe) {
    built_design d;
    const driver& s = recipe.s;
    // For a Qes of 0.4 and a Qms of 4 the warning would show 1.6 / 4.4 = 0.364 beside the record's
    // Qts.
    if (q_values_disagree(s.qes, s.qms, s.qts))
        d.warnings.push_back(formatted("The driver's Qts %.3f is not Qes Qms / (Qes + Qms) = %.3f "
                                       "of its Qes %.3f and Qms %.3f; every curve takes its Qts.",
                                       s.qts, total_q(s.qes, s.qms), s.qes, s.qms));
    switch (recipe.other) {
    case other_box::none:
        build_workbench_box(d, recipe);
        break;
    case other_box::bandpass4:
        build_bandpass(d, recipe);
        break;
    case other_box::passive:
        build_passive(d, recipe);
        break;
    }
    if (has_extras(recipe.extras))
        take_extras(d, recipe);
    // Reads the finished box for its wiring, number of drivers and amplifier power, then replaces
    // the circuit's voltage.
    set_drive(d, recipe.edits);
    if (recipe.highpass)
        d.circuit.highpass = highpass_of(*recipe.highpass);
    return d;
}

} // namespace tuneloft
