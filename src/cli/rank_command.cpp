#include "cli/commands.hpp"

namespace tuneloft {

void add_rank_command(CLI::App&, cli_streams&) {}

} // namespace tuneloft
