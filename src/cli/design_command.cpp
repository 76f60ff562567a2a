// `tuneloft-cli design`: one design from a driver of a data file or a kept
// design, with the editors' edits, printed as the workbench reports it and
// with the extended quantities, and written out as asked.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/design_output.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "engine/alignments.hpp"
#include "engine/edit_texts.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

struct design_options {
    shared_design_options shared;
    std::string load;
    std::string enclosure;
    std::string volume, qtc, qloss, tuning, duct, power, voltage;
    std::string rear, front;
    bool build = false;
    build_options builder;
    bool json = false;
    bool csv = false;
    std::string frd, zma, save;
    bool force = false;
    grid_request grid;
};

double number_or_refuse(const std::optional<double>& value, const char* console_text) {
    if (!value)
        throw refused_input(plain_text(console_text));
    return *value;
}

// The configuration and edits given on the command line, over those of a
// kept design when one is loaded.
void apply_options(const design_options& o, saved_design& d) {
    apply_shared_design_options(o.shared, d);
    if (!o.enclosure.empty())
        set_box(d, o.enclosure);
    design_edit_values& e = d.edits;
    if (!o.volume.empty()) {
        std::optional<volume_value> v = volume_value_of(o.volume);
        if (!v)
            throw refused_input(plain_text(invalid_volume_text));
        e.volume_ft3.reset();
        e.volume_l.reset();
        (v->in_liters ? e.volume_l : e.volume_ft3) = v->value;
    }
    if (!o.qtc.empty())
        e.qtc = number_or_refuse(plain_number(o.qtc), system_q_not_a_number_text);
    if (!o.qloss.empty())
        e.qloss = number_or_refuse(plain_number(o.qloss), qloss_not_a_number_text);
    if (!o.tuning.empty())
        e.tuning_hz = number_or_refuse(hertz_of(o.tuning),
                                       port_frequency_refusal_text(edit_refusal::not_positive));
    if (!o.duct.empty()) {
        std::optional<duct_request> duct = duct_request_of(o.duct);
        if (!duct)
            throw refused_input("--duct must be NxD (N circular ducts of diameter D) or NxWxH, "
                                "not \"" +
                                o.duct + "\"");
        e.duct_area_in2 = duct_area_of(*duct);
        e.duct_count = plain_number(duct->count);
    }
    if (!o.power.empty())
        e.power_w = power_of(o.power);
    if (!o.voltage.empty())
        e.voltage_v = voltage_of(o.voltage);
    if (!o.rear.empty())
        d.rear_l = chamber_liters(o.rear, "--rear");
    if (!o.front.empty())
        d.front_l = chamber_liters(o.front, "--front");
}

saved_design recipe_of(const design_options& o) {
    saved_design d;
    if (!o.load.empty()) {
        if (!o.shared.driver_name.empty())
            throw refused_input("give a DRIVER or --load, not both");
        d = load_design_file(o.load);
    } else {
        if (o.shared.driver_name.empty())
            throw refused_input(
                "name a DRIVER (its number or part of its name) or --load a design");
        d.s = named_driver(o.shared);
        d.enclosure = recommended_enclosure(d.s);
    }
    apply_options(o, d);
    return d;
}

void run_design(const design_options& o, cli_streams& io) {
    if (o.json && o.csv)
        throw refused_input("give --json or --csv, not both");
    std::vector<double> grid = grid_of(o.grid);
    build_request build = build_request_of(o.builder);
    design_result result = design_result_of(recipe_of(o), grid, o.build ? &build : nullptr,
                                            build.port_velocity_limit_m_s);
    for (const std::string& warning : result.built.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(result.recipe), output_kind::kept_design,
                          o.force);
    // At 2.83 V, as crossover tools expect, unless a drive was asked for.
    bool drive_asked = !o.power.empty() || result.recipe.edits.voltage_v.has_value();
    if (!o.frd.empty())
        write_output_file(
            o.frd, frd_text(result, drive_asked ? std::nullopt : std::optional(frd_default_v)),
            output_kind::frd, o.force);
    if (!o.zma.empty())
        write_output_file(o.zma, zma_text(result), output_kind::zma, o.force);
    if (o.json)
        io.out << design_json(result).dump(2) << "\n";
    else if (o.csv)
        io.out << extended_csv(result);
    else
        io.out << design_text(result);
}

} // namespace

void add_design_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<design_options>();
    design_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "design", "One design: the driver's box configured and edited as the workbench does it, "
                  "reported with its extended quantities");
    add_shared_design_options(*command, o.shared);
    command->add_option("--load", o.load, "a kept design (from --save) instead of a DRIVER");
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
    command->add_option("--max-port-velocity", o.builder.port_velocity_limit,
                        "the port's peak air speed limit, m/s (17): for the SPL within the limits "
                        "and --build's duct check");
    command->add_flag("--json", o.json, "every input and result as JSON");
    command->add_flag("--csv", o.csv, "the extended quantities as CSV, one row per frequency");
    command->add_option("--frd", o.frd, "write the SPL and phase as an FRD file");
    command->add_option("--zma", o.zma, "write the impedance as a ZMA file");
    command->add_option("--save", o.save, "keep the design as a JSON file");
    add_force_option(*command, o.force);
    add_grid_options(*command, o.grid);
    command->callback([options, &io] { run_design(*options, io); });
}

} // namespace tuneloft
