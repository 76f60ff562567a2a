/*
 * Compares a drawn surface with its stored PNG, or in update mode writes the surface as that PNG
 * and reports success without comparing. A failed comparison saves the drawn picture under the
 * temporary directory, so that the two can be looked at side by side. The same name leads to the
 * same golden file for the comparison and for the hash.
 */
#include "support/golden_image.hpp"

#include "platform/surface/png_file.hpp"
#include "platform/surface/surface.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

namespace tuneloft::testing {

namespace {

namespace fs = std::filesystem;

std::string golden_path(const std::string& name) {
    return (fs::path(TUNELOFT_GOLDEN_DIR) / (name + ".png")).string();
}

bool updating() {
    const char* flag = std::getenv("TUNELOFT_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

// The result goes straight into the failure message, so a failed write gives a remark in place of
// the path. A directory that could not be made shows up the same way, which is why `ec` is not
// looked at.
std::string keep_actual(const std::string& name, const surface& actual) {
    fs::path dir = fs::temp_directory_path() / "tuneloft-golden-actual";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string path = (dir / (name + ".png")).string();
    return write_png_file(path, actual) ? path : std::string("(could not be written)");
}

} // namespace

::testing::AssertionResult matches_golden(const std::string& name, const surface& actual) {
    std::string path = golden_path(name);
    if (updating()) {
        if (!write_png_file(path, actual))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    auto expected = std::make_unique<surface>();
    if (!read_png_file(path, *expected))
        return ::testing::AssertionFailure()
               << "cannot read " << path << "; drawn: " << keep_actual(name, actual);
    // Checked before the pixels, because the loop below runs over the drawn rows and must not
    // compare rows the golden picture does not have.
    if (expected->height != actual.height)
        return ::testing::AssertionFailure()
               << name << ": height " << actual.height << ", golden " << expected->height
               << "; drawn: " << keep_actual(name, actual);
    long differing = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (actual.pixels[y][x] != expected->pixels[y][x]) {
                // The count goes on to the end, but only the first difference, row by row from the
                // top, is described.
                if (differing++ == 0)
                    first << " first at (" << x << ", " << y << "): " << int{actual.pixels[y][x]}
                          << ", golden " << int{expected->pixels[y][x]};
            }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ;"
                                         << first.str() << "; drawn: " << keep_actual(name, actual);
}

// Hashes the decoded surface and not the file's bytes, so the PNG's compression has no effect on
// it.
std::uint64_t golden_hash(const std::string& name) {
    auto expected = std::make_unique<surface>();
    if (!read_png_file(golden_path(name), *expected))
        return 0;
    return surface_hash(*expected);
}

} // namespace tuneloft::testing
