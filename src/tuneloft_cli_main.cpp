// tuneloft-cli: the command line's commands, and the web server's serve
// beside them; the one place that holds both front-ends.
#include "cli/commands.hpp"
#include "web/serve_command.hpp"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG) instead of ending the
    // program with the signal, so that an output or an import is undone and
    // said in one line, as the 80x25 program does.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    tuneloft::cli_streams io{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
    int status = tuneloft::run_cli(argc, argv, io, tuneloft::add_serve_command);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tuneloft-cli: standard output could not be written\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
