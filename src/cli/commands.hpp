// The subcommands of tuneloft-cli, each added to the application with its
// options and its own --help. A command writes its results to `out` and
// ends by returning, or by throwing refused_input or command_failure.
#pragma once

#include <ostream>

// The parser, declared only: the commands include CLI11 themselves, and
// what runs a command (the program, the tests) need not compile it.
namespace CLI {
class App;
}

namespace tuneloft {

struct cli_streams {
    std::ostream& out;
    std::ostream& err;
    bool out_is_terminal = false; // a picture may be shown in it
};

void add_drivers_command(CLI::App& app, cli_streams& io);
void add_design_command(CLI::App& app, cli_streams& io);
void add_plot_command(CLI::App& app, cli_streams& io);
void add_rank_command(CLI::App& app, cli_streams& io);
void add_solve_command(CLI::App& app, cli_streams& io);
void add_import_command(CLI::App& app, cli_streams& io);
void add_export_command(CLI::App& app, cli_streams& io);
void add_fit_command(CLI::App& app, cli_streams& io);

// A command that another front-end brings to the program, registered with
// the program's streams: `serve`, the web server's.
using command_adder = void (*)(CLI::App& app, std::ostream& out, std::ostream& err);

// The whole program: parses `argv`, runs the command, and gives the exit
// status: 0 done, 2 refused input, 1 another failure, each failure with
// one line on `err`. Without `serve` the program has no serve command.
int run_cli(int argc, const char* const* argv, cli_streams& io, command_adder serve = nullptr);

} // namespace tuneloft
