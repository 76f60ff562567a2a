#include "cli/commands.hpp"

namespace tuneloft {

void add_plot_command(CLI::App&, cli_streams&) {}

} // namespace tuneloft
