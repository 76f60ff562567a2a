// `tuneloft-cli plot`: kept designs overlaid, one panel per quantity, written
// as an SVG, PDF or PNG file, or shown in the terminal the command runs in.
// Every result is computed again from the designs' recipes.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "cli/terminal_picture.hpp"
#include "designs/design_inputs.hpp"
#include "designs/failures.hpp"
#include "designs/plot_drawing.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace tuneloft {

namespace {

// The initial values are the defaults used when an option is not given, so the numbers quoted in
// the help texts must be changed along with them.
struct plot_options {
    std::vector<std::string> files;
    std::string output;
    std::string curves = default_plot_curves;
    std::string size;
    double from_hz = 10;
    double to_hz = 200;
    bool force = false;
    shared_design_options driver; // the voice coil, Bl, Mms and Sd only
};

// No text gives the default size; a text that plot_size_of does not accept is refused with the
// limits and what was typed.
plot_size size_of(const std::string& text) {
    if (text.empty())
        return plot_size{};
    std::optional<plot_size> size = plot_size_of(text);
    if (!size)
        throw refused_input("--size must be WIDTHxHEIGHT, each from " +
                            std::to_string(smallest_plot_side) + " to " +
                            std::to_string(largest_plot_side) + ", not \"" + text + "\"");
    return *size;
}

// Called only when the plot goes to the terminal, so an unknown setting does not stop a plot being
// written to a file.
graphics_protocol graphics_of_environment() {
    std::optional<graphics_protocol> setting = graphics_setting();
    if (!setting)
        throw refused_input("TUNELOFT_GRAPHICS=" + std::string(std::getenv("TUNELOFT_GRAPHICS")) +
                            " is not known; use auto, kitty, sixel or symbols");
    return *setting;
}

// Loads one design and computes it on the caller's grid. The driver options are applied between
// the two steps, so that they override the design file's values in the result.
design_result result_of_file(const std::string& file, const plot_options& o,
                             const std::vector<double>& grid, cli_streams& io) {
    saved_design recipe = load_design_file(file);
    apply_driver_extras_options(o.driver, recipe);
    design_result result;
    try {
        result = design_result_of(recipe, grid);
    } catch (const refused_input& e) {
        // With several designs on one command line, the refusal has to say which file it concerns.
        throw refused_input(file + ": " + e.what(), e.details);
    }
    for (const std::string& warning : result.built.warnings)
        io.err << "tuneloft-cli: " << file << ": " << warning << "\n";
    return result;
}

// Settles the curves, size, destination and number of designs before loading a design, so that a
// wrong option is reported without computing anything.
void run_plot(const plot_options& o, cli_streams& io) {
    plot_contents c;
    c.quantities = quantities_named(o.curves);
    plot_size size = size_of(o.size);
    std::optional<plot_format> format;
    std::optional<graphics_protocol> graphics;
    // Just one of format and graphics is set by this chain, and the end of the function relies on
    // it: without a format, graphics is dereferenced.
    if (!o.output.empty()) {
        format = plot_format_of(o.output);
        if (!format)
            throw refused_input(o.output + ": a plot file must end in .svg, .pdf or .png");
    } else if (!io.out_is_terminal) {
        // Refused because a picture meant for a terminal would be useless in a pipe or a
        // redirected file.
        throw refused_input("plot needs -o FILE when its output is not a terminal");
    } else {
        graphics = graphics_of_environment();
    }
    if (o.files.size() > most_plotted_designs)
        throw refused_input("plot shows at most " + std::to_string(most_plotted_designs) +
                            " designs, not " + std::to_string(o.files.size()));
    // A single grid serves all the designs, so that their curves share the same frequencies. At 48
    // points an octave, 10 to 200 Hz is about 4.3 octaves, or some 207 steps.
    std::vector<double> grid = grid_of(grid_request{o.from_hz, o.to_hz, plot_points_per_octave});
    c.from_hz = o.from_hz;
    c.to_hz = o.to_hz;
    // Designs keep the order of the command line. One that is refused ends the command before a
    // plot is written, though warnings of earlier designs have been printed by then.
    for (const std::string& file : o.files)
        c.designs.push_back(result_of_file(file, o, grid, io));
    // The chosen size applies to files alone; in the terminal the picture is fitted to the
    // terminal's own size.
    if (format) {
        write_output_file(o.output, plot_file(c, *format, size), output_kind_of(*format), o.force);
        return;
    }
    picture_way way = terminal_picture_way(*graphics);
    io.out << terminal_plot(c, way, size_of_terminal(STDOUT_FILENO), locale_is_utf8());
}

} // namespace

// The options live on the heap and the callback holds a share of them, since parsing writes into
// them after this function has returned.
void add_plot_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<plot_options>();
    plot_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "plot", "Kept designs overlaid, one panel per quantity over a logarithmic frequency axis "
                "(48 points an octave), with a legend of each design's driver and box; written as "
                "SVG, PDF or PNG, or shown in the terminal");
    // The limit stated here is enforced by run_plot against most_plotted_designs, so the two must
    // be changed together.
    command->add_option("DESIGN", o.files, "kept design files (from design --save), up to 8")
        ->required()
        ->type_name("FILE");
    command
        ->add_option("-o,--output", o.output,
                     "write the plot to FILE, SVG, PDF or PNG by its extension; without it the "
                     "terminal shows the plot, as kitty or sixel graphics or braille symbols "
                     "(TUNELOFT_GRAPHICS: auto, kitty, sixel or symbols), and output that is no "
                     "terminal is refused")
        ->type_name("FILE");
    command
        ->add_option("--curves", o.curves,
                     "the panels, comma-separated: " + curve_words() +
                         " (excursions and air speeds are peaks; max-spl and max-power are the "
                         "level and power at the largest drive that keeps the cone within Xmax "
                         "and the port within 17 m/s); default " +
                         std::string(default_plot_curves))
        ->type_name("LIST");
    // Stored directly as numbers, unlike the size, so the option library itself refuses a text
    // that is not a number.
    command->add_option("--from", o.from_hz, "lowest frequency, Hz (10)")->type_name("HZ");
    command->add_option("--to", o.to_hz, "highest frequency, Hz (200)")->type_name("HZ");
    command
        ->add_option("--size", o.size,
                     "the file's size: pixels of a PNG, points of an SVG or PDF, each side from "
                     "320 to 4000 (1200x900)")
        ->type_name("WxH");
    add_force_option(*command, o.force);
    add_driver_extras_options(*command, o.driver);
    command->footer("--le, --vc-k, --vc-n, --bl, --mms and --sd give the driver of every design "
                    "plotted what it carries beside its record, over what its file holds.");
    command->callback([options, &io] { run_plot(*options, io); });
}

} // namespace tuneloft
