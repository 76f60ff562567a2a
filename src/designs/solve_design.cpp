/*
 * Turns the solve command's option texts into a request for the box solver, and the box it picks
 * back into an ordinary design that can be kept and printed. Options are first stored as plain
 * text; solve_design then builds a base design, takes the driver's circuit from it, converts each
 * limit to the solver's units and runs the search. The winning box is written into a copy of that
 * base design, and the design is computed again from there. A refused option or a search without a
 * winner ends in an exception, so the JSON and text writers read the winner without testing for
 * it.
 */
#include "designs/solve_design.hpp"

#include "designs/design_inputs.hpp"
#include "designs/design_options.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "designs/ranking.hpp"
#include "engine/alignments.hpp"
#include "engine/edit_texts.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

// `input` is the option name without dashes that refused_about gets; it is empty when no single
// option is to blame.
struct solver_refusal_words {
    const char* input;
    std::string text;
};

solver_refusal_words refusal_words(solver_refusal r) {
    switch (r) {
    case solver_refusal::none:
        return {"", ""};
    case solver_refusal::max_volume_not_positive:
        return {"max-volume", "--max-volume must be a volume above zero."};
    case solver_refusal::power_not_positive:
        return {"power", "The amplifier power must be above zero."};
    case solver_refusal::xmax_not_positive:
        return {"driver", "The driver's Xmax is not known (0): the solver needs it."};
    case solver_refusal::driver_incomplete:
        return {"driver", "The driver's parameters give no design."};
    case solver_refusal::radiator_incomplete:
        return {"radiator", "A passive-radiator box needs its radiators."};
    case solver_refusal::max_port_velocity_not_positive:
        return {"max-port-velocity", "--max-port-velocity must be a speed above zero."};
    case solver_refusal::max_duct_length_not_positive:
        return {"max-duct-length", "--max-duct-length must be a length above zero."};
    case solver_refusal::duct_count_below_one:
        return {"ducts", plain_text(duct_count_refusal_text)};
    case solver_refusal::duct_diameter_negative:
        return {"duct-diameter", "The duct size must be a number above zero."};
    case solver_refusal::highpass_invalid:
        return {"highpass", "The high-pass is not one the solver can take."};
    case solver_refusal::reference_level_invalid:
        return {"spl", "--spl must be a level in dB."};
    case solver_refusal::frequencies_invalid:
        return {"", "The solver's frequencies are not usable."};
    }
    // Reached only by a value that none of the cases names; like `none`, it gives empty words.
    return {"", ""};
}

// `reference_db` is used only for the below_reference text. A reason without a case of its own
// falls to the default, which names just the upper frequency.
std::string no_box_text(no_box_reason r, const solver_request& request, double reference_db) {
    switch (r) {
    case no_box_reason::duct_too_long:
        return "no box meets the limits: every box needs a longer duct than --max-duct-length";
    case no_box_reason::duct_below_zero:
        return "no box meets the limits: every box's duct would come out shorter than zero "
               "(ask for narrower or fewer ducts)";
    case no_box_reason::below_reference:
        return formatted("no box meets the limits: none comes within %.0f dB of %.1f dB at %g Hz "
                         "(a higher --upper or a lower --spl asks less)",
                         solver_window_db, reference_db, request.upper_hz);
    default:
        return formatted("no box meets the limits: none gives a level at %g Hz", request.upper_hz);
    }
}

// The base design: the driver, its arrangement and wiring, the power and the
// other box's own inputs, closed so that nothing of a box is chosen yet.
saved_design base_recipe(const solve_options& o) {
    saved_design d;
    library_driver named = named_library_driver(o.shared);
    d.s = named.s;
    d.extras = named.extras;
    apply_shared_design_options(o.shared, d);
    set_box(d, o.enclosure);
    // An empty text means the option was not given, so the power the edits already hold stays.
    if (!o.power.empty())
        d.edits.power_w = power_of(o.power);
    return d;
}

// The circuit the solver starts from: the design's driver, drive and
// filter; its volumes, tuning and ports are the solver's.
box_circuit template_circuit(const saved_design& base, enclosure_type enclosure) {
    // The circuit is built from a copy, because `base` must keep the enclosure and other box asked
    // for: winner_recipe starts from it later. The copy is a plain closed box, except that a
    // passive-radiator box stays one. The box kind is then put back on the finished circuit, and
    // there the other box goes before the enclosure: a band-pass is a band-pass whatever
    // `enclosure` says.
    saved_design probe = base;
    probe.enclosure = enclosure_type::closed;
    probe.other = base.other == other_box::passive ? other_box::passive : other_box::none;
    box_circuit c = build_design(probe).circuit;
    c.kind = base.other == other_box::bandpass4    ? circuit_box::bandpass4
             : base.other == other_box::passive    ? circuit_box::passive
             : enclosure == enclosure_type::ported ? circuit_box::ported
                                                   : circuit_box::closed;
    // The circuit was built as a closed box, so these two vented kinds need the ported loss value
    // set here; otherwise they would be solved with the one the closed build left.
    if (c.kind == circuit_box::ported || c.kind == circuit_box::bandpass4)
        c.qloss = default_qloss(enclosure_type::ported);
    return c;
}

// The winner as a design: the editors given its volumes, tuning and ducts.
saved_design winner_recipe(const saved_design& base, const solved_box& b) {
    // The area is that of all ducts together, in square inches: two ducts of 0.1 m give 2 x pi/4 x
    // 0.01 = 0.0157 m2, about 24.3 in2.
    saved_design d = base;
    double duct_area_in2 = b.duct_count * std::numbers::pi / 4 * b.duct_diameter_m *
                           b.duct_diameter_m / (metres_per_inch * metres_per_inch);
    switch (b.circuit.kind) {
    case circuit_box::closed:
    // A passive-radiator box takes only its volume from the solver; its other inputs come with the
    // copy of `base`.
    case circuit_box::passive:
        d.edits.volume_l = program_liters(b.circuit.box_m3);
        break;
    case circuit_box::ported:
        d.edits.volume_l = program_liters(b.circuit.box_m3);
        d.edits.tuning_hz = b.tuning_hz;
        break;
    // A band-pass has two chambers: the circuit's box volume is the rear one, and both go to the
    // design's own fields, not to the volume edit.
    case circuit_box::bandpass4:
        d.rear_l = program_liters(b.circuit.box_m3);
        d.front_l = program_liters(b.circuit.front_m3);
        d.edits.tuning_hz = b.tuning_hz;
        break;
    }
    // Without ducts the area above is zero, and the duct edits stay as `base` has them.
    if (b.duct_count > 0) {
        d.edits.duct_area_in2 = duct_area_in2;
        d.edits.duct_count = b.duct_count;
    }
    return d;
}

// Each optional column starts as "-" and is overwritten only when the box has that value. The
// number formats plus their units fill the widths of the heading in solve_text (6 digits and " l"
// make 8), so the two must be changed together.
std::string runner_line(const solved_box& b) {
    char tuning[32] = "-", duct[64] = "-", speed[32] = "-", line[200];
    if (b.tuning_hz > 0)
        std::snprintf(tuning, sizeof tuning, "%.1f Hz", b.tuning_hz);
    if (b.duct_count > 0)
        std::snprintf(duct, sizeof duct, "%d x %.0f mm, %.0f mm", b.duct_count,
                      b.duct_diameter_m * 1000, b.duct_length_m * 1000);
    // A velocity that is not finite keeps the dash.
    if (std::isfinite(b.peak_port_velocity_m_s))
        std::snprintf(speed, sizeof speed, "%.1f m/s", b.peak_port_velocity_m_s);
    std::snprintf(line, sizeof line, "  %6.1f l  %9s  %-22s  %6.1f Hz  %11.2f mm  %s\n",
                  program_liters(b.volume_m3), tuning, duct, b.figure_hz, b.peak_excursion_mm,
                  speed);
    return line;
}

// Tuning and duct sizes are null, not 0, where the box has none. The velocity needs no such test,
// since the JSON library writes a number that is not finite as null.
nlohmann::ordered_json box_json(const solved_box& b, const solver_request& request,
                                const solver_result& result) {
    return {{"volume_l", program_liters(b.volume_m3)},
            {"tuning_hz", b.tuning_hz > 0 ? nlohmann::ordered_json(b.tuning_hz) : nullptr},
            {"duct_count", b.duct_count},
            {"duct_diameter_mm",
             b.duct_count > 0 ? nlohmann::ordered_json(b.duct_diameter_m * 1000) : nullptr},
            {"duct_length_mm",
             b.duct_count > 0 ? nlohmann::ordered_json(b.duct_length_m * 1000) : nullptr},
            {"deepest_hz", b.figure_hz},
            {"upper_hz", request.upper_hz},
            {"reference_spl_db", result.reference_spl_db},
            {"spl_at_upper_db", b.upper_spl_db},
            {"peak_excursion_mm", b.peak_excursion_mm},
            {"peak_port_velocity_m_s", b.peak_port_velocity_m_s}};
}

// What the figure is held to, in words.
std::string reference_text(const solver_request& request, const solver_result& result) {
    // A reference box volume above zero marks a level derived from the closed box; otherwise the
    // level is the one given with --spl. solve_json makes the same test.
    if (result.reference_box_m3 > 0)
        return formatted("held within %.0f dB of %.1f dB, the driver's passband level within Xmax "
                         "at %g Hz in a closed box of %g x Vas (%.1f l)",
                         solver_window_db, result.reference_spl_db, request.upper_hz,
                         solver_reference_vas_multiple, program_liters(result.reference_box_m3));
    return formatted("held within %.0f dB of %.1f dB (--spl)", solver_window_db,
                     result.reference_spl_db);
}

std::string figure_text(const solver_request& request, const solved_box& winner) {
    // At the first frequency of the grid the search could see no lower, so the text says that the
    // figure is the lowest computed, not a measured limit. The grid must not be empty.
    if (winner.figure_hz <= request.frequencies.front())
        return formatted("from %g Hz (the lowest computed) up to %g Hz", winner.figure_hz,
                         request.upper_hz);
    return formatted("from %.1f Hz up to %g Hz", winner.figure_hz, request.upper_hz);
}

// --upper as typed, within the solver's range; the grid ends there.
double upper_hz_of(const std::string& typed) {
    std::optional<double> hz = hertz_of(typed);
    // Both bounds are allowed. Written as a negated range, the test also refuses a NaN, for which
    // every comparison is false.
    if (!hz || !(*hz >= solver_lowest_upper_hz && *hz <= solver_highest_upper_hz))
        throw refused_about(
            "upper", formatted("--upper must be a frequency from %g to %g Hz, not \"%s\"",
                               solver_lowest_upper_hz, solver_highest_upper_hz, typed.c_str()));
    return *hz;
}

// Refuses only a text that is no level; whether the level is usable is left to the solver, which
// answers with reference_level_invalid.
double spl_of(const std::string& typed) {
    std::optional<double> db = decibels_of(typed);
    if (!db)
        throw refused_about("spl",
                            "--spl must be a level in dB (110 or 110dB), not \"" + typed + "\"");
    return *db;
}

// Ties an option's name to the member of solve_options that holds its text.
struct solve_text_option {
    const char* name;
    std::string solve_options::*field;
};

// A new text option needs a row here to be accepted, and a step in solve_design to have an effect.
constexpr solve_text_option solve_text_options[] = {
    {"box", &solve_options::enclosure},
    {"max-volume", &solve_options::max_volume},
    {"power", &solve_options::power},
    {"max-port-velocity", &solve_options::max_port_velocity},
    {"max-duct-length", &solve_options::max_duct_length},
    {"duct-diameter", &solve_options::duct_diameter},
    {"ducts", &solve_options::ducts},
    {"upper", &solve_options::upper},
    {"spl", &solve_options::spl},
};

} // namespace

// Shared design options are tried first, so a name known to both goes to them. The options in the
// table are stored unread; a bad value shows only when solve_design converts it, and a repeated
// option replaces the earlier text.
bool set_solve_option(solve_options& o, std::string_view name, const std::string& text) {
    if (set_shared_design_option(o.shared, name, text))
        return true;
    for (const solve_text_option& option : solve_text_options)
        if (name == option.name) {
            o.*option.field = text;
            return true;
        }
    return false;
}

// An empty text leaves the request's default in place. The conversions run in order and the first
// failure throws, so one bad option is reported at a time.
solve_outcome solve_design(const solve_options& o) {
    saved_design base = base_recipe(o);
    solver_request request;
    request.circuit = template_circuit(base, base.enclosure);
    // Xmax is held in inches and the solver wants millimetres: 0.25 in becomes 6.35 mm. A zero is
    // passed on and comes back as xmax_not_positive.
    request.limits.xmax_mm = base.s.xmax * mm_per_inch;
    // The fallback uses Vas = density x c^2 x Cms x Sd^2 from the request's circuit, which must
    // therefore be filled in first. With Cms 0.001 m/N and Sd 0.02 m2, at about 1.2 kg/m3 and 343
    // m/s, Vas is some 56 litres and the limit some 169.
    if (!o.max_volume.empty()) {
        request.limits.max_volume_m3 =
            cubic_metres_of_program_liters(chamber_liters(o.max_volume, "max-volume"));
    } else {
        // Without a limit, up to three times the arrangement's Vas.
        request.limits.max_volume_m3 = 3 * request.circuit.driver.cms * air_density *
                                       speed_of_sound * speed_of_sound * request.circuit.driver.sd *
                                       request.circuit.driver.sd;
    }
    if (!o.max_port_velocity.empty())
        request.limits.max_port_velocity_m_s = port_velocity_limit_of(o.max_port_velocity);
    // The frequency and the grid that ends at it are set together; changing one alone would leave
    // the solver with a grid for another upper limit.
    if (!o.upper.empty()) {
        request.upper_hz = upper_hz_of(o.upper);
        request.frequencies = solver_frequencies(request.upper_hz);
    }
    if (!o.spl.empty())
        request.reference_spl_db = spl_of(o.spl);
    request.threads = available_cores();
    // Only an unreadable length is refused here; zero or less is left to the solver's own check.
    // 12in becomes 0.3048 m.
    if (!o.max_duct_length.empty()) {
        std::optional<double> inches = inches_of(o.max_duct_length);
        if (!inches)
            throw refused_about("max-duct-length",
                                "--max-duct-length must be a length (30cm, 300mm, 12in), not \"" +
                                    o.max_duct_length + "\"");
        request.limits.max_duct_length_m = *inches * metres_per_inch;
    }
    if (!o.ducts.empty()) {
        std::optional<double> n = plain_number(o.ducts);
        // Whole numbers from 1 to 100 pass: 2.5 differs from its floor, 2, and is refused. The
        // range is tested before the cast because converting a double too large for an int is
        // undefined.
        if (!n || *n != std::floor(*n) || *n < 1 || *n > 100)
            throw refused_about("ducts", plain_text(duct_count_refusal_text));
        request.duct.count = static_cast<int>(*n);
    }
    if (!o.duct_diameter.empty()) {
        std::optional<double> inches = inches_of(o.duct_diameter);
        // Unlike the duct length, a size of zero or less is refused here already.
        if (!inches || !(*inches > 0))
            throw refused_about("duct-diameter", plain_text(duct_dimension_refusal_text(
                                                     edit_refusal::not_positive)));
        request.duct.diameter_m = *inches * metres_per_inch;
    }
    solve_outcome s;
    s.request = request;
    s.result = solve_box(request);
    // A refusal means the request itself was unusable and names the option; only after that does a
    // missing winner mean that the search ran and no box met the limits.
    if (s.result.refusal != solver_refusal::none) {
        solver_refusal_words words = refusal_words(s.result.refusal);
        throw refused_about(words.input, words.text);
    }
    if (!s.result.winner)
        throw refused_input(no_box_text(s.result.no_box, request, s.result.reference_spl_db));
    s.winner = winner_recipe(base, *s.result.winner);
    // The design is computed from the winner's recipe on the default grid, not on the solver's
    // frequencies.
    s.design = design_result_of(s.winner, grid_of(grid_request{}));
    return s;
}

// Needs an outcome with a winner, as solve_design returns. The ordered JSON keeps insertion order,
// so the order of these statements is the order of the output.
nlohmann::ordered_json solve_json(const solve_outcome& s) {
    nlohmann::ordered_json j;
    j["winner"] = box_json(*s.result.winner, s.request, s.result);
    j["reference_closed_box_l"] =
        s.result.reference_box_m3 > 0
            ? nlohmann::ordered_json(program_liters(s.result.reference_box_m3))
            : nullptr;
    j["design"] = design_json(s.design);
    // Made an array explicitly, so that no runners-up print as [] and not as null.
    nlohmann::ordered_json runners = nlohmann::ordered_json::array();
    for (const solved_box& b : s.result.runners_up)
        runners.push_back(box_json(b, s.request, s.result));
    j["runners_up"] = runners;
    j["boxes_tried"] = s.result.boxes_tried;
    return j;
}

std::string solve_text(const solve_outcome& s) {
    std::string out =
        "The deepest bass within the limits: " + figure_text(s.request, *s.result.winner) + " (" +
        std::to_string(s.result.boxes_tried) + " boxes tried),\n" +
        reference_text(s.request, s.result) + ".\n\n";
    out += design_text(s.design);
    // Without runners-up the heading is left out along with the table.
    if (!s.result.runners_up.empty()) {
        out += "\nSmaller boxes that give up some bass:\n";
        out += formatted("  %8s  %9s  %-22s  %9s  %14s  %s\n", "volume", "tuning", "duct",
                         "deepest", "peak excursion", "peak air speed");
        for (const solved_box& b : s.result.runners_up)
            out += runner_line(b);
    }
    return out;
}

} // namespace tuneloft
