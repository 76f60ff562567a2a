/*
 * Turns options typed as text into a design recipe. A front-end first hands each name and text to
 * set_design_option, which stores most texts unread and reads just the grid and build options at
 * once. recipe_of then starts from a kept design or from a named driver in its recommended box,
 * and reads the stored texts into it. An empty text means that the option was not given and leaves
 * the design's own value. A text that cannot be read ends in a refusal naming the option, so a bad
 * volume is reported by recipe_of and a bad "from" already when it is set.
 */
#include "designs/design_options.hpp"

#include "designs/design_output.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "engine/alignments.hpp"
#include "engine/edit_texts.hpp"

#include <cmath>

namespace tuneloft {

namespace {

// The parsers answer an empty optional for a text they cannot read; here that becomes a refusal
// under the option's name, so a missing number never reaches the edits.
double number_or_refuse(const std::optional<double>& value, const char* input,
                        const char* console_text) {
    if (!value)
        throw refused_about(input, plain_text(console_text));
    return *value;
}

// The configuration and edits given, over those of the design.
void apply_options(const design_options& o, saved_design& d) {
    apply_shared_design_options(o.shared, d);
    if (!o.enclosure.empty())
        set_box(d, o.enclosure);
    design_edit_values& e = d.edits;
    if (!o.volume.empty()) {
        std::optional<volume_value> v = volume_value_of(o.volume);
        if (!v)
            throw refused_about("volume", plain_text(invalid_volume_text));
        // Both units are cleared before one is set, so that the edits never hold two volumes: 2
        // cubic feet over a kept 50 litres leaves volume_l empty and volume_ft3 at 2.
        e.volume_ft3.reset();
        e.volume_l.reset();
        (v->in_liters ? e.volume_l : e.volume_ft3) = v->value;
    }
    if (!o.qtc.empty())
        e.qtc = number_or_refuse(plain_number(o.qtc), "qtc", system_q_not_a_number_text);
    if (!o.qloss.empty())
        e.qloss = number_or_refuse(plain_number(o.qloss), "qloss", qloss_not_a_number_text);
    if (!o.tuning.empty())
        e.tuning_hz = number_or_refuse(hertz_of(o.tuning), "tuning",
                                       port_frequency_refusal_text(edit_refusal::not_positive));
    if (!o.duct.empty()) {
        std::optional<duct_request> duct = duct_request_of(o.duct);
        if (!duct)
            throw refused_about("duct", "--duct must be NxD (N circular ducts of diameter D) or "
                                        "NxWxH, not \"" +
                                            o.duct + "\"");
        // Area and count are set together, because the builder's numbers later divide the duct
        // area by the count to get the size of one duct.
        e.duct_area_in2 = duct_area_of(*duct);
        e.duct_count = plain_number(duct->count);
    }
    if (!o.power.empty())
        e.power_w = power_of(o.power);
    if (!o.voltage.empty())
        e.voltage_v = voltage_of(o.voltage);
    // The chamber volumes are fields of the design itself, not of its edits.
    if (!o.rear.empty())
        d.rear_l = chamber_liters(o.rear, "rear");
    if (!o.front.empty())
        d.front_l = chamber_liters(o.front, "front");
}

// Quotes the typed text in the refusal, since the parser itself only says that it found no
// frequency.
double frequency_option(const char* input, const std::string& text) {
    std::optional<double> hz = hertz_of(text);
    if (!hz)
        throw refused_about(input, "--" + std::string(input) +
                                       " must be a frequency in Hz, not \"" + text + "\"");
    return *hz;
}

// An empty text counts as true, so that naming the option without a value switches it on. The
// words are compared as they stand: "True" is refused.
bool flag_option(const char* input, const std::string& text) {
    if (text.empty() || text == "1" || text == "true" || text == "yes")
        return true;
    if (text == "0" || text == "false" || text == "no")
        return false;
    throw refused_about(input,
                        "--" + std::string(input) + " is true or false, not \"" + text + "\"");
}

// A function finds the field, not a member pointer, because some texts lie in the nested builder
// options, which a pointer to a member of design_options cannot reach.
struct text_option {
    const char* name;
    std::string* (*field)(design_options&);
};

// The design's own options that are texts, as the command line names them.
constexpr text_option text_options[] = {
    {"box", [](design_options& o) { return &o.enclosure; }},
    {"volume", [](design_options& o) { return &o.volume; }},
    {"qtc", [](design_options& o) { return &o.qtc; }},
    {"qloss", [](design_options& o) { return &o.qloss; }},
    {"tuning", [](design_options& o) { return &o.tuning; }},
    {"duct", [](design_options& o) { return &o.duct; }},
    {"power", [](design_options& o) { return &o.power; }},
    {"voltage", [](design_options& o) { return &o.voltage; }},
    {"rear", [](design_options& o) { return &o.rear; }},
    {"front", [](design_options& o) { return &o.front; }},
    {"driver-displacement", [](design_options& o) { return &o.builder.driver_displacement; }},
    {"bracing", [](design_options& o) { return &o.builder.bracing; }},
    {"panel", [](design_options& o) { return &o.builder.panel; }},
    {"ratio", [](design_options& o) { return &o.builder.ratio; }},
    {"max-port-velocity", [](design_options& o) { return &o.builder.port_velocity_limit; }},
};

// These fields are direct members of shared_design_options, so a member pointer is enough.
struct shared_option {
    const char* name;
    std::string shared_design_options::*field;
};

// set_design_option looks here too, before its own table, so a shared option needs its row in this
// table only.
constexpr shared_option shared_options[] = {
    {"driver", &shared_design_options::driver_name},
    {"arrangement", &shared_design_options::arrangement},
    {"wiring", &shared_design_options::wiring},
    {"highpass", &shared_design_options::highpass},
    {"radiator", &shared_design_options::radiator},
    {"radiator-mass", &shared_design_options::radiator_mass},
    {"radiator-xmax", &shared_design_options::radiator_xmax},
    {"le", &shared_design_options::le},
    {"vc-k", &shared_design_options::vc_k},
    {"vc-n", &shared_design_options::vc_n},
    {"bl", &shared_design_options::bl},
    {"mms", &shared_design_options::mms},
    {"sd", &shared_design_options::sd},
};

} // namespace

// The loaded design is copied, so the caller's stays as it was. Without one, the driver must be
// found first, because the recommended box is worked out from its record.
saved_design recipe_of(const design_options& o, const saved_design* loaded) {
    saved_design d;
    if (loaded) {
        d = *loaded;
    } else {
        library_driver named = named_library_driver(o.shared);
        d.s = named.s;
        d.extras = named.extras;
        d.enclosure = recommended_enclosure(d.s);
    }
    // The options come last, so that a box or volume typed wins over the loaded or recommended
    // one.
    apply_options(o, d);
    return d;
}

// Expects the recipe with the options already applied: a typed voltage is seen through its edits,
// whereas a power counts only when typed, not when the kept design holds one.
std::optional<double> frd_drive_v(const design_options& o, const saved_design& recipe) {
    bool drive_asked = !o.power.empty() || recipe.edits.voltage_v.has_value();
    return drive_asked ? std::nullopt : std::optional(frd_default_v);
}

bool set_shared_design_option(shared_design_options& o, std::string_view name,
                              const std::string& text) {
    // The text is stored unread, and a name given twice keeps the later text.
    for (const shared_option& option : shared_options)
        if (name == option.name) {
            o.*option.field = text;
            return true;
        }
    return false;
}

bool set_design_option(design_options& o, std::string_view name, const std::string& text) {
    if (set_shared_design_option(o.shared, name, text))
        return true;
    for (const text_option& option : text_options)
        if (name == option.name) {
            *option.field(o) = text;
            return true;
        }
    if (name == "from") {
        // The grid holds numbers, not texts, so a bad frequency is refused here and not in
        // recipe_of.
        o.grid.from_hz = frequency_option("from", text);
    } else if (name == "to") {
        o.grid.to_hz = frequency_option("to", text);
    } else if (name == "points-per-octave") {
        std::optional<double> n = plain_number(text);
        // NaN differs from its own floor and infinity exceeds the bound, so both are refused, as
        // is 12.5; the bound also keeps the cast to int within its range.
        if (!n || *n != std::floor(*n) || std::fabs(*n) > 1000)
            throw refused_about("points-per-octave",
                                "--points-per-octave must be from 0 (steps of 1 Hz) to 96");
        o.grid.points_per_octave = static_cast<int>(*n);
    } else if (name == "build") {
        o.build = flag_option("build", text);
    } else {
        // An unknown name is no failure here: the caller may have options of its own to try.
        return false;
    }
    return true;
}

} // namespace tuneloft
