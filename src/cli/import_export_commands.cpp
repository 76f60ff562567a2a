// `tuneloft-cli import` adds the drivers of a CSV file or of an XML driver
// database to a data file, all in one safe change as driver entry adds one;
// `tuneloft-cli export` writes a data file's drivers as CSV that imports
// back, or as JSON.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/driver_import.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "engine/driver_file.hpp"
#include "storage/safe_file.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

struct import_options {
    std::string format;
    std::string input;
    std::string to = default_driver_file;
};

struct export_options {
    std::string format;
    std::string file = default_driver_file;
    std::string output;
    bool force = false;
};

// A data file that can take drivers, or the reason why not, before any
// input is read. A missing one is fine: it is made when there are drivers.
void check_target(const std::string& filename) {
    file_status status = status_of(filename.c_str());
    switch (status.kind) {
    case file_kind::missing:
        return;
    case file_kind::regular:
        if (std::string why = write_access_problem(filename.c_str()); !why.empty())
            throw command_failure("Sorry, " + filename + " cannot be written (" + why + ").");
        return;
    case file_kind::unknown:
        throw command_failure("Sorry, " + filename + " cannot be written (" + status.reason + ").");
    default:
        throw refused_input("Sorry, " + filename + " is " + kind_text(status.kind) +
                            ", not a driver file.");
    }
}

import_rows rows_of(const import_options& o, const std::string& bytes) {
    try {
        return o.format == "csv" ? csv_import_rows(bytes) : qspeakers_import_rows(bytes);
    } catch (const refused_input& e) {
        throw refused_input(o.input + ": " + e.what(), e.details);
    }
}

// All records in one change, so that a failure leaves the file as it was.
void add_to_file(const std::string& filename, const std::vector<driver>& drivers, cli_streams& io) {
    if (status_of(filename.c_str()).kind == file_kind::missing) {
        std::string why = create_new_file(filename.c_str());
        if (why.empty())
            io.err << "tuneloft-cli: " << filename << " was not found; a new one was created\n";
        else if (status_of(filename.c_str()).kind != file_kind::regular)
            throw command_failure("Sorry, " + filename + " cannot be written (" + why + ").");
    }
    std::string records;
    for (const driver& d : drivers)
        records += driver_record_text(d);
    change_result added = change_file(filename.c_str(), [&](std::string_view current) {
        return std::optional<file_change>(addition_to(current, records));
    });
    if (!added.ok())
        throw command_failure("Sorry, the drivers were not added (" + added.reason + "); " +
                              filename + " is unchanged.");
}

void run_import(const import_options& o, cli_streams& io) {
    check_target(o.to);
    import_rows rows = rows_of(o, input_file_bytes(o.input, "a file to import"));
    for (const std::string& note : rows.notes)
        io.err << "tuneloft-cli: " << o.input << ": " << note << "\n";
    if (rows.rows.empty())
        throw refused_input(o.input + " holds no drivers; nothing was added to " + o.to);
    import_result result = drivers_of_rows(rows.rows);
    std::vector<std::string> reasons;
    for (const std::string& why : result.skipped)
        reasons.push_back(o.input + " " + why);
    if (result.drivers.empty())
        throw refused_input("no row of " + o.input + " gives a driver; nothing was added to " +
                                o.to + ":",
                            reasons);
    for (const std::string& line : reasons)
        io.err << "tuneloft-cli: " << line << "\n";
    for (const std::string& note : result.notes)
        io.err << "tuneloft-cli: " << o.input << " " << note << "\n";
    add_to_file(o.to, result.drivers, io);
    io.out << import_summary(result, o.to) << "\n";
}

void run_export(const export_options& o, cli_streams& io) {
    std::vector<driver> drivers = load_all_drivers(o.file);
    bool csv = o.format == "csv";
    std::string content = csv ? drivers_csv(drivers) : drivers_json(drivers).dump(2) + "\n";
    if (o.output.empty())
        io.out << content;
    else
        write_output_file(o.output, content,
                          csv ? output_kind::drivers_csv : output_kind::drivers_json, o.force);
}

} // namespace

void add_import_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<import_options>();
    CLI::App* command = app.add_subcommand(
        "import", "Adds the drivers of a CSV file or of a qspeakers XML database to a data file; "
                  "rows that give no driver are reported and skipped");
    command
        ->add_option("FORMAT", options->format,
                     "csv: a header row naming the columns brand, model, notes, fs, qes, qms, "
                     "qts, vas (ft3) or vas_l, re, xmax (in) or xmax_mm, size (in) or size_cm, "
                     "rms, in any order; qspeakers: <speaker> elements with vendor, model, fs, "
                     "qes, qms, qts, vas (l), re, xmax (mm), dia (m), pe (W)")
        ->required()
        ->check(CLI::IsMember({"csv", "qspeakers"}));
    command->add_option("INPUT", options->input, "the file to import")->required();
    command->add_option("--to", options->to,
                        "the driver data file to add to (speaker.dat; made when missing)");
    command->footer("A row needs brand, model, fs, vas, re, size and qts, or qes and qms to derive "
                    "it from; a missing Qms or Qes is derived from the other two, and from Qts "
                    "alone Qes is taken as 1.1 Qts. xmax and rms may be left out (stored as 0, not "
                    "known). An \"@\" in a text becomes a space, a text longer than its field "
                    "(brand 19, model 9, notes 39 characters) is cut. Exit status: 0 drivers "
                    "added, 2 no driver to add or input refused, 1 another failure.");
    command->callback([options, &io] { run_import(*options, io); });
}

void add_export_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<export_options>();
    CLI::App* command = app.add_subcommand(
        "export", "Writes the drivers of a data file as CSV (which import reads back) or as JSON");
    command
        ->add_option("FORMAT", options->format,
                     "csv: the columns brand, model, notes, fs, qes, qms, qts, vas, re, xmax, "
                     "size, rms in the record's units (Hz, ft3, ohms, inches, W); json: as "
                     "drivers --json")
        ->required()
        ->check(CLI::IsMember({"csv", "json"}));
    command->add_option("--file", options->file, "the driver data file (speaker.dat)");
    command->add_option("-o,--output", options->output, "write to this file instead of stdout");
    add_force_option(*command, options->force);
    command->callback([options, &io] { run_export(*options, io); });
}

} // namespace tuneloft
