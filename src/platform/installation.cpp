/*
 * Finds the program's files from the running executable's path, falling back on paths fixed at
 * build time.
 */
#include "platform/installation.hpp"

#include <filesystem>
#include <system_error>

namespace tuneloft {

namespace fs = std::filesystem;

fs::path beside_program(const fs::path& relative) {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    // The empty path fails is_file, so installed_sample_file moves on to the built-in directory.
    if (error)
        return {};
    // Resolves ".." by text alone, without looking at the disk.
    return (program.parent_path() / relative).lexically_normal();
}

bool is_file(const fs::path& p) {
    std::error_code ignored;
    return fs::is_regular_file(p, ignored);
}

std::string installed_sample_file() {
    fs::path beside =
        beside_program(fs::path(TUNELOFT_DATADIR_FROM_BINDIR) / "tuneloft" / "speaker.dat");
    if (is_file(beside))
        return beside.string();
    fs::path built_for = fs::path(TUNELOFT_DATADIR) / "speaker.dat";
    return is_file(built_for) ? built_for.string() : std::string();
}

const char* program_version() {
    return TUNELOFT_VERSION;
}

} // namespace tuneloft
