// `tuneloft-cli solve`: the box that gives a driver the deepest bass within
// a builder's limits, held to a level, printed as `design` prints a design,
// with the smaller boxes that give up some bass as a short table.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/design_output.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "designs/ranking.hpp"
#include "engine/alignments.hpp"
#include "engine/box_solver.hpp"
#include "engine/edit_texts.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace tuneloft {

namespace {

struct solve_options {
    shared_design_options shared;
    std::string enclosure = "ported";
    std::string max_volume, power, max_port_velocity, max_duct_length, duct_diameter, ducts;
    std::string upper, spl;
    std::string save;
    bool force = false;
    bool json = false;
};

std::string refusal_text(solver_refusal r) {
    switch (r) {
    case solver_refusal::none:
        return "";
    case solver_refusal::max_volume_not_positive:
        return "--max-volume must be a volume above zero.";
    case solver_refusal::power_not_positive:
        return "The amplifier power must be above zero.";
    case solver_refusal::xmax_not_positive:
        return "The driver's Xmax is not known (0): the solver needs it.";
    case solver_refusal::driver_incomplete:
        return "The driver's parameters give no design.";
    case solver_refusal::radiator_incomplete:
        return "A passive-radiator box needs its radiators (--radiator).";
    case solver_refusal::max_port_velocity_not_positive:
        return "--max-port-velocity must be a speed above zero.";
    case solver_refusal::max_duct_length_not_positive:
        return "--max-duct-length must be a length above zero.";
    case solver_refusal::duct_count_below_one:
        return plain_text(duct_count_refusal_text);
    case solver_refusal::duct_diameter_negative:
        return "The duct size must be a number above zero.";
    case solver_refusal::highpass_invalid:
        return "The high-pass is not one the solver can take.";
    case solver_refusal::reference_level_invalid:
        return "--spl must be a level in dB.";
    case solver_refusal::frequencies_invalid:
        return "The solver's frequencies are not usable.";
    }
    return "";
}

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
    d.s = named_driver(o.shared);
    apply_shared_design_options(o.shared, d);
    set_box(d, o.enclosure);
    if (!o.power.empty())
        d.edits.power_w = power_of(o.power);
    return d;
}

// The circuit the solver starts from: the design's driver, drive and
// filter; its volumes, tuning and ports are the solver's.
box_circuit template_circuit(const saved_design& base, enclosure_type enclosure) {
    saved_design probe = base;
    probe.enclosure = enclosure_type::closed;
    probe.other = base.other == other_box::passive ? other_box::passive : other_box::none;
    box_circuit c = build_design(probe).circuit;
    c.kind = base.other == other_box::bandpass4    ? circuit_box::bandpass4
             : base.other == other_box::passive    ? circuit_box::passive
             : enclosure == enclosure_type::ported ? circuit_box::ported
                                                   : circuit_box::closed;
    if (c.kind == circuit_box::ported || c.kind == circuit_box::bandpass4)
        c.qloss = default_qloss(enclosure_type::ported);
    return c;
}

// The winner as a design: the editors given its volumes, tuning and ducts.
saved_design recipe_of(const saved_design& base, const solved_box& b) {
    saved_design d = base;
    double duct_area_in2 = b.duct_count * std::numbers::pi / 4 * b.duct_diameter_m *
                           b.duct_diameter_m / (metres_per_inch * metres_per_inch);
    switch (b.circuit.kind) {
    case circuit_box::closed:
    case circuit_box::passive:
        d.edits.volume_l = program_liters(b.circuit.box_m3);
        break;
    case circuit_box::ported:
        d.edits.volume_l = program_liters(b.circuit.box_m3);
        d.edits.tuning_hz = b.tuning_hz;
        break;
    case circuit_box::bandpass4:
        d.rear_l = program_liters(b.circuit.box_m3);
        d.front_l = program_liters(b.circuit.front_m3);
        d.edits.tuning_hz = b.tuning_hz;
        break;
    }
    if (b.duct_count > 0) {
        d.edits.duct_area_in2 = duct_area_in2;
        d.edits.duct_count = b.duct_count;
    }
    return d;
}

std::string runner_line(const solved_box& b) {
    char tuning[32] = "-", duct[64] = "-", speed[32] = "-", line[200];
    if (b.tuning_hz > 0)
        std::snprintf(tuning, sizeof tuning, "%.1f Hz", b.tuning_hz);
    if (b.duct_count > 0)
        std::snprintf(duct, sizeof duct, "%d x %.0f mm, %.0f mm", b.duct_count,
                      b.duct_diameter_m * 1000, b.duct_length_m * 1000);
    if (std::isfinite(b.peak_port_velocity_m_s))
        std::snprintf(speed, sizeof speed, "%.1f m/s", b.peak_port_velocity_m_s);
    std::snprintf(line, sizeof line, "  %6.1f l  %9s  %-22s  %6.1f Hz  %11.2f mm  %s\n",
                  program_liters(b.volume_m3), tuning, duct, b.figure_hz, b.peak_excursion_mm,
                  speed);
    return line;
}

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
    if (result.reference_box_m3 > 0)
        return formatted("held within %.0f dB of %.1f dB, the driver's passband level within Xmax "
                         "at %g Hz in a closed box of %g x Vas (%.1f l)",
                         solver_window_db, result.reference_spl_db, request.upper_hz,
                         solver_reference_vas_multiple, program_liters(result.reference_box_m3));
    return formatted("held within %.0f dB of %.1f dB (--spl)", solver_window_db,
                     result.reference_spl_db);
}

std::string figure_text(const solver_request& request, const solved_box& winner) {
    if (winner.figure_hz <= request.frequencies.front())
        return formatted("from %g Hz (the lowest computed) up to %g Hz", winner.figure_hz,
                         request.upper_hz);
    return formatted("from %.1f Hz up to %g Hz", winner.figure_hz, request.upper_hz);
}

// --upper as typed, within the solver's range; the grid ends there.
double upper_hz_of(const std::string& typed) {
    std::optional<double> hz = hertz_of(typed);
    if (!hz || !(*hz >= solver_lowest_upper_hz && *hz <= solver_highest_upper_hz))
        throw refused_input(formatted("--upper must be a frequency from %g to %g Hz, not \"%s\"",
                                      solver_lowest_upper_hz, solver_highest_upper_hz,
                                      typed.c_str()));
    return *hz;
}

double spl_of(const std::string& typed) {
    std::optional<double> db = decibels_of(typed);
    if (!db)
        throw refused_input("--spl must be a level in dB (110 or 110dB), not \"" + typed + "\"");
    return *db;
}

void run_solve(const solve_options& o, cli_streams& io) {
    saved_design base = base_recipe(o);
    solver_request request;
    request.circuit = template_circuit(base, base.enclosure);
    request.limits.xmax_mm = base.s.xmax * mm_per_inch;
    if (!o.max_volume.empty()) {
        request.limits.max_volume_m3 =
            cubic_metres_of_program_liters(chamber_liters(o.max_volume, "--max-volume"));
    } else {
        // Without a limit, up to three times the arrangement's Vas.
        request.limits.max_volume_m3 = 3 * request.circuit.driver.cms * air_density *
                                       speed_of_sound * speed_of_sound * request.circuit.driver.sd *
                                       request.circuit.driver.sd;
    }
    if (!o.max_port_velocity.empty())
        request.limits.max_port_velocity_m_s = port_velocity_limit_of(o.max_port_velocity);
    if (!o.upper.empty()) {
        request.upper_hz = upper_hz_of(o.upper);
        request.frequencies = solver_frequencies(request.upper_hz);
    }
    if (!o.spl.empty())
        request.reference_spl_db = spl_of(o.spl);
    request.threads = available_cores();
    if (!o.max_duct_length.empty()) {
        std::optional<double> inches = inches_of(o.max_duct_length);
        if (!inches)
            throw refused_input("--max-duct-length must be a length (30cm, 300mm, 12in), not \"" +
                                o.max_duct_length + "\"");
        request.limits.max_duct_length_m = *inches * metres_per_inch;
    }
    if (!o.ducts.empty()) {
        std::optional<double> n = plain_number(o.ducts);
        if (!n || *n != std::floor(*n) || *n < 1 || *n > 100)
            throw refused_input(plain_text(duct_count_refusal_text));
        request.duct.count = static_cast<int>(*n);
    }
    if (!o.duct_diameter.empty()) {
        std::optional<double> inches = inches_of(o.duct_diameter);
        if (!inches || !(*inches > 0))
            throw refused_input(
                plain_text(duct_dimension_refusal_text(edit_refusal::not_positive)));
        request.duct.diameter_m = *inches * metres_per_inch;
    }
    solver_result result = solve_box(request);
    if (result.refusal != solver_refusal::none)
        throw refused_input(refusal_text(result.refusal));
    if (!result.winner)
        throw refused_input(no_box_text(result.no_box, request, result.reference_spl_db));
    saved_design winner = recipe_of(base, *result.winner);
    design_result design = design_result_of(winner, grid_of(grid_request{}));
    for (const std::string& warning : design.built.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(winner), output_kind::kept_design, o.force);
    if (o.json) {
        nlohmann::ordered_json j;
        j["winner"] = box_json(*result.winner, request, result);
        j["reference_closed_box_l"] =
            result.reference_box_m3 > 0
                ? nlohmann::ordered_json(program_liters(result.reference_box_m3))
                : nullptr;
        j["design"] = design_json(design);
        nlohmann::ordered_json runners = nlohmann::ordered_json::array();
        for (const solved_box& b : result.runners_up)
            runners.push_back(box_json(b, request, result));
        j["runners_up"] = runners;
        j["boxes_tried"] = result.boxes_tried;
        io.out << j.dump(2) << "\n";
        return;
    }
    io.out << "The deepest bass within the limits: " << figure_text(request, *result.winner) << " ("
           << result.boxes_tried << " boxes tried),\n"
           << reference_text(request, result) << ".\n\n"
           << design_text(design);
    if (!result.runners_up.empty()) {
        char header[160];
        std::snprintf(header, sizeof header, "  %8s  %9s  %-22s  %9s  %14s  %s\n", "volume",
                      "tuning", "duct", "deepest", "peak excursion", "peak air speed");
        io.out << "\nSmaller boxes that give up some bass:\n" << header;
        for (const solved_box& b : result.runners_up)
            io.out << runner_line(b);
    }
}

} // namespace

void add_solve_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<solve_options>();
    solve_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "solve",
        formatted("The box that gives a driver the deepest bass within a builder's limits: the "
                  "lowest frequency from which, up to --upper (%g Hz), the SPL at the "
                  "amplifier's power, with the cone's peak excursion within Xmax and the duct's "
                  "peak air speed within its limit, stays within %.0f dB of a reference level: "
                  "--spl, or the same driver's level at --upper in a closed box of %g times its "
                  "Vas (a rise of more than %.0f dB above the larger of that level and the box's "
                  "own at --upper ends the range as a dip does); of boxes that reach as low, the "
                  "smallest",
                  solver_default_upper_hz, solver_window_db, solver_reference_vas_multiple,
                  solver_window_db));
    add_shared_design_options(*command, o.shared);
    command->get_option("DRIVER")->required();
    command->add_option("--box", o.enclosure, "closed, ported (the default), bandpass4 or passive");
    command->add_option("--max-volume", o.max_volume,
                        "the largest box, all chambers together (42l, 1.5ft3; three times the "
                        "arrangement's Vas)");
    command->add_option("--power", o.power,
                        "the amplifier's total power, watts (the driver's rating)");
    command->add_option("--max-port-velocity", o.max_port_velocity,
                        formatted("the duct's peak air speed limit: 15 or 15m/s (%g m/s)",
                                  default_port_velocity_limit_m_s));
    command->add_option("--max-duct-length", o.max_duct_length,
                        "the longest duct that fits (30cm, 12in; no limit)");
    command->add_option("--duct-diameter", o.duct_diameter,
                        "each duct's diameter (7.5cm, 3in); without it the solver sizes the ducts");
    command->add_option("--ducts", o.ducts, "how many ducts (1)");
    command->add_option("--upper", o.upper,
                        formatted("the top of the range held, %g to %g Hz (%g)",
                                  solver_lowest_upper_hz, solver_highest_upper_hz,
                                  solver_default_upper_hz));
    command->add_option("--spl", o.spl,
                        formatted("the level to hold, dB at 1 m (the driver's passband level, "
                                  "within Xmax at --upper in a closed box of %g x Vas)",
                                  solver_reference_vas_multiple));
    command->add_option("--save", o.save, "keep the winner as a JSON design file");
    add_force_option(*command, o.force);
    command->add_flag("--json", o.json, "the winner, its design and the runners-up as JSON");
    command->callback([options, &io] { run_solve(*options, io); });
}

} // namespace tuneloft
