// Runs tuneloft-cli's commands in the test's process, their output and
// errors kept.
#pragma once

#include "cli/commands.hpp"
#include "engine/records.hpp"

#include <cstring>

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

// A 10-inch driver of 6 ohms, Xmax 0.25 in and 100 W, its Qms consistent
// with the Qts and Qes given.
inline driver cli_test_driver(const char* brand, const char* model, double fs, double qts,
                              double qes, double vas) {
    driver d{};
    std::strncpy(d.brand, brand, sizeof d.brand - 1);
    std::strncpy(d.model, model, sizeof d.model - 1);
    std::strcpy(d.name, "test driver");
    d.fs = fs;
    d.qts = qts;
    d.qes = qes;
    d.qms = qts * qes / (qes - qts);
    d.vas = vas;
    d.re = 6;
    d.size = 10;
    d.xmax = 0.25;
    d.rms = 100;
    return d;
}

} // namespace tuneloft::testing
