// The editors of the current design: amplifier power, Q loss, box volume,
// system Q, port tuning and duct; their prompts, refusals and the quantities
// that follow.
#include "alignment/port_editors.hpp"
#include "alignment/volume_editors.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/power_editors.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace tuneloft {
namespace {

using testing::keys;
using testing::make_design;
using testing::make_driver;
using testing::scripted_run;

// The driver has a Q of 0.4, a resonance of 30 Hz and a Vas of 2 cubic feet; the expected figures
// of the closed box tests are worked out from these three. The resistance and the rating vary only
// for the amplifier power tests.
box closed_box(double re = 6.0, std::int16_t rms = 100) {
    return make_design(make_driver("Acme", "W10", 0.4, 30, 2, re, rms), box_type::single,
                       enclosure_type::closed);
}

// With a Vas of 2 cubic feet and a resonance of 30 Hz, a volume of 2 gives a ratio of 1 and a
// tuning of 30 Hz, which the volume tests use as their fixed point.
box ported_box() {
    return make_design(make_driver("Nordwave", "NW-10", 0.3, 30, 2), box_type::single,
                       enclosure_type::ported);
}

// The rating is for one driver, while the power typed in the tests is for the pair. The wiring
// changes the load named in the prompt but not how the power is shared.
box two_drivers(wiring_type wiring, double re, std::int16_t rms = 100) {
    return make_design(make_driver("Twin", "T2", 0.4, 30, 2, re, rms), box_type::side_by_side,
                       enclosure_type::closed, wiring);
}

// Runs an editor on the design with the typed keys; the design afterwards.
box edit(const box& design, const std::string& typed, const std::function<void()>& editor,
         scripted_run& run) {
    // The workspace is shared by all tests, so it is filled anew on each call, with the design as
    // its first entry, and the result is read back from there. The outcome of the run is ignored
    // on purpose: several tests let the keys run out at a prompt or at a message and look at the
    // screen and the record at that point.
    run.backend().add_keys(keys(typed));
    testing::fill_workspace({design});
    run.run(editor);
    return workspace().t[0];
}

// Comparing bytes covers the response curve, the flags and the fields that a test does not name,
// so a refusal that altered anything at all would be noticed.
bool same_record(const box& a, const box& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Works on a copy. The length of 1 is just a starting value: the editors that retune the box work
// out a new one from the area, the volume and the tuning.
box with_duct(box t, double area) {
    t.duct = boolean::true_;
    t.duct_area = area;
    t.duct_length = 1;
    return t;
}

// True when the screen holds this one message and, under it, the only
// "Hit any key to continue." of the screen.
bool shows_only(const scripted_run& run, const std::string& message) {
    // Each message brings its own waiting line, so exactly one such line on the 25 rows means that
    // one message was shown and not two in a row.
    int waits = 0;
    for (int r = 1; r <= 25; ++r)
        waits += run.row(r) == "Hit any key to continue." ? 1 : 0;
    // The test for 0 has to come before the row is read, since 0 means not found. Comparing the
    // whole row then rules out further text around the message.
    int r = run.row_of(message);
    return waits == 1 && r != 0 && run.row(r) == message &&
           run.row(r + 1) == "Hit any key to continue.";
}

TEST(AmplifierPower, StoresEachDriversShareAndWarnsAboveTheRating) {
    struct power_case {
        box design;
        const char* typed;
        int stored;
        bool warned;
    };
    // The typed power is split evenly over the drivers and the fraction is cut off, whatever the
    // wiring. The warning goes by the stored share: 201 watts for two give 100.5, stored as 100,
    // which is not above the rating of 100, while 202 give 101 and do warn. The largest pair,
    // 65535, gives 32767.5 and still fits as 32767.
    const power_case cases[] = {
        {closed_box(), "150<Enter>", 150, true},
        {closed_box(), "100<Enter>", 100, false},
        {closed_box(), "99.9<Enter>", 99, false},
        {two_drivers(wiring_type::parallel, 6), "200<Enter>", 100, false},
        {two_drivers(wiring_type::parallel, 6), "201<Enter>", 100, false},
        {two_drivers(wiring_type::series, 6), "202<Enter>", 101, true},
        {closed_box(), "32767.9<Enter>", 32767, true},
        {two_drivers(wiring_type::parallel, 6), "65535<Enter>", 32767, true},
    };
    for (const power_case& c : cases) {
        scripted_run run("");
        box after = edit(c.design, c.typed, change_input_power, run);
        EXPECT_EQ(after.amp_rms, c.stored) << c.typed;
        // The warning runs over two rows, and both must be found for it to count.
        bool warned = run.row_of("Warning: Running a driver at more than it's rated power may "
                                 "cause") != 0 &&
                      run.row_of("damage to the driver!") != 0;
        EXPECT_EQ(warned, c.warned) << c.typed;
        // The small-signal results stay as they were.
        EXPECT_EQ(std::memcmp(after.response, c.design.response, sizeof after.response), 0);
        EXPECT_EQ(after.f3, c.design.f3);
    }
}

TEST(AmplifierPower, PromptNamesTheLoad) {
    struct prompt_case {
        box design;
        const char* prompt;
    };
    // The resistance is raised to the next nominal load, with the limit itself belonging to the
    // lower step: 2.0 stays 2 ohms, 2.01 becomes 4 and 6 becomes 8. Two drivers in series double
    // that figure and two in parallel halve it, so 4.01 in series is named 16 and 6 in parallel 4.
    // A load of one is written "ohm".
    const prompt_case cases[] = {
        {closed_box(2.0), "Input power (watts at 2 ohms)? "},
        {closed_box(2.01), "Input power (watts at 4 ohms)? "},
        {closed_box(4.0), "Input power (watts at 4 ohms)? "},
        {closed_box(6.0), "Input power (watts at 8 ohms)? "},
        {two_drivers(wiring_type::series, 2.0), "Input power (watts at 4 ohms)? "},
        {two_drivers(wiring_type::series, 2.01), "Input power (watts at 8 ohms)? "},
        {two_drivers(wiring_type::series, 4.01), "Input power (watts at 16 ohms)? "},
        {two_drivers(wiring_type::parallel, 6.0), "Input power (watts at 4 ohms)? "},
        {two_drivers(wiring_type::parallel, 2.0), "Input power (watts at 1 ohm)? "},
        {two_drivers(wiring_type::parallel, 4.0), "Input power (watts at 2 ohms)? "},
    };
    for (const prompt_case& c : cases) {
        scripted_run run("");
        // No keys are typed, so the editor stops at its first prompt.
        edit(c.design, "", change_input_power, run);
        std::string prompt = c.prompt;
        prompt.pop_back(); // rows are read without trailing blanks
        EXPECT_EQ(run.row(1), prompt);
    }
}

TEST(AmplifierPower, RefusesWhatIsNotAPowerAndChangesNothing) {
    struct refusal_case {
        box design;
        const char* typed;
        const char* message;
    };
    // The bounds apply to the share of each driver. A pair therefore needs 2 watts, since 1 watt
    // would leave half a watt each, and 65536 is the first whole figure that is too much for it.
    // "nan" is treated as text even though the C library would read it as a number.
    const refusal_case cases[] = {
        {closed_box(), "abc<Enter>", "The amplifier power must be a number."},
        {closed_box(), "<Enter>", "The amplifier power must be a number."},
        {closed_box(), "nan<Enter>", "The amplifier power must be a number."},
        {closed_box(), "0<Enter>", "The amplifier power must be at least 1 watt."},
        {closed_box(), "-50<Enter>", "The amplifier power must be at least 1 watt."},
        {closed_box(), "0.5<Enter>", "The amplifier power must be at least 1 watt."},
        {two_drivers(wiring_type::parallel, 6), "1<Enter>",
         "The amplifier power must be at least 2 watts."},
        {closed_box(), "32768<Enter>",
         "The amplifier power can be at most 32767 watts for each driver."},
        {two_drivers(wiring_type::series, 6), "65536<Enter>",
         "The amplifier power can be at most 32767 watts for each driver."},
        {closed_box(), "1e300<Enter>",
         "The amplifier power can be at most 32767 watts for each driver."},
    };
    for (const refusal_case& c : cases) {
        scripted_run run("");
        // The x answers the wait under the message, so the record is compared after the editor has
        // had its chance to finish.
        box after = edit(c.design, std::string(c.typed) + "x", change_input_power, run);
        EXPECT_NE(run.row_of(c.message), 0) << c.typed;
        EXPECT_NE(run.row_of("Hit any key to continue."), 0) << c.typed;
        EXPECT_TRUE(same_record(after, c.design)) << c.typed;
    }
}

TEST(QLoss, FromThreeUpwardsRecomputesTheResponse) {
    struct qloss_case {
        const char* typed;
        double stored;
        const char* message;
    };
    // Three itself is accepted and 2.99 is not. The 7 expected after a refusal is the value the
    // sample design starts with, and a null message marks a value that must be taken.
    const qloss_case cases[] = {
        {"3<Enter>", 3, nullptr},
        {"12.5<Enter>", 12.5, nullptr},
        {"2.99<Enter>", 7, "Accuracy is lost for Qloss less than three."},
        {"abc<Enter>", 7, "The Q loss must be a number."},
    };
    for (const qloss_case& c : cases) {
        scripted_run run("");
        box before = ported_box();
        box after = edit(before, c.typed, change_qloss, run);
        EXPECT_EQ(after.qloss, c.stored) << c.typed;
        if (c.message != nullptr) {
            EXPECT_NE(run.row_of(c.message), 0) << c.typed;
            EXPECT_TRUE(same_record(after, before)) << c.typed;
        } else {
            // Both accepted values differ from the initial 7, so a curve equal to the old one
            // would mean that it was not computed again.
            EXPECT_NE(std::memcmp(after.response, before.response, sizeof after.response), 0);
        }
    }
}

// The prompts of the editors, as they stand while the user types.
TEST(Editors, PromptsWithTheExactTexts) {
    struct prompt_case {
        box design;
        std::function<void()> editor;
        const char* typed;
        std::vector<const char*> rows;
    };
    // The scripts break off before the last Enter, leaving the half-typed answer on the screen.
    // The size questions of a duct are expected from row 1 again, because the count and the choice
    // of type are cleared away once C or R is pressed. Both letters work in lower case too.
    const prompt_case cases[] = {
        {ported_box(), change_qloss, "7", {"Please enter the Qloss.", "7"}},
        {closed_box(),
         change_box_volume,
         "0<Enter>56",
         {"If your desired box volume is in liters, enter a zero now.",
          "New box volume (cubic feet)? 0", "New box volume (liters)? 56"}},
        {closed_box(), change_system_q, "0.9", {"New system Q? 0.9"}},
        {ported_box(), change_port_frequency, "30", {"New port frequency? 30"}},
        {ported_box(),
         calculate_port_size,
         "3<Enter>",
         {"How many ducts? 3", "What type of duct?", "[C] Circular", "[R] Rectangular"}},
        {ported_box(), calculate_port_size, "1<Enter>C2", {"Duct diameter (inches)? 2"}},
        {ported_box(),
         calculate_port_size,
         "1<Enter>r2<Enter>3",
         {"Duct width (inches)? 2", "Duct height (inches)? 3"}},
    };
    for (const prompt_case& c : cases) {
        scripted_run run("");
        edit(c.design, c.typed, c.editor, run);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(run.row(static_cast<int>(i) + 1), c.rows[i]) << c.typed;
    }
}

TEST(BoxVolume, CubicFeetOrLitersAndTheQuantitiesThatFollow) {
    {
        scripted_run run("");
        // The zero switches to liters, and 56.64 / 28.32 is exactly the 2 cubic feet expected in
        // the record.
        box after = edit(closed_box(), "0<Enter>56.64<Enter>", change_box_volume, run);
        EXPECT_DOUBLE_EQ(after.vb, 2);
        EXPECT_EQ(after.change, boolean::true_);
    }
    {
        scripted_run run("");
        box after = edit(closed_box(), "1<Enter>", change_box_volume, run);
        // With a Vas of 2 and a volume of 1 the ratio is 2, so both the resonance and the Q of the
        // driver rise by the square root of 1 + 2: 30 Hz becomes 51.96 Hz and 0.4 becomes 0.6928.
        EXPECT_NEAR(after.fc, 30 * std::sqrt(3.0), 1e-9);
        EXPECT_NEAR(after.qtc, 0.6928, 5e-5);
    }
    {
        scripted_run run("");
        box after = edit(ported_box(), "2<Enter>", change_box_volume, run);
        EXPECT_EQ(after.fb, 30); // the ratio is 1 and the logarithm exactly 0
        scripted_run again("");
        after = edit(ported_box(), "4<Enter>", change_box_volume, again);
        // A new volume retunes a ported box as well. At 4 cubic feet the ratio is 2 / 4, and 0.5
        // to the power 0.32 is about 0.801, which takes 30 Hz down to 24.03 Hz.
        EXPECT_NEAR(after.fb, 30 * std::pow(0.5, 0.32), 1e-6);
        EXPECT_NEAR(after.fb, 24.03, 5e-3);
    }
}

TEST(BoxVolume, ADuctKeepsItsCrossSectionAndGetsANewLength) {
    // This local box hides the helper function of the same name for the rest of the test. Its area
    // of pi is that of one duct 2 inches across.
    box with_duct = ported_box();
    with_duct.duct = boolean::true_;
    with_duct.duct_area = std::numbers::pi;
    with_duct.duct_length = 1;
    scripted_run run("");
    box after = edit(with_duct, "2<Enter>", change_box_volume, run);
    EXPECT_EQ(after.duct_area, std::numbers::pi);
    EXPECT_NEAR(after.duct_length, 3.137, 5e-4); // 2 cubic feet at 30 Hz
    // Without the duct flag the stored length is left alone, even though it is not zero: the flag
    // decides, not the number.
    box without = ported_box();
    without.duct_length = 1.25;
    scripted_run again("");
    after = edit(without, "2<Enter>", change_box_volume, again);
    EXPECT_EQ(after.duct_length, 1.25);
}

TEST(BoxVolume, InvalidVolumesChangeNothing) {
    // A zero for cubic feet is no volume but the switch to liters, so it takes a second zero to be
    // refused. An empty line and "inf" are refused in the same way as text.
    for (const char* typed : {"0<Enter>0<Enter>", "-1<Enter>", "abc<Enter>", "0<Enter>x<Enter>",
                              "0<Enter>-5<Enter>", "<Enter>", "inf<Enter>"}) {
        scripted_run run("");
        box before = closed_box();
        box after = edit(before, std::string(typed) + "k", change_box_volume, run);
        EXPECT_NE(run.row_of("Invalid box volume."), 0) << typed;
        EXPECT_TRUE(same_record(after, before)) << typed;
    }
}

TEST(SystemQ, MustBeAboveTheDriversQ) {
    {
        scripted_run run("");
        box after = edit(closed_box(), "0.9<Enter>", change_system_q, run);
        EXPECT_NEAR(after.qtc, 0.9, 1e-12);
        // The volume is found backwards from the wanted Q: 0.9 / 0.4 squared is 5.0625, less 1 is
        // 4.0625, and 2 divided by that is about 0.492 cubic feet.
        EXPECT_NEAR(after.vb, 2 / (std::pow(0.9 / 0.4, 2) - 1), 1e-12);
        EXPECT_EQ(after.change, boolean::true_);
    }
    {
        scripted_run run("");
        box after = edit(closed_box(), "0.401<Enter>", change_system_q, run);
        // Just above the Q of the driver the divisor is close to zero: 0.401 / 0.4 squared less 1
        // is about 0.005, which gives some 400 cubic feet. At 0.4 it would be zero and below that
        // negative, which is why the cases that follow are refused.
        EXPECT_GT(after.vb, 300); // a very large box
    }
    for (const char* typed : {"0.4<Enter>", "0.1<Enter>", "x<Enter>"}) {
        scripted_run run("");
        box before = closed_box();
        box after = edit(before, std::string(typed) + "k", change_system_q, run);
        EXPECT_TRUE(run.row_of("Sorry, it must be larger than the driver's Q.") != 0 ||
                    run.row_of("The system Q must be a number.") != 0)
            << typed;
        EXPECT_TRUE(same_record(after, before)) << typed;
    }
}

// Retuning keeps the volume and, unlike a new volume or system Q, leaves the change flag as it
// was. The box is set to 2 cubic feet by hand, so at 30 Hz the duct has to come out as long as in
// the volume test, 3.137 inches.
TEST(PortFrequency, RetunesAndTheDuctFollows) {
    box with_duct = ported_box();
    with_duct.duct = boolean::true_;
    with_duct.duct_area = std::numbers::pi;
    with_duct.vb = 2;
    scripted_run run("");
    box after = edit(with_duct, "30<Enter>", change_port_frequency, run);
    EXPECT_EQ(after.fb, 30);
    EXPECT_NEAR(after.duct_length, 3.137, 5e-4);
    EXPECT_EQ(after.vb, 2);
    EXPECT_EQ(after.change, with_duct.change);
    EXPECT_NE(std::memcmp(after.response, with_duct.response, sizeof after.response), 0);
    for (const char* typed : {"0<Enter>", "-30<Enter>", "abc<Enter>", "<Enter>"}) {
        scripted_run refused("");
        box before = ported_box();
        box again = edit(before, std::string(typed) + "k", change_port_frequency, refused);
        EXPECT_NE(refused.row_of("The port frequency must be a number above zero."), 0) << typed;
        EXPECT_TRUE(same_record(again, before)) << typed;
    }
}

TEST(PortFrequency, ADuctThatComesOutNegativeIsDroppedAndTheDesignStillRetuned) {
    // An area of 100 square inches in a box of 10 cubic feet tuned to 100 Hz calls for a duct of
    // less than no length. The first run has no key for the wait and shows the message; the second
    // supplies it and lets the editor finish.
    box design = with_duct(ported_box(), 100);
    design.vb = 10;
    scripted_run waiting("");
    edit(design, "100<Enter>", change_port_frequency, waiting); // stops at the key
    EXPECT_TRUE(shows_only(waiting, "Duct needs to be bigger."));
    scripted_run run("");
    box after = edit(design, "100<Enter>k", change_port_frequency, run);
    EXPECT_EQ(run.row(1), "Please wait while calculating response curve.");
    // Only the flag is cleared. The area and the negative length stay in the record, so code that
    // reads them has to look at the flag first.
    EXPECT_EQ(after.duct, boolean::false_);
    EXPECT_EQ(after.fb, 100);
    EXPECT_EQ(after.duct_area, 100);
    EXPECT_LT(after.duct_length, 0);
    // The same response as the design without a duct tuned to 100 Hz.
    box without = design;
    without.duct = boolean::false_;
    scripted_run plain("");
    // With the flag off beforehand the same retuning passes without a message, and its curve is
    // the reference: dropping a duct on the way must not alter the response or skip its
    // calculation.
    box expected = edit(without, "100<Enter>", change_port_frequency, plain);
    EXPECT_EQ(plain.row_of("Duct needs to be bigger."), 0);
    EXPECT_EQ(std::memcmp(after.response, expected.response, sizeof after.response), 0);
    EXPECT_NE(std::memcmp(after.response, design.response, sizeof after.response), 0);
    EXPECT_EQ(after.f3, expected.f3);
}

TEST(BoxVolume, ADuctThatComesOutNegativeIsDroppedAsTheDuctSizingDoes) {
    box design = with_duct(ported_box(), 100);
    scripted_run waiting("");
    // The volume has to be this extreme because a larger box is also tuned lower. The volume
    // shortens the duct and the lower tuning lengthens it, so the length turns negative only far
    // out.
    edit(design, "1000000<Enter>", change_box_volume, waiting); // stops at the key
    EXPECT_TRUE(shows_only(waiting, "Duct needs to be bigger."));
    scripted_run run("");
    box after = edit(design, "1000000<Enter>k", change_box_volume, run);
    EXPECT_EQ(after.vb, 1000000);
    EXPECT_EQ(after.duct, boolean::false_);
    EXPECT_LT(after.duct_length, 0);
}

TEST(PortSize, CircularAndRectangularDucts) {
    box design = ported_box();
    design.vb = 2;
    design.fb = 30;
    {
        scripted_run run("");
        // One duct 2 inches across has a radius of 1 and so an area of pi.
        box after = edit(design, "1<Enter>C2<Enter>", calculate_port_size, run);
        EXPECT_NEAR(after.duct_area, std::numbers::pi, 1e-12);
        EXPECT_NEAR(after.duct_length, 3.137, 5e-4);
        EXPECT_EQ(after.duct, boolean::true_);
    }
    {
        scripted_run run("");
        box after = edit(design, "2<Enter>r2<Enter>3<Enter>", calculate_port_size, run);
        // The stored area is that of all ducts together: two of 2 by 3 inches make 12.
        EXPECT_EQ(after.duct_area, 12);
        EXPECT_EQ(after.duct, boolean::true_);
    }
}

TEST(PortSize, ATooShortDuctIsDropped) {
    box design = ported_box();
    design.vb = 10;
    design.fb = 100;
    scripted_run run("");
    box after = edit(design, "1<Enter>R10<Enter>10<Enter>", calculate_port_size, run);
    EXPECT_NE(run.row_of("Duct needs to be bigger."), 0);
    EXPECT_EQ(after.duct, boolean::false_);
    EXPECT_EQ(after.duct_area, 100);
    EXPECT_LT(after.duct_length, 0);
}

// A key other than C or R asks for no size and keeps the area. The length is worked out again from
// the present volume and tuning, so the stored 1 does not save a duct that no longer fits, while
// the same area at 30 Hz and 2 cubic feet passes.
TEST(PortSize, AnotherKeyRechecksTheExistingDuct) {
    box design = ported_box();
    design.duct = boolean::true_;
    design.duct_area = 100;
    design.duct_length = 1;
    design.vb = 10;
    design.fb = 100; // retuned since: the stored duct is now too short
    scripted_run run("");
    box after = edit(design, "1<Enter>x", calculate_port_size, run);
    EXPECT_NE(run.row_of("Duct needs to be bigger."), 0);
    EXPECT_EQ(after.duct, boolean::false_);
    EXPECT_EQ(after.duct_area, 100);
    design.fb = 30;
    design.vb = 2;
    scripted_run fine("");
    after = edit(design, "1<Enter>x", calculate_port_size, fine);
    EXPECT_EQ(fine.row_of("Duct needs to be bigger."), 0);
    EXPECT_EQ(after.duct, boolean::true_);
    EXPECT_EQ(after.duct_area, 100);
}

TEST(PortSize, RefusesCountsAndSizesThatAreNoneAndChangesNothing) {
    struct refusal_case {
        const char* typed;
        const char* message;
    };
    // The count must be whole and stay within 32767, so 40000 gets the same answer as 0 or text.
    // For a rectangular duct the width and the height are checked separately: a good width does
    // not carry a height of zero.
    const refusal_case cases[] = {
        {"0<Enter>", "The number of ducts must be a whole number above zero."},
        {"-2<Enter>", "The number of ducts must be a whole number above zero."},
        {"x<Enter>", "The number of ducts must be a whole number above zero."},
        {"40000<Enter>", "The number of ducts must be a whole number above zero."},
        {"1<Enter>C0<Enter>", "The duct size must be a number above zero."},
        {"1<Enter>C-2<Enter>", "The duct size must be a number above zero."},
        {"1<Enter>cx<Enter>", "The duct size must be a number above zero."},
        {"1<Enter>R2<Enter>0<Enter>", "The duct size must be a number above zero."},
        {"1<Enter>Rnan<Enter>", "The duct size must be a number above zero."},
    };
    // The design already has a duct with an area and a length of its own, so a refusal that came
    // after part of the record had been overwritten would show.
    box design = ported_box();
    design.duct = boolean::true_;
    design.duct_area = 5;
    design.duct_length = 2;
    for (const refusal_case& c : cases) {
        scripted_run run("");
        box after = edit(design, std::string(c.typed) + "k", calculate_port_size, run);
        EXPECT_NE(run.row_of(c.message), 0) << c.typed;
        EXPECT_TRUE(same_record(after, design)) << c.typed;
    }
}

// A line with more than a number on it is no number; a value, or a result
// of the editor's formulas, too large to show is refused as well. Either way
// one message and the record unchanged to the byte.
TEST(Editors, RefuseTrailingTextAndWhatCannotBeShownAndChangeNothing) {
    struct refusal_case {
        box design;
        std::function<void()> editor;
        const char* typed;
        const char* message;
    };
    const char* invalid_volume = "Invalid box volume.";
    const char* q_number = "The system Q must be a number.";
    const char* qloss_number = "The Q loss must be a number.";
    const char* frequency_number = "The port frequency must be a number above zero.";
    const char* duct_count = "The number of ducts must be a whole number above zero.";
    const char* duct_size = "The duct size must be a number above zero.";
    const char* power_number = "The amplifier power must be a number.";
    // Three kinds of refusal are mixed here. 1e309 overflows a double and counts as no number,
    // while 1e8 is a number at the limit, in liters as well as in cubic feet. The rest pass as
    // typed but give too large a result: 2 / 1e-320 overflows, a system Q of 0.40000000000001
    // needs about 4e13 cubic feet, and 32767 ducts of nearly 1e8 inches add up to an area above
    // 1e20.
    const refusal_case cases[] = {
        {closed_box(), change_box_volume, "3,5<Enter>", invalid_volume},
        {closed_box(), change_box_volume, "12abc<Enter>", invalid_volume},
        {closed_box(), change_box_volume, "1e309<Enter>", invalid_volume},
        {closed_box(), change_box_volume, "0x10<Enter>", invalid_volume},
        {closed_box(), change_box_volume, "0<Enter>3,5<Enter>", invalid_volume},
        {closed_box(), change_box_volume, "1e8<Enter>",
         "The box volume must be less than 100000000 cubic feet."},
        {closed_box(), change_box_volume, "0<Enter>1e8<Enter>",
         "The box volume must be less than 100000000 liters."},
        {closed_box(), change_box_volume, "1e-320<Enter>",
         "Sorry, that box volume gives a design too large to show."},
        {ported_box(), change_box_volume, "1e-320<Enter>",
         "Sorry, that box volume gives a design too large to show."},
        {with_duct(ported_box(), 3), change_box_volume, "1e-150<Enter>",
         "Sorry, that box volume gives a design too large to show."},
        {closed_box(), change_system_q, "3,5<Enter>", q_number},
        {closed_box(), change_system_q, "0x10<Enter>", q_number},
        {closed_box(), change_system_q, "1e309<Enter>", q_number},
        {closed_box(), change_system_q, "1e200<Enter>",
         "The system Q must be less than 100000000."},
        {closed_box(), change_system_q, "0.40000000000001<Enter>",
         "Sorry, that system Q gives a design too large to show."},
        {ported_box(), change_qloss, "3,5<Enter>", qloss_number},
        {ported_box(), change_qloss, "12abc<Enter>", qloss_number},
        {ported_box(), change_qloss, "1e200<Enter>", "The Q loss must be less than 100000000."},
        {ported_box(), change_port_frequency, "3,5<Enter>", frequency_number},
        {ported_box(), change_port_frequency, "0x10<Enter>", frequency_number},
        {ported_box(), change_port_frequency, "1e200<Enter>",
         "The port frequency must be less than 100000000 hz."},
        {with_duct(ported_box(), 3), change_port_frequency, "1e-200<Enter>",
         "Sorry, that port frequency gives a duct too long to show."},
        {ported_box(), change_port_frequency, "1e-200<Enter>",
         "Sorry, that port frequency gives a response that cannot be computed."},
        {ported_box(), calculate_port_size, "1,5<Enter>", duct_count},
        {ported_box(), calculate_port_size, "2.5<Enter>", duct_count},
        {ported_box(), calculate_port_size, "1e309<Enter>", duct_count},
        {ported_box(), calculate_port_size, "1<Enter>C3,5<Enter>", duct_size},
        {ported_box(), calculate_port_size, "1<Enter>R2<Enter>0x10<Enter>", duct_size},
        {ported_box(), calculate_port_size, "1<Enter>C1e200<Enter>",
         "The duct size must be less than 100000000 inches."},
        {ported_box(), calculate_port_size, "1<Enter>R2<Enter>1e8<Enter>",
         "The duct size must be less than 100000000 inches."},
        {ported_box(), calculate_port_size, "32767<Enter>C99999999<Enter>",
         "Sorry, that duct gives a size too large to show."},
        {closed_box(), change_input_power, "150 watts<Enter>", power_number},
        {closed_box(), change_input_power, "0x10<Enter>", power_number},
    };
    for (const refusal_case& c : cases) {
        scripted_run run("");
        box after = edit(c.design, std::string(c.typed) + "k", c.editor, run);
        EXPECT_TRUE(shows_only(run, c.message)) << c.typed << "\n" << run.screen();
        EXPECT_TRUE(same_record(after, c.design)) << c.typed;
        // An empty queue shows that the added k was really taken by the wait. A message that did
        // not stop for a key would leave it over.
        EXPECT_EQ(run.backend().keys_left(), 0u) << c.typed;
    }
}

// The limit of 100000000 is exclusive, so 99999999 and 99999999.5 are the largest values tried,
// and both are stored without rounding. Blanks on either side of a number do not count as trailing
// text.
TEST(Editors, TakeValuesUpToTheLimitAndBlanksAfterANumber) {
    {
        scripted_run run("");
        box after = edit(closed_box(), "99999999<Enter>", change_box_volume, run);
        EXPECT_EQ(after.vb, 99999999);
        EXPECT_EQ(run.row_of("Hit any key"), 0);
    }
    {
        scripted_run run("");
        box after = edit(closed_box(), "  0.9  <Enter>", change_system_q, run);
        EXPECT_NEAR(after.qtc, 0.9, 1e-12);
    }
    {
        scripted_run run("");
        box after = edit(ported_box(), "99999999.5<Enter>", change_qloss, run);
        EXPECT_EQ(after.qloss, 99999999.5);
    }
}

} // namespace
} // namespace tuneloft
