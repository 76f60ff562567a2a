/*
 * Passes the content to write_file with a callback that accepts everything, and returns the
 * failure's reason or nothing.
 */
#include "design_file/whole_file.hpp"

#include "storage/safe_file.hpp"

namespace tuneloft {

std::string write_whole_file(const std::string& filename, std::string_view content) {
    change_result written =
        write_file(filename.c_str(), content, [](std::string_view) { return true; });
    return written.ok() ? std::string() : written.reason;
}

} // namespace tuneloft
