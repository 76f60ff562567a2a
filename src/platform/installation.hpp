// Where this installation of the program keeps its own files, and its
// version.
#pragma once

#include <string>

namespace tuneloft {

// The sample driver file installed with the program, found beside the
// program itself (the data directory of its own installation prefix, so a
// package unpacked anywhere, or the build tree, finds its own), else in the
// data directory it was built for; empty when neither holds one.
std::string installed_sample_file();

// The version, as "1.0.0".
const char* program_version();

} // namespace tuneloft
