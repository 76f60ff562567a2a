#include "cli/commands.hpp"

namespace tuneloft {

void add_drivers_command(CLI::App&, cli_streams&) {}

} // namespace tuneloft
