// The system's own logarithms: the series below 1 and its known shortfall.
#include "engine/math_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tuneloft {
namespace {

TEST(MathRoutines, ExactValuesOfTheEdgeCases) {
    struct exact_case {
        const char* what;
        double value;
        double expected;
    };
    // The expected values are the routine's own, compared without tolerance: nat_log(0.01) is
    // -4.1857 where the true logarithm is -4.6052. A more accurate series would fail here.
    const exact_case cases[] = {
        {"nat_log(1)", nat_log(1), 0.0},
        {"nat_log(10)", nat_log(10), 2.302585092994046},
        {"nat_log(0.5)", nat_log(0.5), -0.6931471805599451},
        {"nat_log(0.01)", nat_log(0.01), -4.185676819005045},
        {"power(2, 10)", power(2, 10), 1024.0},
        {"power(0, 0)", power(0, 0), 1.0},
        {"power(-7.5, 0)", power(-7.5, 0), 1.0},
    };
    for (const exact_case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST(MathRoutines, SeriesFallsShortForSmallArguments) {
    EXPECT_NEAR(nat_log(0.1), -2.3023646, 5e-8);
    EXPECT_NEAR(nat_log(0.001), -4.6732710, 5e-8);
    EXPECT_NEAR(nat_log(0.2), std::log(0.2), 2e-7);
    // With the line above, this holds the error at 0.2 between 1e-8 and 2e-7; an exact logarithm
    // does not pass.
    EXPECT_GT(std::fabs(nat_log(0.2) - std::log(0.2)), 1e-8);
    // The shortfall carries over to base 10: -2.3023646 / 2.3025851 = -0.9999042.
    EXPECT_NEAR(log_10(0.1), -0.9999042, 5e-8);
    EXPECT_NEAR(log_10(1000), 3.0, 1e-15);
    EXPECT_NEAR(log_b(2, 8), 3.0, 1e-15);
}

TEST(MathRoutines, ZeroAndNegativeArgumentsStayFinite) {
    for (double v : {0.0, -0.5, -1.0, -2.0, -1e300}) {
        EXPECT_TRUE(std::isfinite(nat_log(v))) << v;
        // Arguments below zero give the value at zero, where std::log would give NaN.
        EXPECT_EQ(nat_log(v), nat_log(0.0)) << v;
    }
    EXPECT_DOUBLE_EQ(power(2, -2), 0.25);
}

} // namespace
} // namespace tuneloft
