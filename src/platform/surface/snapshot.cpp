/*
 * Finds the next numbered PNG name in a directory and writes the surface there when the
 * environment asks for it, silently giving up on failure and removing a file it could not write
 * whole.
 */
#include "platform/surface/snapshot.hpp"

#include "platform/surface/png_file.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tuneloft {

namespace {

// The number of a name of the form NNNN.png (four or more digits), or -1.
long snapshot_number(const std::string& name) {
    if (name.size() < 8 || name.substr(name.size() - 4) != ".png")
        return -1;
    std::string digits = name.substr(0, name.size() - 4);
    // Nine digits fit even a 32-bit long and leave room for adding one.
    if (digits.size() > 9)
        return -1;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
    return std::strtol(digits.c_str(), nullptr, 10);
}

std::string numbered_name(long number) {
    char name[32];
    std::snprintf(name, sizeof name, "%04ld.png", number);
    return name;
}

} // namespace

std::string next_snapshot_path(const std::string& directory) {
    long highest = 0;
    std::error_code ec;
    // With ec passed, a directory that cannot be opened gives an empty loop instead of an
    // exception, and the name becomes 0001.png.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        long number = snapshot_number(entry.path().filename().string());
        if (number > highest)
            highest = number;
    }
    // Gaps are not filled: 0001.png and 0007.png lead to 0008.png.
    return (std::filesystem::path(directory) / numbered_name(highest + 1)).string();
}

void write_snapshot_if_wanted(const surface& s) {
    const char* directory = std::getenv("TUNELOFT_SNAPSHOT_DIR");
    if (directory == nullptr || *directory == '\0')
        return;
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec))
        return;
    std::string path = next_snapshot_path(directory);
    // "x": never write over a file that appeared meanwhile.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr)
        return;
    bool written = write_png(file, s);
    // fclose runs first in the condition, so the file is closed whether or not the encoding
    // worked.
    if (std::fclose(file) != 0 || !written)
        std::remove(path.c_str());
}

} // namespace tuneloft
