// The first alignments of a closed and a ported box, and the duct formula.
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tuneloft {
namespace {

using testing::make_driver;

// The caller's Vas goes both into the driver and into the box's own field; the value
// initialisation leaves the rest of the box at its defaults.
box single_box(double qts, double fs, double vas) {
    box t{};
    t.s = make_driver("Test", "T", qts, fs, vas);
    t.vas = vas;
    return t;
}

TEST(Alignment, ClosedBoxExamples) {
    struct closed_case {
        double qts, fs, vas;
        double qtc, vb, fc, f3;
        double tolerance;
    };
    const closed_case cases[] = {
        {0.4, 30, 2, 0.707, 0.9415946, 53.025, 53.033, 5e-4},
        {0.8, 40, 1, 0.9, 3.7647059, 45, 37.326, 5e-4},
    };
    // For Qts 0.4 the target Qtc of 0.707 gives a ratio of 1.7675, so fc = 30 x 1.7675 = 53.025
    // and vb = 2 / (1.7675^2 - 1) = 0.9416. For Qts 0.8 the target is 0.1 higher, 0.9.
    for (const closed_case& c : cases) {
        box t = single_box(c.qts, c.fs, c.vas);
        closed_alignment(t);
        EXPECT_NEAR(t.qtc, c.qtc, 1e-12) << c.qts;
        EXPECT_NEAR(t.vb, c.vb, 5e-8) << c.qts;
        EXPECT_NEAR(t.fc, c.fc, c.tolerance) << c.qts;
        EXPECT_NEAR(t.f3, c.f3, c.tolerance) << c.qts;
        EXPECT_EQ(t.enclosure, enclosure_type::closed);
    }
}

// Pins the boundary between the rules: at 0.707 itself the target is Qts + 0.1, not 0.707.
TEST(Alignment, QtsOfExactly0707TakesTheSecondRule) {
    box t = single_box(0.707, 30, 2);
    closed_alignment(t);
    EXPECT_DOUBLE_EQ(t.qtc, 0.807);
}

TEST(Alignment, PortedBoxExample) {
    box t = single_box(0.3, 30, 2);
    // Set beforehand so that the check below proves the alignment clears it.
    t.duct = boolean::true_;
    ported_alignment(t);
    EXPECT_NEAR(t.vb, 0.9472383, 5e-8);
    EXPECT_NEAR(t.fb, 37.236, 5e-4);
    EXPECT_NEAR(t.f3, 42.085, 5e-4);
    EXPECT_EQ(t.duct, boolean::false_);
    EXPECT_EQ(t.enclosure, enclosure_type::ported);
}

TEST(DuctFormula, OneCircularDuctOfTwoInches) {
    // Pi square inches is a circle of radius 1 inch.
    double area = std::numbers::pi;
    EXPECT_NEAR(duct_length_for(area, 30, 2), 3.137, 5e-4);
    // A large box tuned high needs a longer duct than this cross-section
    // allows: the length comes out negative.
    EXPECT_LT(duct_length_for(100, 100, 10), 0);
}

} // namespace
} // namespace tuneloft
