// `tuneloft-cli import` adds the drivers of a CSV file or of an XML driver
// database to a data file, all in one safe rewrite: a temporary file
// flushed to disk and renamed over the old one, so that the file is the old
// one or the whole new one whatever happens; `tuneloft-cli export` writes a
// data file's drivers as CSV that imports back, or as JSON.
#include "cli/commands.hpp"
#include "cli/shared_options.hpp"
#include "designs/design_inputs.hpp"
#include "designs/driver_columns.hpp"
#include "designs/driver_import.hpp"
#include "designs/driver_source.hpp"
#include "designs/failures.hpp"
#include "engine/driver_file.hpp"
#include "storage/safe_file.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

// The import's FORMAT is limited to csv and qspeakers when the command is registered, so the code
// below tests for csv alone.
struct import_options {
    std::string format;
    std::string input;
    std::string to = default_driver_file;
};

// An empty output means standard output, where force has no effect; metric changes CSV alone.
struct export_options {
    std::string format;
    std::string file = default_driver_file;
    std::string output;
    bool force = false;
    bool metric = false;
};

// How many drivers the 80x25 program lists of a file.
constexpr std::size_t listed_by_the_program = 200;

// The rows of the input, each checked as it is read.
import_result rows_of(const import_options& o, const std::string& bytes, cli_streams& io) {
    // Rows gather here and not in the target, so a reader that throws halfway leaves the data file
    // as it was.
    import_result result;
    // Both readers hand their rows to this one function, so the same checks and derivations apply
    // whatever the format.
    auto take = [&](const import_row& row) { add_row(row, result); };
    std::vector<std::string> notes;
    try {
        notes = o.format == "csv" ? read_csv_rows(bytes, take) : read_qspeakers_rows(bytes, take);
    } catch (const refused_input& e) {
        // Thrown again with the input's name in front, keeping the details that the reader
        // attached.
        throw refused_input(o.input + ": " + e.what(), e.details);
    }
    for (const std::string& note : notes)
        io.err << "tuneloft-cli: " << o.input << ": " << note << "\n";
    return result;
}

// Returns the total that the file holds afterwards, not the number added, since run_import
// compares it with the listing limit.
std::size_t add_to_file(const std::string& filename, const std::vector<driver>& drivers,
                        cli_streams& io) {
    drivers_added added = add_drivers_to_file(filename, drivers);
    if (added.created)
        io.err << "tuneloft-cli: " << filename << " was not found; a new one was created\n";
    return added.total;
}

// Checks the target before reading the input and adds in a single call after every row has been
// read. Bad rows are reported and skipped as long as one driver remains.
void run_import(const import_options& o, cli_streams& io) {
    check_driver_file_target(o.to);
    bool library = is_driver_library_target(o.to);
    import_result result = rows_of(o, input_file_bytes(o.input, "a file to import"), io);
    // An input without rows is told apart from one whose rows all fail, because only the latter
    // has reasons to list.
    if (result.rows == 0)
        throw refused_input(o.input + " holds no drivers; nothing was added to " + o.to);
    // The reasons have two ways out: attached to the refusal when no driver is left, or printed as
    // messages when the import goes on.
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
    std::size_t total = 0;
    if (library) {
        std::vector<library_driver> entries;
        // Drivers and extras are parallel lists: the entry at one index in each belongs to the
        // same driver, so whatever fills them must add to both together.
        for (std::size_t i = 0; i < result.drivers.size(); ++i)
            entries.push_back({result.drivers[i], result.extras[i]});
        total = add_drivers_to_library(o.to, entries);
    } else {
        // Said before the records are added, and only if some driver does lose something, so a
        // plain CSV imports without this message.
        if (result.with_extras > 0)
            io.err << "tuneloft-cli: " << o.to << " keeps the records only: what "
                   << result.with_extras
                   << " of the drivers carry beside them (bl, mms, sd_cm2, le, vc_k, vc_n) is "
                      "not kept; a driver library (--to NAME.json) keeps it\n";
        total = add_to_file(o.to, result.drivers, io);
    }
    // The summary alone goes to standard output; skipped rows and notes go to the error stream.
    io.out << import_summary(result, o.to) << "\n";
    // Counts the drivers already in the file too: 195 with 6 added make 201 and bring the message,
    // while exactly 200 do not.
    if (total > listed_by_the_program)
        io.err << "tuneloft-cli: " << o.to << " now holds " << total
               << " drivers; tuneloft lists only the first " << listed_by_the_program << "\n";
}

// Collects the whole export in memory and writes it after the block has closed the source, so that
// the driver file is not held while a slow reader takes the output.
void run_export(const export_options& o, cli_streams& io) {
    bool csv = o.format == "csv";
    // Used by the CSV calls alone; --metric with json changes nothing.
    csv_units units = o.metric ? csv_units::metric : csv_units::record;
    std::string content;
    {
        driver_source source(o.file);
        // The columns of what drivers carry beside their records, where any
        // of a library's does.
        bool beside = false;
        // A pass of its own, because the heading precedes the rows and must already know whether
        // the extra columns exist. A data file skips it and beside stays false.
        if (csv && source.is_library())
            source.each_library_driver([&](const library_driver& d, std::size_t) {
                // One driver with extras settles the question, so the walk is told to stop there.
                beside = beside || has_extras(d.extras);
                return !beside;
            });
        if (csv)
            content = csv_heading(units, beside);
        // Heading and rows must get the same units and beside, or the columns would no longer line
        // up. The number serves JSON alone.
        source.each_library_driver([&](const library_driver& d, std::size_t number) {
            content += csv ? csv_row(d, units, beside) : json_list_part(d, number);
            return true;
        });
    }
    // Closes the list that json_list_part builds up; the result is not complete JSON before this.
    if (!csv)
        content += json_list_end;
    if (o.output.empty())
        io.out << content;
    else
        write_output_file(o.output, content,
                          csv ? output_kind::drivers_csv : output_kind::drivers_json, o.force);
}

} // namespace

// The callback shares ownership of the options, which the parser fills after this function has
// returned.
void add_import_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<import_options>();
    CLI::App* command = app.add_subcommand(
        "import", "Adds the drivers of a CSV file or of a qspeakers XML database to a data file; "
                  "rows that give no driver are reported and skipped");
    // The column list in the help comes from csv_import_columns, so it follows the importer's own
    // list. The membership check stops any other format before run_import.
    command
        ->add_option("FORMAT", options->format,
                     "csv: a header row naming its columns, in any order, one of each: " +
                         csv_import_columns() +
                         "; qspeakers: <speaker> elements with vendor, model, fs, qes, qms, qts, "
                         "vas (l), re, xmax (mm), dia (m), pe (W)")
        ->required()
        ->check(CLI::IsMember({"csv", "qspeakers"}));
    command->add_option("INPUT", options->input, "the file to import")->required();
    command->add_option("--to", options->to,
                        "the driver data file to add to (speaker.dat; made when missing), or a "
                        "driver library (the JSON of export json, or a missing NAME.json), which "
                        "keeps the columns beside the record too");
    command->footer(
        "A bare number is in its column's unit: the record's (Hz, ft3, ohm, in, W; sd, the "
        "piston's area, in in2, from which the diameter is derived) or the one its name "
        "gives (vas_l litres, xmax_mm and size_mm millimetres, size_cm centimetres); a value may "
        "carry its own unit (62 l, 11 mm, 5.5 in, 330 cm2). A row needs brand, model, fs, vas, "
        "re, the size and qts, or qes and qms to derive it from; a missing Qms or Qes is derived "
        "from the other two, and from Qts alone Qes is taken as 1.1 Qts. xmax and rms (or power) "
        "may be left out (stored as 0, not known). An \"@\" in a text becomes a space, a text "
        "longer than its field (brand 19, model 9, notes 39 characters) is cut. A CSV whose rows "
        "cannot all be split into the header's columns, or an XML file that is not well-formed, "
        "adds nothing. Beside the record, bl (T m), mms (g), sd_cm2 (the piston's area kept as "
        "it is), le (the voice coil's inductance at 1 kHz, mH) or vc_k with vc_n (Leach's "
        "semi-inductance K, ohm s^n, and its exponent) are kept by a driver library. Exit status: "
        "0 drivers added, 2 no driver to add or input refused, 1 "
        "another failure.");
    command->callback([options, &io] { run_import(*options, io); });
}

// Registered as import is, with the options kept alive by the callback; its column lists also come
// from column_names.
void add_export_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<export_options>();
    CLI::App* command = app.add_subcommand(
        "export", "Writes the drivers of a data file as CSV (which import reads back) or as JSON");
    command
        ->add_option("FORMAT", options->format,
                     "csv: the columns " + column_names(in_csv) +
                         " in the record's units (Hz, ft3, ohms, inches, W); json: as "
                         "drivers --json")
        ->required()
        ->check(CLI::IsMember({"csv", "json"}));
    command->add_option(
        "--file", options->file,
        "the driver data file (speaker.dat), or a driver library (the JSON of export json)");
    command->add_flag("--metric", options->metric,
                      "CSV with volumes in litres and lengths in millimetres: the columns " +
                          column_names(in_metric_csv));
    command->add_option("-o,--output", options->output, "write to this file instead of stdout");
    add_force_option(*command, options->force);
    command->callback([options, &io] { run_export(*options, io); });
}

} // namespace tuneloft
