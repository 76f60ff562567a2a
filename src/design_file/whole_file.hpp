// Writes a file whole through the storage library (storage/safe_file.hpp's
// write_file): a reader sees the old file or the new one, never half of it.
// Used for the workbench's kept designs, which replace whatever file of
// their name is there.
#pragma once

#include <string>
#include <string_view>

namespace tuneloft {

// Empty on success, otherwise the reason; a failure leaves the file as it
// was and no temporary file behind.
std::string write_whole_file(const std::string& filename, std::string_view content);

} // namespace tuneloft
