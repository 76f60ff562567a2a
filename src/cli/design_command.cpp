// `tuneloft-cli design`: one design from a driver of a data file or a kept
// design, with the editors' edits, printed as the workbench reports it and
// with the extended quantities, and written out as asked.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/design_options.hpp"
#include "designs/design_output.hpp"
#include "designs/failures.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

// The design's options, and the files the command reads and writes.
struct design_command_options {
    design_options design;
    // An empty name means the option was not given; the same holds for frd, zma and save below.
    std::string load;
    bool json = false;
    bool csv = false;
    std::string frd, zma, save;
    bool force = false;
};

// Finds where the design starts from: a kept file or a named driver, exactly one of the two. The
// other options are then applied by recipe_of in both cases, so a loaded design can be edited from
// the command line as well.
saved_design command_recipe(const design_command_options& o) {
    if (!o.load.empty()) {
        if (!o.design.shared.driver_name.empty())
            throw refused_input("give a DRIVER or --load, not both");
        saved_design loaded = load_design_file(o.load);
        // The pointer is to a local, good only for the length of this call; a null pointer in the
        // other branch says there is no kept design.
        return recipe_of(o.design, &loaded);
    }
    if (o.design.shared.driver_name.empty())
        throw refused_input("name a DRIVER (its number or part of its name) or --load a design");
    return recipe_of(o.design, nullptr);
}

// Carries out the command in a fixed order: check the options, compute the result, report
// warnings, write the files, print. Since printing comes last, an exception on the way leaves
// io.out without a partial report.
void run_design(const design_command_options& o, cli_streams& io) {
    // The parser accepts both flags together, so the conflict is settled here, before any file is
    // read.
    if (o.json && o.csv)
        throw refused_input("give --json or --csv, not both");
    std::vector<double> grid = grid_of(o.design.grid);
    // Made even without --build, because its port velocity limit is also used for the SPL within
    // the limits; the whole request is passed on only when --build is given.
    build_request build = build_request_of(o.design.builder);
    design_result result = design_result_of(
        command_recipe(o), grid, o.design.build ? &build : nullptr, build.port_velocity_limit_m_s);
    // Sent to the error stream so that JSON or CSV on the output stream remains parseable.
    for (const std::string& warning : result.built.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    // The file options are independent: any of them can be combined with each other and with the
    // printed form, and --force applies to them all.
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(result.recipe), output_kind::kept_design,
                          o.force);
    // The drive voltage is worked out separately for this file, as its default of 2.83 V differs
    // from the power that drives the other quantities.
    if (!o.frd.empty())
        write_output_file(o.frd, frd_text(result, frd_drive_v(o.design, result.recipe)),
                          output_kind::frd, o.force);
    if (!o.zma.empty())
        write_output_file(o.zma, zma_text(result), output_kind::zma, o.force);
    if (o.json)
        io.out << design_json_text(result);
    else if (o.csv)
        io.out << extended_csv(result);
    else
        io.out << design_text(result);
}

} // namespace

void add_design_command(CLI::App& app, cli_streams& io) {
    // The parser keeps references into this object and fills them during the parse, after this
    // function has returned. Shared ownership keeps them valid; a plain local would leave them
    // dangling.
    auto options = std::make_shared<design_command_options>();
    design_command_options& c = *options;
    design_options& o = c.design;
    CLI::App* command = app.add_subcommand(
        "design", "One design: the driver's box configured and edited as the workbench does it, "
                  "reported with its extended quantities");
    add_shared_design_options(*command, o.shared);
    command->add_option("--load", c.load, "a kept design (from --save) instead of a DRIVER");
    // One option serves several box types here: --tuning, --qloss and --duct describe the port of
    // a ported box and also that of a bandpass4 front chamber.
    command->add_option("--box", o.enclosure,
                        "closed, ported (the driver's recommended one of these two by default), "
                        "bandpass4 (a closed rear and a ported front chamber: --rear, --front, "
                        "--tuning) or passive (a closed box with passive radiators: --radiator)");
    command->add_option("--volume", o.volume,
                        "box volume: 1.5, 1.5ft3 (cubic feet) or 42l (liters)");
    command->add_option("--qtc", o.qtc, "system Q of a closed box");
    command->add_option("--qloss", o.qloss, "Q loss of a ported box (3 or more)");
    command->add_option("--tuning", o.tuning, "port frequency of a ported box, Hz");
    command->add_option("--duct", o.duct,
                        "N ducts of diameter D (NxD) or of width W and height H (NxWxH), "
                        "in inches or with cm, mm or in: 1x3in, 2x5x10cm");
    command->add_option("--power", o.power,
                        "the amplifier's total power, watts (the workbench takes whole watts a "
                        "driver; the extended quantities the power as typed)");
    command->add_option("--voltage", o.voltage,
                        "drive the extended quantities at this rms voltage at the amplifier "
                        "(2.83, 2.83V) instead of its power; the workbench's curves keep the "
                        "power. --frd is at 2.83 V unless --power or --voltage is given");
    command->add_option("--rear", o.rear,
                        "bandpass4: the closed rear chamber's volume (40l, 1.4ft3)");
    command->add_option("--front", o.front,
                        "bandpass4: the ported front chamber's volume; --tuning, --qloss and "
                        "--duct are its port's");
    command->add_flag(
        "--build", o.build,
        "the builder's numbers: inner and outer sizes, the cut list, the checks of the "
        "drivers' cut-outs and the duct");
    command->add_option("--driver-displacement", o.builder.driver_displacement,
                        "--build: the drivers' displacement (default from the piston: a cone 0.4 "
                        "of its diameter deep)");
    command->add_option("--bracing", o.builder.bracing,
                        "--build: bracing, a share of the net volume (5%)");
    command->add_option("--panel", o.builder.panel, "--build: panel thickness (18mm)");
    command->add_option("--ratio", o.builder.ratio,
                        "--build: the inner width:height:depth, golden (1:1.618:0.618, the depth "
                        "shortest) or W:H:D");
    // Not limited to --build, unlike the builder options above it.
    command->add_option("--max-port-velocity", o.builder.port_velocity_limit,
                        "the port's peak air speed limit, m/s (17): for the SPL within the limits "
                        "and --build's duct check");
    command->add_flag("--json", c.json, "every input and result as JSON");
    command->add_flag("--csv", c.csv, "the extended quantities as CSV, one row per frequency");
    command->add_option("--frd", c.frd, "write the SPL and phase as an FRD file");
    command->add_option("--zma", c.zma, "write the impedance as a ZMA file");
    command->add_option("--save", c.save, "keep the design as a JSON file");
    add_force_option(*command, c.force);
    add_grid_options(*command, o.grid);
    // The captured shared_ptr is what keeps the options alive for as long as the parser holds the
    // callback. The streams are captured by reference, so the caller's cli_streams must outlive
    // the parse. Nothing is computed here; run_design starts only when this subcommand was chosen.
    command->callback([options, &io] { run_design(*options, io); });
}

} // namespace tuneloft
