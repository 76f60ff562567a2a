// The two questions a user may ask on the command line before the program
// starts: its usage and its version. Any other arguments are the program's.
#pragma once

#include <optional>

namespace tuneloft {

// Answers a single "--help", "-h" or "--version" on standard output; the
// exit status then, or nothing when the program is to run.
std::optional<int> answer_command_line(int argc, char** argv);

} // namespace tuneloft
