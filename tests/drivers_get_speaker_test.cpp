// End to end: "Get speaker" on the workbench goes through the chooser on the
// sample file and the configuration dialog into a design that is the
// alignment of the chosen driver, and the report shows it.
#include "response/calculate_response.hpp"
#include "support/driver_files.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tuneloft {
namespace {

// Builds the text of a report line with the rounding of the given format, for instance 1.005 units
// of precision are lost as "%.2lf" leaves two decimals. The format must take exactly one double,
// and a result longer than 119 characters is cut to fit the buffer.
std::string formatted(const char* format, double value) {
    char text[120];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(GetSpeaker, MakesTheDesignOfTheChosenDriverFromTheSampleFile) {
    // Pairs the keys typed in the dialog with the design they must give. A single driver takes two
    // keys, as no wiring is asked for; the others take three, so "tsp" stands for side by side,
    // series, ported.
    struct design_case {
        const char* configuration; // keys of the configuration dialog
        box_type arrangement;
        wiring_type wiring;
        enclosure_type enclosure;
    };
    const design_case cases[] = {
        {"oc", box_type::single, wiring_type::parallel, enclosure_type::closed},
        {"op", box_type::single, wiring_type::parallel, enclosure_type::ported},
        {"tsp", box_type::side_by_side, wiring_type::series, enclosure_type::ported},
        {"ipc", box_type::isobaric, wiring_type::parallel, enclosure_type::closed},
    };
    std::vector<driver> sample =
        testing::read_all_records(testing::read_bytes(TUNELOFT_SAMPLE_DATA));
    // Ends the test here if the sample is too short, since sample[2] is read next.
    ASSERT_GE(sample.size(), 4u);
    const driver& third = sample[2];
    for (const design_case& c : cases) {
        testing::working_directory dir;
        std::filesystem::copy_file(TUNELOFT_SAMPLE_DATA, "speaker.dat");
        // The first Enter accepts the default file name, two Downs move from the first driver to
        // the third, and Enter with "y" confirms it before the configuration keys follow.
        testing::scripted_run run(
            testing::keys(std::string("BG<Enter><Down><Down><Enter>y") + c.configuration));
        run.run_main();
        const design_workspace& w = workspace();
        // An assertion that stops the test, because w.t[0] is read only if a design was made.
        ASSERT_EQ(w.count, 1) << c.configuration;
        ASSERT_EQ(w.v, 0);
        const box& made = w.t[0];

        box expected = testing::make_design(third, c.arrangement, c.enclosure, c.wiring);
        // Series wiring quarters the power: a driver with rms 100 gives 25. It is set before the
        // response is calculated, so that the calculation starts from the same box.
        if (c.wiring == wiring_type::series)
            expected.amp_rms = static_cast<std::int16_t>(third.rms / 4);
        calculate_response(expected);
        // Compares the whole record byte by byte, so the design must hold a full copy of the
        // driver and not just equal names and numbers.
        EXPECT_EQ(std::memcmp(&made.s, &third, sizeof third), 0) << c.configuration;
        EXPECT_EQ(made.design_type, c.arrangement) << c.configuration;
        EXPECT_EQ(made.enclosure, c.enclosure) << c.configuration;
        EXPECT_EQ(made.amp_rms, expected.amp_rms) << c.configuration;
        EXPECT_EQ(made.vb, expected.vb) << c.configuration;
        EXPECT_EQ(made.f3, expected.f3) << c.configuration;
        EXPECT_EQ(made.slope, expected.slope) << c.configuration;
        EXPECT_EQ(made.qloss, expected.qloss) << c.configuration;
        if (c.enclosure == enclosure_type::ported)
            EXPECT_EQ(made.fb, expected.fb) << c.configuration;
        else
            EXPECT_EQ(made.qtc, expected.qtc) << c.configuration;
        // The curves must match to the last bit, with no tolerance, as both sides should come from
        // the same calculation on the same input.
        EXPECT_EQ(std::memcmp(made.response, expected.response, sizeof made.response), 0);
        EXPECT_EQ(std::memcmp(made.maxpower, expected.maxpower, sizeof made.maxpower), 0);

        EXPECT_EQ(run.row(1), "Number of enclosures: 1               Current enclosure: 1");
        EXPECT_EQ(run.row(2), std::string(third.brand) + " " + third.model + " " + third.name);
        EXPECT_NE(run.row_of(formatted("The optimum box volume is %.2lf cubic feet.", expected.vb)),
                  0)
            << c.configuration;
        EXPECT_NE(run.row_of(formatted("The cut off frequency is %.1lf hz", expected.f3)), 0)
            << c.configuration;
    }
}

} // namespace
} // namespace tuneloft
