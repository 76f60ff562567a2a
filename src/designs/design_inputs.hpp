// What several commands read: the frequency grid of the extended quantities
// (--from, --to, --points-per-octave), input files and kept design files
// (what they write: output_file.hpp).
#pragma once

#include "design_file/saved_design.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuneloft {

struct grid_request {
    double from_hz = 10;
    double to_hz = 200;
    int points_per_octave = 0; // 0: steps of 1 Hz
};

// The grid asked for; refused_input for a range it cannot take.
std::vector<double> grid_of(const grid_request& request);

// The bytes of an input file; refused_input when it is missing, no regular
// file (`what` says what it should have been: "a design file") or larger
// than `most_bytes` (then nothing of it is read), command_failure when it
// cannot be read.
std::string input_file_bytes(const std::string& filename, const char* what,
                             std::size_t most_bytes = SIZE_MAX);
// The design a kept file holds; refused_input naming the file and the field
// for a file that is no such design, command_failure when it cannot be read.
saved_design load_design_file(const std::string& filename);

} // namespace tuneloft
