// `tuneloft-cli drivers`: every driver of a data file with its parameters,
// numbered as the chooser numbers them, as a table or as JSON.
#include "cli/commands.hpp"
#include "designs/driver_import.hpp"
#include "designs/driver_source.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

struct drivers_options {
    std::string file = default_driver_file;
    bool json = false;
};

void run_drivers(const drivers_options& o, cli_streams& io) {
    std::vector<driver> drivers = load_all_drivers(o.file);
    if (o.json)
        io.out << drivers_json(drivers).dump(2) << "\n";
    else
        io.out << drivers_table(drivers);
}

} // namespace

void add_drivers_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<drivers_options>();
    CLI::App* command = app.add_subcommand(
        "drivers", "The drivers of a data file, numbered from 1 as the chooser lists them, with "
                   "their parameters in the record's units and in metric ones");
    command->add_option("--file", options->file, "the driver data file (speaker.dat)");
    command->add_flag("--json", options->json,
                      "an array of objects with the keys number, brand, model, notes, fs_hz, qes, "
                      "qms, qts, vas_ft3, vas_l, re_ohm, xmax_in, xmax_mm, size_in, size_cm, "
                      "rms_w");
    command->callback([options, &io] { run_drivers(*options, io); });
}

} // namespace tuneloft
