/*
 * Compares regions of a graphics surface with what they should hold and names the first wrong
 * pixel in the failure message. The expected text is drawn by the same draw_text on a blank
 * surface, so these checks cover place, colour and content, not the font drawing itself.
 */
#include "support/surface_text.hpp"

#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"

#include <memory>
#include <string>

namespace tuneloft::testing {

::testing::AssertionResult shows_text(const surface& s, int x, int y, std::string_view text,
                                      int colour) {
    auto reference = std::make_unique<surface>();
    // The same height as the tested surface, so text near the bottom is clipped alike on both.
    reset_surface(*reference, s.height);
    draw_text(*reference, x, y, text, colour);
    // The last column is included: two characters at x = 500 end at 515. An empty text compares
    // nothing and succeeds.
    int right = x + 8 * static_cast<int>(text.size()) - 1;
    for (int row = y; row < y + 8; ++row)
        for (int column = x; column <= right; ++column)
            if (pixel_at(s, column, row) != pixel_at(*reference, column, row))
                return ::testing::AssertionFailure()
                       << "\"" << text << "\" at (" << x << ", " << y << ") in " << colour
                       << ": pixel (" << column << ", " << row << ") is "
                       << int{pixel_at(s, column, row)} << ", expected "
                       << int{pixel_at(*reference, column, row)};
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_black(const surface& s, int left, int top, int right, int bottom) {
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column)
            if (pixel_at(s, column, row) != 0)
                return ::testing::AssertionFailure() << "pixel (" << column << ", " << row
                                                     << ") is " << int{pixel_at(s, column, row)};
    return ::testing::AssertionSuccess();
}

const surface& screen() {
    return graphics_surface();
}

} // namespace tuneloft::testing
