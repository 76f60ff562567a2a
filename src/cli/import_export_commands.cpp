#include "cli/commands.hpp"

namespace tuneloft {

void add_import_command(CLI::App&, cli_streams&) {}
void add_export_command(CLI::App&, cli_streams&) {}

} // namespace tuneloft
