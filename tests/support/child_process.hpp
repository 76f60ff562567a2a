// Runs a program as a child process with given standard input, working
// directory and extra environment, and collects its standard output.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tuneloft::testing {

struct child_result {
    int exit_status = -1; // -1 when it did not exit normally
    int signal = 0;
    std::string output;
};

child_result run_child(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& input, const std::string& working_directory,
                       const std::vector<std::pair<std::string, std::string>>& environment);

} // namespace tuneloft::testing
