// `tuneloft-cli solve`: the box that gives a driver the deepest bass within
// a builder's limits, held to a level, printed as `design` prints a design,
// with the smaller boxes that give up some bass as a short table. What it
// computes is designs/solve_design's, which the web server shares.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/output_file.hpp"
#include "designs/solve_design.hpp"
#include "engine/formatted_text.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

// solve goes to the solver as it is; the other fields concern only what this command does with the
// result. An empty save means that no design file is written.
struct solve_command_options {
    solve_options solve;
    std::string save;
    bool force = false;
    bool json = false;
};

// Warnings go to the error stream, so the output stream holds just the text or the JSON.
void run_solve(const solve_command_options& o, cli_streams& io) {
    solve_outcome s = solve_design(o.solve);
    for (const std::string& warning : s.design.built.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    // Saving comes before printing. If the target is refused or cannot be written, the exception
    // leaves the function here and no result reaches the output stream, so a printed design means
    // that a requested save went through.
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(s.winner), output_kind::kept_design, o.force);
    // dump(2) indents the JSON by two spaces and ends without a newline, so one is added;
    // solve_text is written as it comes.
    if (o.json)
        io.out << solve_json(s).dump(2) << "\n";
    else
        io.out << solve_text(s);
}

} // namespace

// c and o are both views into the one heap object that the callback keeps alive. CLI11 writes
// through them during parsing, after this function has returned, so they must not be replaced by
// copies.
void add_solve_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<solve_command_options>();
    solve_command_options& c = *options;
    solve_options& o = c.solve;
    // The values are formatted in from the solver's constants, so the help follows them when they
    // change. The arguments must keep the order of the placeholders; the window in dB appears
    // twice because the text names it twice.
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
    // This has to run before the lookup of DRIVER below, as get_option throws for a name that is
    // not yet registered.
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
    // Three figures are filled in: the lowest, the highest and the default frequency, in that
    // order.
    command->add_option("--upper", o.upper,
                        formatted("the top of the range held, %g to %g Hz (%g)",
                                  solver_lowest_upper_hz, solver_highest_upper_hz,
                                  solver_default_upper_hz));
    command->add_option("--spl", o.spl,
                        formatted("the level to hold, dB at 1 m (the driver's passband level, "
                                  "within Xmax at --upper in a closed box of %g x Vas)",
                                  solver_reference_vas_multiple));
    // Bound to c rather than o, like --force and --json, because the solver takes no part in how
    // its result is kept or shown.
    command->add_option("--save", c.save, "keep the winner as a JSON design file");
    add_force_option(*command, c.force);
    command->add_flag("--json", c.json, "the winner, its design and the runners-up as JSON");
    command->callback([options, &io] { run_solve(*options, io); });
}

} // namespace tuneloft
