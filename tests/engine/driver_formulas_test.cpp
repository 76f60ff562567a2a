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

TEST(DriverFormulas, QValuesDisagreeBeyondOnePercent) {
    struct q_case {
        double qes, qms, qts;
        bool disagree;
    };
    // 0.35 and 4.49 give a Qts of 0.3246; published data with 0.40 is 23% off.
    const q_case cases[] = {
        {0.35, 4.49, 0.40, true},
        {0.35, 4.49, 0.325, false}, // rounded to three decimals
        {0.35, 4.49, 0.3246 * 1.011, true},
        {0.35, 4.49, 0.3246 * 0.991, false},
        {0.35, 0, 0.40, false}, // Qms not known
        {0, 4.49, 0.40, false}, // Qes not known
        {0.35, 4.49, 0, false}, // Qts not known
    };
    for (const q_case& c : cases)
        EXPECT_EQ(q_values_disagree(c.qes, c.qms, c.qts), c.disagree)
            << c.qes << " " << c.qms << " " << c.qts;
}

} // namespace
} // namespace tuneloft
