// Where this installation of the program keeps its own files, and its
// version.
#pragma once

#include <filesystem>
#include <string>

namespace tuneloft {

// `relative`, a path from the running program's own directory, made whole
// and normal; empty when the program's place cannot be told.
std::filesystem::path beside_program(const std::filesystem::path& relative);
// True for a regular file; false, without an error, for anything else.
bool is_file(const std::filesystem::path& p);

// The sample driver file installed with the program, found beside the
// program itself (the data directory of its own installation prefix, so a
// package unpacked anywhere, or the build tree, finds its own), else in the
// data directory it was built for; empty when neither holds one.
std::string installed_sample_file();

// The version, as "1.0.0".
const char* program_version();

} // namespace tuneloft
