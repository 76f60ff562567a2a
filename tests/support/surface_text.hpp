// Checks a text on the surface exactly: within its 8-pixel-high box every
// pixel of the font's glyphs is in the colour and every other one is black.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace tuneloft {
struct surface;
}

namespace tuneloft::testing {

// The graphics surface the program draws on.
const surface& screen();

::testing::AssertionResult shows_text(const surface& s, int x, int y, std::string_view text,
                                      int colour);
// True when no pixel of the rectangle (inclusive) is lit.
::testing::AssertionResult is_black(const surface& s, int left, int top, int right, int bottom);

} // namespace tuneloft::testing
