// Runs tuneloft-cli's commands in the test's process, their output and
// errors kept.
#pragma once

#include "cli/commands.hpp"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace tuneloft::testing {

struct cli_outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline cli_outcome run_command(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"tuneloft-cli"};
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    cli_streams io{out, err, false};
    cli_outcome o;
    o.status = run_cli(static_cast<int>(argv.size()), argv.data(), io);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// The lines of a command's output, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace tuneloft::testing
