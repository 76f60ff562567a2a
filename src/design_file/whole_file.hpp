// Writes a file whole: into a temporary file beside it, flushed, then
// renamed over it, so that a reader sees the old file or the new one, never
// half of it. Used for kept designs and the command line's exports.
#pragma once

#include <string>
#include <string_view>

namespace tuneloft {

// Empty on success, otherwise the reason; a failure leaves the file as it
// was and no temporary file behind.
std::string write_whole_file(const std::string& filename, std::string_view content);

} // namespace tuneloft
