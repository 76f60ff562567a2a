// Values typed with units: what each text gives, and what is no value.
#include "designs/quantities.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

TEST(Quantities, VolumesLengthsFrequenciesAndPowers) {
    struct volume_case {
        const char* typed;
        // No value means the text must be refused; in_liters is then not looked at.
        std::optional<double> value;
        bool in_liters;
    };
    // A bare number counts as cubic feet. A minus sign is read too, so -1 is a value here and
    // turning it down is left to the caller, as the rank command does for --max-volume. A unit
    // must follow the number directly: "2 l" is refused.
    const volume_case volumes[] = {
        {"42l", 42, true},
        {"42L", 42, true},
        {"1.5ft3", 1.5, false},
        {"1.5", 1.5, false},
        {"+2", 2, false},
        {"1e1liters", 10, true},
        {"3cuft", 3, false},
        {"-1", -1, false},
        {"", std::nullopt, false},
        {"l", std::nullopt, false},
        {"nan", std::nullopt, false},
        {"inf", std::nullopt, false},
        {"1,5", std::nullopt, false},
        {"2 l", std::nullopt, false},
        {"2m3", std::nullopt, false},
    };
    for (const volume_case& c : volumes) {
        std::optional<volume_value> v = volume_value_of(c.typed);
        // Stopping here on a mismatch keeps *c.value from being read below for a case that has
        // none.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.typed;
        if (v) {
            EXPECT_DOUBLE_EQ(v->value, *c.value) << c.typed;
            EXPECT_EQ(v->in_liters, c.in_liters) << c.typed;
        }
    }
    EXPECT_DOUBLE_EQ(*inches_of("2"), 2);
    EXPECT_DOUBLE_EQ(*inches_of("2in"), 2);
    // 5.08 / 2.54 = 2 inches.
    EXPECT_DOUBLE_EQ(*inches_of("5.08cm"), 2);
    EXPECT_DOUBLE_EQ(*inches_of("50.8MM"), 2);
    EXPECT_FALSE(inches_of("2ft"));
    EXPECT_FALSE(inches_of("cm"));
    EXPECT_DOUBLE_EQ(*hertz_of("37.5Hz"), 37.5);
    EXPECT_FALSE(hertz_of("37kHz"));
    EXPECT_DOUBLE_EQ(*watts_of("100w"), 100);
    EXPECT_FALSE(watts_of("100kw"));
}

TEST(Quantities, DuctShapes) {
    std::optional<duct_request> round = duct_request_of("2x5cm");
    ASSERT_TRUE(round);
    EXPECT_EQ(round->count, "2");
    EXPECT_EQ(round->dimension_count, 1);
    // Two round ducts of 5 cm diameter: a radius of 2.5 cm, about 0.984 in, gives 3.04 square
    // inches each and 6.09 together.
    EXPECT_NEAR(duct_area_of(*round), 2 * 3.14159265358979 * (2.5 / 2.54) * (2.5 / 2.54), 1e-9);
    std::optional<duct_request> square = duct_request_of("1X10x5cm");
    ASSERT_TRUE(square);
    EXPECT_EQ(square->dimension_count, 2);
    // The last dimension's unit holds for the one given bare.
    EXPECT_NEAR(duct_area_of(*square), 50 / (2.54 * 2.54), 1e-9);
    for (const char* bad : {"2", "1x2x3x4", ""})
        EXPECT_FALSE(duct_request_of(bad)) << bad;
}

} // namespace
} // namespace tuneloft
