/*
 * Builds the command-line parser, has the add functions register their subcommands on it, then
 * turns whatever parsing throws into text and an exit status. Commands run from callbacks inside
 * app.parse, so one try block covers both mistyped options and failures of the work itself. Help
 * and version text go to io.out, failures to io.err.
 */
#include "cli/commands.hpp"
#include "designs/failures.hpp"

#include <CLI/CLI.hpp>

#ifndef TUNELOFT_VERSION
// Must be a string literal, since it is joined to its neighbours at compile time.
#define TUNELOFT_VERSION "unknown"
#endif

namespace tuneloft {

namespace {

constexpr int done = 0;
constexpr int other_failure = 1;
constexpr int refused = 2;

} // namespace

int run_cli(int argc, const char* const* argv, cli_streams& io, command_adder serve) {
    CLI::App app{"Tuneloft's loudspeaker-enclosure designer from the shell: the drivers of a data "
                 "file, closed and ported designs with their response, excursion, port air speed, "
                 "group delay and impedance, plots, rankings, imports and exports, drivers fitted "
                 "to their measured impedance, and the designer in a web browser.",
                 "tuneloft-cli"};
    app.set_version_flag("--version", "tuneloft-cli " TUNELOFT_VERSION);
    // A run that names no command is a parse error, so it ends with status 2.
    app.require_subcommand(1);
    app.footer("Each command has its own --help. Exit status: 0 done, 2 input refused, 1 another "
               "failure. See tuneloft-cli(1).");
    add_drivers_command(app, io);
    add_design_command(app, io);
    add_plot_command(app, io);
    add_rank_command(app, io);
    add_solve_command(app, io);
    add_import_command(app, io);
    add_export_command(app, io);
    if (serve)
        serve(app, io.out, io.err);
    add_fit_command(app, io);
    // Help and version requests are themselves kinds of ParseError: their handlers must stay ahead
    // of its own, or --help would end with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        io.out << app.help();
        return done;
    } catch (const CLI::CallForAllHelp&) {
        io.out << app.help("", CLI::AppFormatMode::All);
        return done;
    } catch (const CLI::CallForVersion&) {
        // Repeats the text given to set_version_flag; change both together.
        io.out << "tuneloft-cli " TUNELOFT_VERSION "\n";
        return done;
    } catch (const CLI::ParseError& e) {
        io.err << "tuneloft-cli: " << e.what() << " (see tuneloft-cli --help)\n";
        return refused;
    } catch (const refused_input& e) {
        io.err << "tuneloft-cli: " << e.what() << "\n";
        for (const std::string& line : e.details)
            io.err << line << "\n";
        return refused;
    } catch (const command_failure& e) {
        io.err << "tuneloft-cli: " << e.what() << "\n";
        return other_failure;
    } catch (const std::exception& e) {
        io.err << "tuneloft-cli: " << e.what() << "\n";
        return other_failure;
    }
    return done;
}

} // namespace tuneloft
