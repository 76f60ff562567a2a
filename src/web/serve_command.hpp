// `tuneloft-cli serve`, the web server's own command: registered with its
// options on the program's parser, which runs it as it runs the command
// line's commands.
#pragma once

#include <ostream>

namespace CLI {
class App;
}

namespace tuneloft {

void add_serve_command(CLI::App& app, std::ostream& out, std::ostream& err);

} // namespace tuneloft
