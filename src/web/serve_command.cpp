/*
 * Ties the serve subcommand to run_server: parsing fills one shared server_options, which the
 * callback then hands over with the two streams.
 */
#include "web/serve_command.hpp"
#include "web/server.hpp"

#include <CLI/CLI.hpp>
#include <memory>

namespace tuneloft {

void add_serve_command(CLI::App& app, std::ostream& out, std::ostream& err) {
    // Parsing writes into these options after this function has returned; the callback's copy of
    // the pointer keeps them alive until then.
    auto options = std::make_shared<server_options>();
    server_options& o = *options;
    CLI::App* command = app.add_subcommand(
        "serve", "The designer in a web browser: a local web server of an interactive page and a "
                 "JSON API (doc/web-api.md); its first line is the address to open, with the "
                 "token every request needs");
    command->add_option("--file", o.driver_file, "the driver data file (speaker.dat)");
    command->add_option("--designs", o.designs_directory,
                        "where designs are kept as 1.json, 2.json, ... "
                        "($XDG_DATA_HOME/tuneloft/designs)");
    // The range is not checked here: 70000 parses, and run_server then refuses it.
    command->add_option("--port", o.port, "the port, 0 for a free one (8080)");
    command->add_option("--host", o.host,
                        "the address to listen on (127.0.0.1 and ::1); any other lets the "
                        "machines that reach it in, with the token");
    command->add_flag("--open", o.open_browser, "open the address in the desktop's browser");
    // The streams are captured by reference, so both must outlive the parse.
    command->callback([options, &out, &err] { run_server(*options, out, err); });
}

} // namespace tuneloft
