// How a command of tuneloft-cli ends other than done: `refused_input` for
// input it will not take (exit status 2), `command_failure` for anything
// else that went wrong (status 1). Each carries its one line for stderr;
// `details` are further lines (the drivers an ambiguous name matches).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tuneloft {

struct refused_input : std::runtime_error {
    explicit refused_input(const std::string& why, std::vector<std::string> more = {})
        : std::runtime_error(why), details(std::move(more)) {}
    std::vector<std::string> details;
    // The one input the refusal is about, by the command line's option name
    // without its dashes ("volume", "rear", "max-port-velocity"), which the
    // web page's controls carry too; empty when it is about none alone.
    std::string input;
};

// A refusal of the input `input` (named as refused_input::input says).
refused_input refused_about(std::string input, const std::string& why,
                            std::vector<std::string> more = {});

struct command_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An editor's text without the console's line ends around it.
std::string plain_text(const char* console_text);

} // namespace tuneloft
