// The response model: the sampled small-signal response with its cut-off
// and slope, and the power-limited curves.
#include "response/calculate_response.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace tuneloft {
namespace {

int at(const std::int16_t (&curve)[curve_points], int hz) {
    return curve[hz - 10];
}

// The closed box of the examples: fs 30 Hz, Qts 0.5, box volume equal to
// Vas, practically lossless.
box closed_example() {
    box t{};
    t.s = testing::make_driver("Closed", "C", 0.5, 30, 2);
    t.vas = 2;
    t.vb = 2;
    t.qloss = 10000;
    t.f3 = 99;
    t.enclosure = enclosure_type::closed;
    t.amp_rms = 100;
    return t;
}

// The ported box of the examples, with the driver values of the
// power-limited example.
box ported_example() {
    box t{};
    t.s = testing::make_driver("Ported", "P", 0.3, 30, 2, 6.0, 100);
    t.s.qes = 0.33;
    t.s.size = 10;
    t.s.xmax = 0.25;
    t.vas = 2;
    t.vb = 0.9472383;
    t.fb = 37.2358623;
    t.qloss = 7;
    t.f3 = 42.08;
    t.enclosure = enclosure_type::ported;
    t.design_type = box_type::single;
    t.amp_rms = 100;
    return t;
}

TEST(Response, ClosedBoxExample) {
    box t = closed_example();
    calculate_response(t);
    EXPECT_EQ(at(t.response, 10), -251);
    EXPECT_EQ(at(t.response, 41), -33);
    EXPECT_EQ(at(t.response, 42), -30); // exactly -3.0 dB does not count
    EXPECT_EQ(t.f3, 41);
}

TEST(Response, PortedBoxExample) {
    box t = ported_example();
    calculate_response(t);
    EXPECT_EQ(at(t.response, 10), -437);
    EXPECT_EQ(at(t.response, 20), -222);
    EXPECT_EQ(at(t.response, 41), -32);
    EXPECT_EQ(at(t.response, 42), -28);
    EXPECT_EQ(at(t.response, 200), -1);
    EXPECT_EQ(t.f3, 41);
    EXPECT_EQ(t.slope, 19);
}

TEST(Response, PowerLimitedExample) {
    box t = ported_example();
    calculate_response(t);
    EXPECT_EQ(at(t.maxpower, 10), 28);
    EXPECT_EQ(at(t.maxpower, 20), 86);
    EXPECT_EQ(at(t.maxresponse, 10), 593);
    EXPECT_EQ(at(t.maxresponse, 100), 1080);
    // The cone governs from 10 to 21 Hz, the amplifier above: a cone that
    // could travel without limit gives the same curves from 22 Hz on only.
    box free_cone = ported_example();
    free_cone.s.xmax = 1000;
    calculate_response(free_cone);
    // (At 21 Hz the cone's limit lies within a stored step of the
    // amplifier's.)
    for (int hz = 10; hz <= 20; ++hz)
        EXPECT_LT(at(t.maxresponse, hz), at(free_cone.maxresponse, hz)) << hz;
    EXPECT_LE(at(t.maxresponse, 21), at(free_cone.maxresponse, 21));
    for (int hz = 22; hz <= 200; ++hz) {
        EXPECT_EQ(at(t.maxresponse, hz), at(free_cone.maxresponse, hz)) << hz;
        EXPECT_EQ(at(t.maxpower, hz), at(free_cone.maxpower, hz)) << hz;
        EXPECT_GE(at(t.maxpower, hz), 99) << hz; // may come out a watt below amp_rms
    }
    for (int hz = 10; hz <= 200; ++hz)
        EXPECT_LE(at(t.maxpower, hz), t.amp_rms) << hz;
}

TEST(Response, TwoDriversAddExactlyThreeDecibels) {
    box one = ported_example();
    box two = ported_example();
    two.design_type = box_type::side_by_side;
    calculate_response(one);
    calculate_response(two);
    for (int i = 0; i < curve_points; ++i) {
        EXPECT_EQ(two.maxresponse[i], one.maxresponse[i] + 30) << i;
        EXPECT_EQ(two.maxpower[i], one.maxpower[i]) << i;
        EXPECT_EQ(two.response[i], one.response[i]) << i;
    }
}

TEST(Response, PowerAloneLeavesTheSmallSignalResultsExactlyAsTheyWere) {
    box t = ported_example();
    calculate_response(t);
    box before = t;
    t.amp_rms = 400;
    calculate_response_power(t);
    EXPECT_EQ(std::memcmp(t.response, before.response, sizeof t.response), 0);
    EXPECT_EQ(t.f3, before.f3);
    EXPECT_EQ(t.slope, before.slope);
    // A larger amplifier raises only where the amplifier is the limit.
    for (int hz = 10; hz <= 21; ++hz)
        EXPECT_EQ(at(t.maxpower, hz), at(before.maxpower, hz)) << hz;
    for (int hz = 30; hz <= 200; ++hz)
        EXPECT_GT(at(t.maxpower, hz), at(before.maxpower, hz)) << hz;
}

TEST(Response, ShowsItsMessageInTheCurrentWindow) {
    testing::scripted_run run("");
    box t = ported_example();
    calculate_response(t);
    EXPECT_EQ(run.row(1), "Please wait while calculating response curve.");
}

TEST(Response, ACurveThatNeverFallsBelowMinusThreeKeepsTheEarlierCutOff) {
    box t = closed_example();
    t.s.fs = 2; // far below the band
    t.vb = 200;
    t.f3 = 7.5;
    calculate_response(t);
    EXPECT_EQ(t.f3, 7.5);
    EXPECT_EQ(t.slope, 0); // the cut-off lies below the grid
}

TEST(Response, ARisingResponseIsStoredPositiveAndTheCutOffIsBeforeTheRise) {
    box t = closed_example();
    t.vb = 0.1; // a small box: system Q well above 0.707
    calculate_response(t);
    int highest = *std::max_element(std::begin(t.response), std::end(t.response));
    EXPECT_GT(highest, 0);
    int f3 = static_cast<int>(t.f3);
    EXPECT_LT(at(t.response, f3), -30);
    for (int hz = f3 + 1; hz <= 200; ++hz)
        EXPECT_GE(at(t.response, hz), -30) << hz;
}

TEST(Response, ACutOffBelowNineteenHertzScalesTheSlopeToAnOctave) {
    box t = closed_example();
    t.s.fs = 9;
    t.vb = 6;
    calculate_response(t);
    ASSERT_GE(t.f3, 11);
    ASSERT_LE(t.f3, 18);
    int c = static_cast<int>(t.f3) - 10;
    double expected = (t.response[c] - t.response[0]) / 10.0 / std::log2((c + 10) / 10.0);
    EXPECT_EQ(t.slope, std::trunc(expected));
    EXPECT_GT(t.slope, 0);
}

bool all_finite(const box& t) {
    for (double v :
         {t.qloss, t.fb, t.vb, t.f3, t.duct_length, t.duct_area, t.fc, t.qtc, t.vas, t.slope})
        if (!std::isfinite(v))
            return false;
    return true;
}

// Many valid drivers: nothing stored is NaN, f3 is the last grid frequency
// below -3.0 dB, and the power never exceeds the amplifier's.
TEST(Response, RandomValidDriversGiveConsistentDesigns) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> qts(0.2, 0.9), fs(15, 80), vas(0.1, 15), re(2, 8),
        xmax(0.1, 0.8), size(3, 16);
    std::uniform_int_distribution<int> rms(30, 1000), arrangement(0, 3), enclosure(0, 1);
    for (int n = 0; n < 3000; ++n) {
        driver d = testing::make_driver("R", "R", qts(rng), fs(rng), vas(rng), re(rng),
                                        static_cast<std::int16_t>(rms(rng)));
        d.xmax = xmax(rng);
        d.size = size(rng);
        box t = testing::make_design(d, static_cast<box_type>(arrangement(rng)),
                                     static_cast<enclosure_type>(enclosure(rng)));
        ASSERT_TRUE(all_finite(t)) << n;
        int last_below = 0;
        for (int hz = 10; hz <= 200; ++hz)
            if (at(t.response, hz) < -30)
                last_below = hz;
        if (last_below != 0) {
            EXPECT_EQ(t.f3, last_below) << n;
        }
        for (int i = 0; i < curve_points; ++i)
            ASSERT_LE(t.maxpower[i], t.amp_rms) << n << " at " << i + 10 << " Hz";
    }
}

// Drivers as a hand-edited file may hold them: every computation goes
// through without NaN or infinity in the record (and, in the sanitizer
// build, without undefined behaviour).
TEST(Response, BrokenDriversStoreOnlyFiniteValues) {
    const double bad_values[] = {0.0, -1.0, -0.5, 1e-300, 1e300};
    for (int field = 0; field < 7; ++field) {
        for (double bad : bad_values) {
            for (enclosure_type e : {enclosure_type::closed, enclosure_type::ported}) {
                driver d = testing::make_driver("B", "B", 0.4, 30, 2);
                double* targets[] = {&d.qts, &d.fs, &d.vas, &d.qes, &d.re, &d.size, &d.xmax};
                *targets[field] = bad;
                box t = testing::make_design(d, box_type::single, e);
                EXPECT_TRUE(all_finite(t)) << field << " " << bad;
                t.amp_rms = 0;
                calculate_response_power(t);
                EXPECT_TRUE(all_finite(t)) << field << " " << bad;
            }
        }
    }
}

} // namespace
} // namespace tuneloft
