// `tuneloft-cli fit`: a driver's Thiele/Small parameters and voice coil
// fitted to its impedance measured in free air, with the moving mass, force
// factor and Vas from a second measurement (a known mass on the cone, or a
// known closed box) or a given Mms or Vas; reported as text or JSON, the
// fitted impedance written as ZMA, measurement and fit plotted together, and
// the driver kept as a design or added to a data file.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "cli/terminal_picture.hpp"
#include "designs/box_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/driver_fit.hpp"
#include "designs/driver_import.hpp"
#include "designs/driver_library.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "designs/quantities.hpp"
#include "engine/driver_file.hpp"
#include "engine/extended_response.hpp"
#include "storage/safe_file.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tuneloft {

namespace {

// The values as typed, parsed later by request_of and names_of so that a refusal can quote them.
// An empty text means that the option was not given.
struct fit_command_options {
    std::string measurement;
    std::string re;
    std::string added_mass, loaded;
    std::string box_volume, boxed;
    std::string sd, diameter;
    std::string mms, vas;
    bool json = false;
    std::string zma, save;
    // Empty both when --plot is absent and when it is given bare; plot_given tells the two apart.
    std::string plot;
    bool plot_given = false; // without a file: in the terminal
    std::string append, brand, model, notes, xmax, power;
    bool force = false;
};

// A value above zero in the option's unit, or one line naming its form.
double positive_value(const std::optional<double>& value, const std::string& typed,
                      const char* option, const char* form) {
    // Catches a text that did not parse, zero, a negative number and NaN, which would slip through
    // a plain test for zero or less.
    if (!value || !(*value > 0))
        throw refused_input(std::string(option) + " must be " + form + " above zero, not \"" +
                            typed + "\"");
    return *value;
}

// The piston's area in square metres from either option. Both parse to inches, so an area is
// scaled by metres per inch twice: 20.6 square inches become about 0.0133 square metres.
double piston_m2(const fit_command_options& o) {
    if (!o.sd.empty() && !o.diameter.empty())
        throw refused_input("give --sd or --diameter, not both");
    if (!o.sd.empty())
        return positive_value(square_inches_of(o.sd), o.sd, "--sd",
                              "an area (133cm2, 20.6in2 or 20.6, square inches)") *
               metres_per_inch * metres_per_inch;
    // A length is scaled once, before the area is taken from it: 5.1 inches are passed on as about
    // 0.1295 metres.
    if (!o.diameter.empty())
        return piston_area_of_diameter(positive_value(inches_of(o.diameter), o.diameter,
                                                      "--diameter",
                                                      "a length (13cm, 130mm or 5.1, inches)") *
                                       metres_per_inch);
    // Zero stands for an area not given; since positive_value refuses a typed zero, the two cannot
    // be confused.
    return 0;
}

// Checks how the options combine, then converts each to SI units, and reads the measurements last,
// so that a mistyped option is refused before a file is opened.
fit_request request_of(const fit_command_options& o) {
    // Either half of a pair selects its method, so that a forgotten partner is reported below
    // instead of the lone option being ignored.
    bool mass = !o.added_mass.empty() || !o.loaded.empty();
    bool closed = !o.box_volume.empty() || !o.boxed.empty();
    if (mass && closed)
        throw refused_input("give --added-mass with --loaded, or --box-volume with --boxed, not "
                            "both");
    if (mass && (o.added_mass.empty() || o.loaded.empty()))
        throw refused_input("--added-mass and --loaded go together: the mass and the "
                            "measurement with it on the cone");
    if (closed && (o.box_volume.empty() || o.boxed.empty()))
        throw refused_input("--box-volume and --boxed go together: the box's volume and the "
                            "measurement in it");
    fit_request r;
    if (!o.re.empty())
        r.re_ohm = positive_value(ohms_of(o.re), o.re, "--re", "a resistance (5.6 or 5.6ohm)");
    r.sd_m2 = piston_m2(o);
    // Grams to kilograms, as for the added mass below: 16 g become 0.016.
    if (!o.mms.empty())
        r.mms_kg =
            positive_value(grams_of(std::string_view(o.mms)), o.mms, "--mms", "a mass in grams") /
            1000;
    if (!o.vas.empty())
        r.vas_m3 = positive_value(cubic_metres_of(o.vas), o.vas, "--vas",
                                  "a volume (62l, 2.2ft3 or 2.2, cubic feet)");
    // Without a second measurement the request keeps its default method, and a given Mms or Vas
    // travels in its own field.
    if (mass) {
        r.method = second_measurement::added_mass;
        r.added_mass_kg = positive_value(grams_of(std::string_view(o.added_mass)), o.added_mass,
                                         "--added-mass", "a mass in grams") /
                          1000;
    } else if (closed) {
        r.method = second_measurement::closed_box;
        r.box_volume_m3 =
            positive_value(cubic_metres_of(o.box_volume), o.box_volume, "--box-volume",
                           "a volume (20l, 0.7ft3 or 0.7, cubic feet)");
    }
    r.free_air = read_measurement_file(o.measurement);
    // The two methods exclude each other by now, so when mass is false the second file is the
    // boxed one.
    if (mass || closed)
        r.second = read_measurement_file(mass ? o.loaded : o.boxed);
    return r;
}

// Texts of a record made from a fit, for --append and --save.
fitted_names names_of(const fit_command_options& o) {
    // Naming options without an output that keeps the driver would have no effect, so they are
    // refused rather than silently dropped.
    bool naming = !o.brand.empty() || !o.model.empty() || !o.notes.empty() || !o.xmax.empty() ||
                  !o.power.empty();
    if (naming && o.append.empty() && o.save.empty())
        throw refused_input("--brand, --model, --notes, --xmax and --power name the driver of "
                            "--append or --save");
    // A driver appended to a file must be named by the user; the fallbacks below serve --save
    // alone.
    if (!o.append.empty() && (o.brand.empty() || o.model.empty()))
        throw refused_input("--append needs the driver's --brand and --model");
    fitted_names n;
    n.brand = o.brand.empty() ? "Fitted" : o.brand;
    // The file's name stands in for what was not typed: a measurement woofer.zma gives the model
    // "woofer" and the notes "fitted to woofer.zma".
    n.model = o.model.empty() ? std::filesystem::path(o.measurement).stem().string() : o.model;
    n.notes = o.notes.empty()
                  ? "fitted to " + std::filesystem::path(o.measurement).filename().string()
                  : o.notes;
    if (!o.xmax.empty()) {
        // Unlike the fit's inputs, Xmax and power may be zero. The negated comparison still
        // refuses NaN and negative values.
        n.xmax_mm = millimetres_of(o.xmax, "xmax");
        if (!(n.xmax_mm >= 0))
            throw refused_input("--xmax must be a length, zero or more, not \"" + o.xmax + "\"");
    }
    if (!o.power.empty()) {
        // Here a text that does not parse comes back empty, so it is tested before the value is
        // read.
        std::optional<double> w = watts_of(o.power);
        if (!w || !(*w >= 0))
            throw refused_input("--power must be a power in watts, zero or more, not \"" + o.power +
                                "\"");
        n.power_w = *w;
    }
    return n;
}

// The driver added as import adds its drivers, in one safe rewrite: with
// its voice coil, Bl, Mms and Sd to a driver library, as a record alone to
// a data file.
void append_driver(const std::string& filename, const fitted_driver& d, cli_streams& io) {
    // A library takes the extras along with the record, so this path returns before the message
    // about what a data file leaves out.
    if (is_driver_library_target(filename)) {
        add_drivers_to_library(filename, {{d.s, d.extras}});
        return;
    }
    if (add_drivers_to_file(filename, {d.s}).created)
        io.err << "tuneloft-cli: " << filename << " was not found; a new one was created\n";
    // Said on the error stream, as are the other messages here, so that standard output carries
    // the results alone and --json stays parseable.
    io.err << "tuneloft-cli: " << filename
           << " keeps the driver's record; its voice coil, Bl, Mms and Sd are kept by --save, "
              "--json and a driver library (--append NAME.json)\n";
}

// An output that would replace a measurement being read: refused, since a
// ZMA of the fit would be taken for a measurement's and replace it.
void refuse_an_input(const std::string& output, const std::vector<std::string>& inputs) {
    // Compares the files themselves, not the spelling of their paths, so that a relative path or a
    // link to a measurement is caught too. With the error code passed in, an output that does not
    // exist yet counts as different instead of throwing.
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!input.empty() && std::filesystem::equivalent(output, input, error))
            throw refused_input("Sorry, " + output +
                                " is a measurement being fitted; it is "
                                "never replaced by the fit's output.");
    }
}

// Every output checked before anything is written.
void check_outputs(const fit_command_options& o, std::optional<plot_format> format) {
    // The second measurement's names may be empty here; refuse_an_input passes over those.
    std::vector<std::string> inputs = {o.measurement, o.loaded, o.boxed};
    // Holds a reference to the option's text, so the list must not outlive the options it is built
    // from.
    struct output {
        const std::string& name;
        output_kind kind;
    };
    // The plot joins the list only when it goes to a file, since a picture in the terminal has no
    // name to check.
    std::vector<output> outputs = {{o.zma, output_kind::zma}, {o.save, output_kind::kept_design}};
    if (format)
        outputs.push_back({o.plot, output_kind_of(*format)});
    for (const output& out : outputs) {
        if (out.name.empty())
            continue;
        refuse_an_input(out.name, inputs);
        check_output_file(out.name, out.kind, o.force);
    }
    // The append target is added to, not replaced, so it has its own check and --force plays no
    // part in it.
    if (!o.append.empty()) {
        refuse_an_input(o.append, inputs);
        check_driver_file_target(o.append);
        // A library that is there must read as one before anything is written.
        if (is_driver_library_target(o.append) &&
            status_of(o.append.c_str()).kind == file_kind::regular)
            driver_source(o.append).each_driver([](const driver&, std::size_t) { return false; });
    }
}

// Called before the fit, so that an unknown setting is refused before the measurements are read or
// an output is written.
graphics_protocol fit_graphics() {
    std::optional<graphics_protocol> setting = graphics_setting();
    if (!setting)
        throw refused_input("TUNELOFT_GRAPHICS=" + std::string(std::getenv("TUNELOFT_GRAPHICS")) +
                            " is not known; use auto, kitty, sixel or symbols");
    return *setting;
}

// Runs in stages whose order matters: options and output names are checked, the fit is made, the
// messages are printed, the files are written, and the results go to standard output at the end. A
// refusal in an early stage leaves no output behind.
void run_fit(const fit_command_options& o, cli_streams& io) {
    // A bare --plot leaves the file name empty, which asks for the picture in the terminal.
    bool terminal_plot_asked = o.plot_given && o.plot.empty();
    std::optional<plot_format> format;
    if (!o.plot.empty()) {
        format = plot_format_of(o.plot);
        if (!format)
            throw refused_input(o.plot + ": a plot file must end in .svg, .pdf or .png");
    }
    // A picture would corrupt JSON on the same stream, and its control sequences or symbols are of
    // no use in a pipe.
    if (terminal_plot_asked && (!io.out_is_terminal || o.json))
        throw refused_input("--plot without a file shows the plot in a terminal: give it a file "
                            "(--plot fit.svg) when the output is JSON or no terminal");
    // The names are checked even when no driver is kept, since this is where stray naming options
    // are refused.
    fitted_names names = names_of(o);
    check_outputs(o, format);
    std::optional<graphics_protocol> graphics;
    if (terminal_plot_asked)
        graphics = fit_graphics();

    driver_fit f = fit_driver(request_of(o));

    // Everything is made before anything is written: a refusal writes nothing.
    std::optional<fitted_driver> driver;
    // Made under the same condition as the two uses below that dereference it; a new output that
    // needs the driver must be added here too.
    if (!o.save.empty() || !o.append.empty())
        driver = fitted_driver_of(f, names);
    std::string plot_bytes;
    // The plot is drawn into memory, so that a failure to draw it comes before the first file is
    // written.
    if (format)
        plot_bytes = plot_file(fit_plot(f), *format, plot_size{});

    // Printed before the files are written, so the warnings are seen even if a write fails.
    for (const std::string& warning : f.warnings)
        io.err << "tuneloft-cli: " << warning << "\n";
    if (driver)
        for (const std::string& note : driver->notes)
            io.err << "tuneloft-cli: " << note << "\n";
    if (!o.zma.empty())
        write_output_file(o.zma, fit_zma_text(f), output_kind::zma, o.force);
    if (format)
        write_output_file(o.plot, plot_bytes, output_kind_of(*format), o.force);
    if (!o.save.empty())
        write_output_file(o.save, saved_design_text(fitted_design(*driver)),
                          output_kind::kept_design, o.force);
    // Adding to the driver file comes after the other files: if writing one of them throws, the
    // driver has not been added, and a second run does not add it twice.
    if (!o.append.empty())
        append_driver(o.append, *driver, io);
    // The report follows the files, so a run that fails while writing prints no results that could
    // pass for success.
    if (o.json)
        io.out << fit_json(f).dump(2) << "\n";
    else
        io.out << fit_text(f);
    // Set only for a bare --plot, so a plot goes either to a file or below the text report, not to
    // both.
    if (graphics) {
        picture_way way = terminal_picture_way(*graphics);
        io.out << terminal_plot(fit_plot(f), way, size_of_terminal(STDOUT_FILENO),
                                locale_is_utf8());
    }
}

} // namespace

// The callback runs during parsing, after this function has returned. The options are therefore on
// the heap: the lambda's shared pointer keeps alive the fields that the registered options write
// to by reference.
void add_fit_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<fit_command_options>();
    fit_command_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "fit", "A driver's fs, Re, Qes, Qms, Qts and voice coil (Leach's semi-inductance) fitted "
               "to its impedance measured in free air; with a second measurement, Mms or Vas, "
               "also Bl, Mms, Cms, Rms and Vas");
    command
        ->add_option("MEASUREMENT", o.measurement,
                     "the impedance in free air: ZMA (frequency, ohms, phase in degrees) or a "
                     "measuring program's text export (columns apart by blanks, tabs, commas or "
                     "semicolons; two columns: the magnitude alone)")
        ->required()
        ->type_name("FILE");
    // Stored as text like the other quantities, so that units are understood by this program's own
    // parsers and not by the option library.
    command->add_option("--re", o.re,
                        "the DC resistance measured with a meter, ohms (held in "
                        "the fit; fitted without it)");
    command->add_option("--added-mass", o.added_mass,
                        "added-mass method: the mass stuck on the cone, grams (16g)");
    command->add_option("--loaded", o.loaded, "added-mass method: the impedance with the mass")
        ->type_name("FILE");
    command->add_option("--box-volume", o.box_volume,
                        "closed-box method: the box's net volume (20l, 0.7ft3)");
    command->add_option("--boxed", o.boxed, "closed-box method: the impedance in the box")
        ->type_name("FILE");
    command->add_option("--sd", o.sd,
                        "the piston's area (133cm2; a bare number is square inches): needed for "
                        "Vas and by the closed-box method");
    command->add_option("--diameter", o.diameter,
                        "the piston's effective diameter instead of --sd (13cm; bare: inches)");
    command->add_option("--mms", o.mms, "the moving mass, grams, without a second measurement");
    command->add_option("--vas", o.vas,
                        "Vas (62l, 2.2ft3), without a second measurement; needs --sd");
    command->add_flag("--json", o.json, "the results as JSON");
    command
        ->add_option("--zma", o.zma,
                     "write the fitted model's impedance on the measurement's frequencies")
        ->type_name("FILE");
    // The option itself is kept for the callback, which needs its count. Accepting zero or one
    // value is what allows --plot to stand alone.
    CLI::Option* plot =
        command
            ->add_option(
                "--plot", o.plot,
                "plot measurement and fit together into FILE (SVG, PDF or PNG), or without "
                "a file in the terminal")
            ->expected(0, 1)
            ->type_name("[FILE]");
    command->add_option("--save", o.save, "keep a design of the fitted driver (as design --save)")
        ->type_name("FILE");
    command
        ->add_option("--append", o.append,
                     "add the fitted driver as import adds drivers: to a driver library (a "
                     "library, or a missing NAME.json) with its voice coil, Bl, Mms and Sd; to a "
                     "data file, its record")
        ->type_name("FILE");
    command->add_option("--brand", o.brand, "the driver's brand (for --append, --save)");
    command->add_option("--model", o.model, "the driver's model (for --append, --save)");
    command->add_option("--notes", o.notes, "the driver's notes (for --append, --save)");
    command->add_option("--xmax", o.xmax, "the driver's Xmax, mm (6mm; for --append, --save)");
    command->add_option("--power", o.power,
                        "the driver's power rating, watts (100w; for --append, --save)");
    add_force_option(*command, o.force);
    command->footer("Measure small-signal: a few hundred millivolts across the driver, in free "
                    "air away from walls. A fit whose rms error is above 10 %, or a measurement "
                    "without a resonance in its band, is refused. Exit status: 0 fitted, 2 input "
                    "refused, 1 another failure. See tuneloft-cli(1).");
    // The option's count can be read only after parsing. It must be copied before run_fit, which
    // could not otherwise tell a bare --plot from none.
    command->callback([options, plot, &io] {
        options->plot_given = plot->count() > 0;
        run_fit(*options, io);
    });
}

} // namespace tuneloft
