// The sample driver file shipped with the program: at least 40 drivers in
// the file's own form, with realistic values that agree with each other.
#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace tuneloft {
namespace {

TEST(SampleDriverFile, HoldsFortyRealisticSelfConsistentDrivers) {
    std::string bytes = testing::read_bytes(TUNELOFT_SAMPLE_DATA);
    // Its own form: every line ends in CR LF, and it is written back unchanged.
    EXPECT_EQ(testing::driver_file_problem(bytes), "");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line end at byte " << i;
        }
    std::vector<driver> drivers = testing::read_all_records(bytes);
    EXPECT_GE(drivers.size(), 40u);
    std::set<std::string> models;
    for (const driver& d : drivers) {
        std::string who = std::string(d.brand) + " " + d.model;
        EXPECT_NE(d.brand[0], '\0') << who;
        EXPECT_TRUE(models.insert(who).second) << who << " twice";
        // Qts from Qes and Qms to the written decimals.
        char qts[32];
        std::snprintf(qts, sizeof qts, "%.3f", d.qes * d.qms / (d.qes + d.qms));
        EXPECT_EQ(std::stod(qts), d.qts) << who;
        EXPECT_GE(d.qts, 0.2) << who;
        EXPECT_LE(d.qts, 0.9) << who;
        EXPECT_GE(d.fs, 15) << who;
        EXPECT_LE(d.fs, 80) << who;
        EXPECT_GE(d.vas, 0.1) << who;
        EXPECT_LE(d.vas, 15) << who;
        EXPECT_GE(d.xmax, 0.1) << who;
        EXPECT_LE(d.xmax, 0.8) << who;
        EXPECT_GE(d.re, 2) << who;
        EXPECT_LE(d.re, 8) << who;
        EXPECT_GE(d.rms, 30) << who;
        EXPECT_LE(d.rms, 1000) << who;
        // Piston diameters of 4-inch to 18-inch drivers.
        EXPECT_GE(d.size, 3) << who;
        EXPECT_LE(d.size, 16) << who;
    }
}

} // namespace
} // namespace tuneloft
