// `tuneloft-cli design`: one design from a driver of a data file or a kept
// design, with the editors' edits, printed as the workbench reports it and
// with the extended quantities, and written out as asked.
#include "cli/box_options.hpp"
#include "cli/cli_errors.hpp"
#include "cli/commands.hpp"
#include "cli/design_inputs.hpp"
#include "cli/design_output.hpp"
#include "cli/driver_source.hpp"
#include "cli/quantities.hpp"
#include "engine/alignments.hpp"
#include "engine/edit_texts.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

struct design_options {
    std::string driver_name;
    std::string file = default_driver_file;
    std::string load;
    std::string arrangement, wiring, enclosure;
    std::string volume, qtc, qloss, tuning, duct, power;
    std::string rear, front, radiator, radiator_mass, radiator_xmax, highpass;
    bool build = false;
    build_options builder;
    bool json = false;
    bool csv = false;
    std::string frd, zma, save;
    grid_request grid;
};

template <typename T>
T chosen(const std::string& word, std::optional<T> (*named)(std::string_view), const char* option,
         const char* words) {
    std::optional<T> value = named(word);
    if (!value)
        throw refused_input(std::string(option) + " must be " + words + ", not \"" + word + "\"");
    return *value;
}

double number_or_refuse(const std::optional<double>& value, const char* console_text) {
    if (!value)
        throw refused_input(plain_text(console_text));
    return *value;
}

// The configuration and edits given on the command line, over those of a
// kept design when one is loaded.
void apply_options(const design_options& o, saved_design& d) {
    if (!o.arrangement.empty())
        d.arrangement = chosen<box_type>(o.arrangement, arrangement_named, "--arrangement",
                                         "single, isobaric, push-pull or side-by-side");
    if (!o.wiring.empty())
        d.wiring = chosen<wiring_type>(o.wiring, wiring_named, "--wiring", "parallel or series");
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
        e.power_w = number_or_refuse(watts_of(o.power), power_not_a_number_text);
    if (!o.rear.empty())
        d.rear_l = chamber_liters(o.rear, "--rear");
    if (!o.front.empty())
        d.front_l = chamber_liters(o.front, "--front");
    if (!o.radiator.empty())
        d.radiator = radiator_values_of(o.radiator);
    if (!o.radiator_mass.empty())
        d.radiator_added_mass_g = grams_of(o.radiator_mass, "--radiator-mass");
    if (!o.radiator_xmax.empty())
        d.radiator_xmax_mm = millimetres_of(o.radiator_xmax, "--radiator-xmax");
    if (!o.highpass.empty())
        d.highpass = highpass_values_of(o.highpass);
}

saved_design recipe_of(const design_options& o) {
    saved_design d;
    if (!o.load.empty()) {
        if (!o.driver_name.empty())
            throw refused_input("give a DRIVER or --load, not both");
        d = load_design_file(o.load);
    } else {
        if (o.driver_name.empty())
            throw refused_input(
                "name a DRIVER (its number or part of its name) or --load a design");
        std::vector<driver> drivers = load_all_drivers(o.file);
        d.s = drivers[find_driver(drivers, o.driver_name)];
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
    design_result result = design_result_of(recipe_of(o), grid, o.build ? &build : nullptr);
    for (const std::string& warning : result.built.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(result.recipe));
    if (!o.frd.empty())
        write_output_file(o.frd, frd_text(result));
    if (!o.zma.empty())
        write_output_file(o.zma, zma_text(result));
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
    command->add_option("DRIVER", o.driver_name,
                        "the driver's number in the file (from 1) or part of \"brand model\"");
    command->add_option("--file", o.file, "the driver data file (speaker.dat)");
    command->add_option("--load", o.load, "a kept design (from --save) instead of a DRIVER");
    command->add_option("--arrangement", o.arrangement,
                        "single, isobaric, push-pull or side-by-side (single)");
    command->add_option("--wiring", o.wiring, "two drivers in parallel or series (parallel)");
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
    command->add_option("--power", o.power, "the amplifier's total power, watts");
    command->add_option("--rear", o.rear,
                        "bandpass4: the closed rear chamber's volume (40l, 1.4ft3)");
    command->add_option("--front", o.front,
                        "bandpass4: the ported front chamber's volume; --tuning, --qloss and "
                        "--duct are its port's");
    command->add_option(
        "--radiator", o.radiator,
        "passive: N radiators of DIAMETER as N:DIAMETER:FS:QMS:VAS (2:10in:25:5:60l) "
        "or N:DIAMETER:MMS:CMS:QMS (2:25cm:120g:0.3:6; grams, mm/N)");
    command->add_option("--radiator-mass", o.radiator_mass, "mass added to each radiator, grams");
    command->add_option("--radiator-xmax", o.radiator_xmax,
                        "the radiators' Xmax, mm: their excursion is checked against it");
    command->add_option("--highpass", o.highpass,
                        "a high-pass in front of the amplifier: F (Butterworth, order 2), F:ORDER "
                        "(1 to 4) or F:2:Q");
    command->add_flag(
        "--build", o.build,
        "the builder's numbers: inner and outer sizes, the cut list, the duct's checks");
    command->add_option("--driver-displacement", o.builder.driver_displacement,
                        "--build: the drivers' displacement (default from the piston: a cone 0.4 "
                        "of its diameter deep)");
    command->add_option("--bracing", o.builder.bracing,
                        "--build: bracing, a share of the net volume (5%)");
    command->add_option("--panel", o.builder.panel, "--build: panel thickness (18mm)");
    command->add_option("--ratio", o.builder.ratio, "--build: golden (1:1.618:2.618) or W:H:D");
    command->add_option("--max-port-velocity", o.builder.port_velocity_limit,
                        "--build: the duct's air speed limit, m/s (17)");
    command->add_flag("--json", o.json, "every input and result as JSON");
    command->add_flag("--csv", o.csv, "the extended quantities as CSV, one row per frequency");
    command->add_option("--frd", o.frd, "write the SPL and phase as an FRD file");
    command->add_option("--zma", o.zma, "write the impedance as a ZMA file");
    command->add_option("--save", o.save, "keep the design as a JSON file");
    add_grid_options(*command, o.grid);
    command->callback([options, &io] { run_design(*options, io); });
}

} // namespace tuneloft
