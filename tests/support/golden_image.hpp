// Golden pictures: a surface compared pixel for pixel with a PNG under
// tests/golden. Run with TUNELOFT_UPDATE_GOLDEN=1 (the update_golden_images
// target does) to write the current pictures as the new golden ones.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tuneloft {
struct surface;
}

namespace tuneloft::testing {

// `name` without ".png". On a mismatch the picture drawn is kept beside the
// build's temporary files and its path is named in the message.
::testing::AssertionResult matches_golden(const std::string& name, const surface& actual);

// The fingerprint of a golden picture (surface_hash), or 0 when it cannot be
// read.
std::uint64_t golden_hash(const std::string& name);

} // namespace tuneloft::testing
