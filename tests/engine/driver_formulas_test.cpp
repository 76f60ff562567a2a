// The Q relations of driver entry, with the worked examples of the entry.
#include "engine/driver_formulas.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tuneloft {
namespace {

TEST(DriverFormulas, TheWorkedExamples) {
    EXPECT_NEAR(total_q(0.35, 4.2), 0.3230769, 5e-8);
    double qes = electrical_q_from_sensitivity(88, 30, 2.0);
    EXPECT_NEAR(qes, 0.36623, 5e-6);
    EXPECT_NEAR(mechanical_q(0.4, qes), -4.338, 5e-4);
    double assumed = electrical_q_from_total(0.4);
    EXPECT_NEAR(assumed, 0.44, 1e-12);
    EXPECT_NEAR(mechanical_q(0.4, assumed), 4.4, 1e-12);
}

TEST(DriverFormulas, AQThatWouldDivideByZeroIsZero) {
    EXPECT_EQ(total_q(0, 0), 0);
    EXPECT_EQ(total_q(1, -1), 0);
    EXPECT_EQ(mechanical_q(0.4, 0.4), 0);
    EXPECT_EQ(mechanical_q(0, 0), 0);
    // Without a sign: the record shows 0.00, not -0.00.
    EXPECT_FALSE(std::signbit(total_q(-0.0, 1)));
    EXPECT_FALSE(std::signbit(electrical_q_from_total(-0.0)));
}

} // namespace
} // namespace tuneloft
