// The one conversion of reals into 16-bit record fields.
#include "engine/int16_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tuneloft {
namespace {

// In C++ the cast of a NaN or of a double beyond the 16-bit range is undefined, so each of these
// inputs needs a fixed answer.
TEST(Int16Conversion, TruncatesTowardZeroClampsAndSendsNanBelowEveryPlot) {
    struct conversion_case {
        double value;
        int expected;
    };
    // Truncation shows below zero: -0.9 gives 0 and -31.9 gives -31, where rounding down would
    // give -1 and -32.
    const conversion_case cases[] = {
        {-31.9, -31},
        {-0.9, 0},
        {2.5, 2},
        {99.9, 99},
        {32767.0, 32767},
        {32767.9, 32767},
        {1e300, 32767},
        {std::numeric_limits<double>::infinity(), 32767},
        {-32768.0, -32768},
        {-32768.9, -32768},
        {-1e300, -32768},
        {-std::numeric_limits<double>::infinity(), -32768},
        {std::nan(""), -32768},
    };
    for (const conversion_case& c : cases)
        EXPECT_EQ(to_int16(c.value), c.expected) << c.value;
}

} // namespace
} // namespace tuneloft
