// `tuneloft-cli drivers`: every driver of a data file with its parameters,
// numbered as the chooser numbers them, as a table or as JSON, written as
// the file is read so that memory does not grow with it.
#include "cli/commands.hpp"
#include "designs/driver_columns.hpp"
#include "designs/driver_source.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

namespace {

struct drivers_options {
    std::string file = default_driver_file;
    bool json = false;
};

// The listing, kept until it is a few megabytes long and then written: one
// of fewer drivers goes out only after the file's lock is released, so that
// a pager reading it slowly never keeps another program from changing the
// file, and a listing of a huge file still takes little memory.
class listing {
  public:
    explicit listing(std::ostream& out) : out_(out) {}
    void add(const std::string& text) {
        pending_ += text;
        if (pending_.size() >= part_size) {
            out_ << pending_;
            pending_.clear();
        }
    }
    void finish() { out_ << pending_; }

  private:
    static constexpr std::size_t part_size = 8 << 20;
    std::ostream& out_;
    std::string pending_;
};

void write_json_list(driver_source& source, listing& out) {
    source.each_library_driver([&](const library_driver& d, std::size_t number) {
        out.add(json_list_part(d, number));
        return true;
    });
    out.add(json_list_end);
}

// One pass for the columns' widths, one for the rows, both under the lock
// the source holds, so that they see the same drivers.
void write_table(driver_source& source, listing& out) {
    driver_table table = new_driver_table();
    source.each_driver([&](const driver& d, std::size_t number) {
        widen_for(table, d, number);
        return true;
    });
    out.add(table_heading(table));
    source.each_driver([&](const driver& d, std::size_t number) {
        out.add(table_row(table, d, number));
        return true;
    });
}

void run_drivers(const drivers_options& o, cli_streams& io) {
    listing out(io.out);
    {
        driver_source source(o.file);
        if (o.json)
            write_json_list(source, out);
        else
            write_table(source, out);
    }
    out.finish();
}

} // namespace

void add_drivers_command(CLI::App& app, cli_streams& io) {
    auto options = std::make_shared<drivers_options>();
    CLI::App* command = app.add_subcommand(
        "drivers", "The drivers of a data file, numbered from 1 as the chooser lists them, with "
                   "their parameters in the record's units and in metric ones");
    command->add_option(
        "--file", options->file,
        "the driver data file (speaker.dat), or a driver library (the JSON of export json)");
    command->add_flag("--json", options->json,
                      "an array of objects with the keys number, " + column_names(in_json) +
                          "; a driver library's drivers also with what they carry beside their "
                          "records (bl_tm, mms_g, sd_cm2, vc_k_ohm_sn, vc_n, le_mh)");
    command->callback([options, &io] { run_drivers(*options, io); });
}

} // namespace tuneloft
