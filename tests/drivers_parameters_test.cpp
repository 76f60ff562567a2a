// Entry, change and review of a driver's parameters, through the script
// backend.
#include "drivers/driver_parameters.hpp"
#include "engine/driver_formulas.hpp"
#include "platform/console/console.hpp"
#include "platform/console/console_state.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include "support/driver_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

// Runs get_specs on a value-initialized record, so a field the entry leaves alone reads as 0 or as
// an empty string; the tests of unreadable answers rely on that. The keys must be queued before
// the run starts. run.run gives false when the script runs out while the entry still wants a key,
// so a prompt too many fails here instead of showing up as an odd value later. The caller owns the
// run and can read the screen afterwards.
driver entered(const std::string& typed, scripted_run& run) {
    driver d{};
    run.backend().add_keys(keys(typed));
    EXPECT_TRUE(run.run([&] { get_specs(d); })) << "the entry wanted more keys";
    return d;
}

TEST(DriverParameters, EntryAsksEveryQuestionInOrder) {
    scripted_run run("");
    driver d = entered("Nordwave<Enter>NW-10<Enter>paper cone woofer<Enter>8<Enter>"
                       "0.35<Enter>4.2<Enter>2.5<Enter>25<Enter>100<Enter>6.2<Enter>0.25<Enter>",
                       run);
    // An answer other than zero skips the alternative question, so the hints about cm, Qts, liters
    // and mm stand here without their follow-up prompts. The empty sixteenth entry checks that
    // nothing is printed after the last answer.
    const char* rows[] = {"Manufacturer? Nordwave",
                          "Model? NW-10",
                          "Notes (max 40 characters)? paper cone woofer",
                          "If you have the piston diameter in cm, enter a zero now.",
                          "Piston diameter (inches)? 8",
                          "If you only have the Qts enter zero now.",
                          "Qes? 0.35",
                          "Qms? 4.2",
                          "If you have the Vas in liters, enter a zero now.",
                          "Vas (cubic feet)? 2.5",
                          "Fs? 25",
                          "Thermal rating (watts Rms)? 100",
                          "DC resistance (Re)? 6.2",
                          "If you have the Xmax in mm, enter a zero now.",
                          "Xmax (inches)? 0.25",
                          ""};
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(run.row(r + 1), rows[r]) << r + 1;
    EXPECT_STREQ(d.brand, "Nordwave");
    EXPECT_STREQ(d.model, "NW-10");
    EXPECT_STREQ(d.name, "paper cone woofer");
    EXPECT_EQ(d.size, 8);
    EXPECT_EQ(d.qes, 0.35);
    EXPECT_EQ(d.qms, 4.2);
    // Qts is never typed on this path; it follows from the two answers as 0.35 * 4.2 / 4.55, about
    // 0.323.
    EXPECT_DOUBLE_EQ(d.qts, 0.35 * 4.2 / (0.35 + 4.2));
    EXPECT_EQ(d.vas, 2.5);
    EXPECT_EQ(d.fs, 25);
    EXPECT_EQ(d.rms, 100);
    EXPECT_EQ(d.re, 6.2);
    EXPECT_EQ(d.xmax, 0.25);
}

// A zero at the inch or cubic foot question brings up the metric one, and the record holds the
// converted value: 25 cm becomes 9.84 inches, 56.64 liters become 2 cubic feet and 5 mm become
// 0.197 inches.
TEST(DriverParameters, MetricEntryIsConvertedAtOnce) {
    scripted_run run("");
    driver d = entered("A<Enter>B<Enter>C<Enter>0<Enter>25<Enter>0.35<Enter>4.2<Enter>"
                       "0<Enter>56.64<Enter>25<Enter>100<Enter>6.2<Enter>0<Enter>5<Enter>",
                       run);
    // Each zero adds one line to the dialogue. The first metric prompt therefore stands on row 6,
    // the second on row 12 and the third on row 18, and a question added or dropped in between
    // shifts the later ones.
    EXPECT_EQ(run.row_of("Piston Diameter (cm)? 25"), 6);
    EXPECT_EQ(run.row_of("Vas (liters)? 56.64"), 12);
    EXPECT_EQ(run.row_of("Xmax (mm)? 5"), 18);
    EXPECT_DOUBLE_EQ(d.size, 25 / 2.54);
    EXPECT_DOUBLE_EQ(d.vas, 56.64 / 28.32);
    EXPECT_DOUBLE_EQ(d.xmax, 5 / 25.4);
}

// A zero for Qes leads to the Qts question in place of Qms. The sensitivity is asked for only
// after Vas and Fs, which is why the shared start of the script ends with 2 and 30.
TEST(DriverParameters, OnlyQtsGivenDerivesQesAndQmsFromTheSensitivity) {
    const std::string start = "A<Enter>B<Enter>C<Enter>8<Enter>0<Enter>0.4<Enter>2<Enter>30<Enter>";
    struct sensitivity_case {
        const char* sens;
        double qes, qms;
        bool assumed;
    };
    // Without a sensitivity Qes is 1.1 * 0.4 = 0.44, and Qms is 0.44 * 0.4 / (0.44 - 0.4) = 4.4. A
    // sensitivity of 88 gives a Qes of 0.366, below the Qts, so the divisor is about -0.034 and
    // the Qms comes out negative; it is stored that way.
    const sensitivity_case cases[] = {
        {"0", 0.44, 4.4, true},
        {"88", 0.366232, -4.33837, false},
        {"nothing", 0.44, 4.4, true}, // no number reads as no sensitivity
    };
    for (const sensitivity_case& c : cases) {
        scripted_run run("");
        driver d = entered(start + c.sens + "<Enter>100<Enter>6<Enter>0.2<Enter>", run);
        EXPECT_EQ(run.row(8), "Qts? 0.4");
        EXPECT_EQ(run.row(12), "Tuneloft will use the sensitivity calculate the Qes, if you do "
                               "not know");
        EXPECT_EQ(run.row(13), "the sensitivity, enter a zero and Tuneloft will assume a Qes 1.1 "
                               "times");
        EXPECT_EQ(run.row(14), "the Qts.");
        EXPECT_EQ(run.row(15), std::string("Sens? ") + c.sens);
        // Comparing two truth values checks both directions: the line must be there when the
        // factor 1.1 was assumed and must be missing when the sensitivity was used.
        EXPECT_EQ(run.row(16) == "Assuming Qes 1.1 times the Qts for calculations.", c.assumed)
            << c.sens;
        EXPECT_EQ(d.qts, 0.4);
        EXPECT_NEAR(d.qes, c.qes, 1e-5) << c.sens;
        // The tolerance is wider than for Qes because Qms divides by the small difference of Qes
        // and Qts. With 88 that difference is about 0.034, which magnifies a rounding in Qes some
        // 140 times.
        EXPECT_NEAR(d.qms, c.qms, 1e-4) << c.sens;
    }
    // Given Qes and Qms, no sensitivity question.
    scripted_run run("");
    entered("A<Enter>B<Enter>C<Enter>8<Enter>0.35<Enter>4.2<Enter>2<Enter>30<Enter>100<Enter>"
            "6<Enter>0.2<Enter>",
            run);
    // row_of gives 0 for a text that is not on the screen, since rows are counted from 1.
    EXPECT_EQ(run.row_of("Sens?"), 0);
}

// A derived Q that would divide by zero is stored as 0 (one too large to
// store is refused: see below).
TEST(DriverParameters, ADerivedQThatWouldDivideByZeroIsStoredAsZero) {
    // Equal Qes and Qts make the difference under the fraction zero, and for total_q it is the sum
    // that vanishes: 0 and 0 would give 0/0, while 2 and -2 would give -4/0.
    EXPECT_EQ(mechanical_q(0.4, 0.4), 0);
    EXPECT_EQ(total_q(0, 0), 0);
    EXPECT_EQ(total_q(2, -2), 0);
    // Minus zero compares equal to zero, so EXPECT_EQ would let it pass; the sign bit has to be
    // looked at separately.
    EXPECT_FALSE(std::signbit(mechanical_q(0, 1)));
    EXPECT_NEAR(total_q(0.35, 4.2), 0.3230769, 1e-7);

    // Qts 0 with no sensitivity: Qes 0 and Qms 0/0.
    scripted_run run("");
    driver d = entered("A<Enter>B<Enter>C<Enter>8<Enter>0<Enter>0<Enter>2<Enter>30<Enter>0<Enter>"
                       "100<Enter>6<Enter>0.2<Enter>",
                       run);
    EXPECT_EQ(d.qes, 0);
    EXPECT_EQ(d.qms, 0);
    EXPECT_EQ(d.qts, 0);
}

// The at sign is dropped as it is typed and takes up no room: of "Ac@me" and thirty b's the field
// keeps 19 characters, "Acme" and fifteen b's. The screen shows the same text as the record, so
// neither a refused nor a surplus character is echoed.
TEST(DriverParameters, TextEntryRefusesTheAtSignAndCutsToTheField) {
    scripted_run run("");
    driver d = entered("Ac@me" + std::string(30, 'b') +
                           "<Enter>W@10<Enter>@notes@<Enter>8<Enter>"
                           "0.35<Enter>4.2<Enter>2<Enter>30<Enter>100<Enter>6<Enter>0.2<Enter>",
                       run);
    EXPECT_EQ(std::string(d.brand), "Acme" + std::string(15, 'b'));
    EXPECT_STREQ(d.model, "W10");
    EXPECT_STREQ(d.name, "notes");
    EXPECT_EQ(run.row(1), "Manufacturer? Acme" + std::string(15, 'b'));
    EXPECT_EQ(run.row(2), "Model? W10");
}

TEST(DriverParameters, AnAnswerThatIsNoNumberLeavesTheFieldAsItWas) {
    scripted_run run("");
    driver d = entered("A<Enter>B<Enter>C<Enter>8<Enter>0.35<Enter>4.2<Enter>2<Enter>fast<Enter>"
                       "lots<Enter>6<Enter>0.2<Enter>",
                       run);
    // The zeros are those of the fresh record from entered(), not values read from "fast" and
    // "lots".
    EXPECT_EQ(d.fs, 0);
    EXPECT_EQ(d.rms, 0);
    EXPECT_EQ(d.re, 6); // the rest of a line never answers the next prompt
}

// The whole line has to be one decimal number. "3,5" is not read as 3, "100 watts" not as 100 and
// "0x10" not as hexadecimal 16; the entry simply moves on to the next question, without a message
// or a wait for a key.
TEST(DriverParameters, ANumberWithMoreOnItsLineLeavesTheFieldWithoutAWord) {
    scripted_run run("");
    driver d = entered("A<Enter>B<Enter>C<Enter>8<Enter>0.35<Enter>4.2<Enter>2<Enter>3,5<Enter>"
                       "100 watts<Enter>0x10<Enter>0.2<Enter>",
                       run);
    EXPECT_EQ(d.fs, 0);
    EXPECT_EQ(d.rms, 0);
    EXPECT_EQ(d.re, 0);
    EXPECT_EQ(d.xmax, 0.2);
    EXPECT_EQ(run.row_of("Hit any key"), 0);
}

// The k in the script answers the wait under the refusal. Without it the wait would swallow the 1
// of "100" and the thermal rating would be wrong. After the key the entry carries on with the next
// question, leaving Qes and Qms at 0 and keeping the typed Qts.
TEST(DriverParameters, ASensitivityGivingAQesTooLargeToStoreIsRefused) {
    for (const char* sens : {"-1000", "-1e6"}) {
        scripted_run run("");
        driver d = entered(std::string("A<Enter>B<Enter>C<Enter>8<Enter>0<Enter>0.4<Enter>2<Enter>"
                                       "30<Enter>") +
                               sens + "<Enter>k100<Enter>6<Enter>0.2<Enter>",
                           run);
        int r = run.row_of("Sorry, that gives a Qes too large to store.");
        EXPECT_EQ(r, 16) << sens;
        EXPECT_EQ(run.row(r + 1), "Hit any key to continue.") << sens;
        EXPECT_EQ(run.row(r + 2), "Thermal rating (watts Rms)? 100") << sens;
        EXPECT_EQ(d.qes, 0) << sens;
        EXPECT_EQ(d.qms, 0) << sens;
        EXPECT_EQ(d.qts, 0.4) << sens;
        EXPECT_EQ(d.rms, 100) << sens;
    }
}
TEST(DriverParameters, ThePageShowsTwelveLines) {
    scripted_run run("");
    // The leftover text is put on the screen first so that the comparison of row 1 also proves
    // that the page clears what stood there before.
    run.run([] {
        clrscr();
        cprintf("leftover");
        see_driver_specs(testing::worked_example_driver());
    });
    const char* rows[] = {"Manufacturer: Nordwave",
                          "Model: NW-10",
                          "Notes: paper cone woofer",
                          "Piston Size: 8.0 inches",
                          "Qes: 0.35",
                          "Qms: 4.20",
                          "Qts: 0.32",
                          "Vas: 2.50 cubic feet",
                          "Fs: 25.00 hz",
                          "DC resistance: 6.20 ohms",
                          "Xmax: 0.25 inches",
                          "Thermal Rating: 100 watts",
                          ""};
    for (int r = 0; r < 13; ++r)
        EXPECT_EQ(run.row(r + 1), rows[r]) << r + 1;
    // The last line ends with a line break, so whatever is printed next starts at the left edge of
    // row 13.
    EXPECT_EQ(console_screen().y, 13);
    EXPECT_EQ(console_screen().x, 1);
}

// The record is taken by value, so the caller can keep its original for comparison. The typed keys
// must end with the Enter that leaves the menu; otherwise the script runs dry inside it and the
// expectation fails.
driver changed(driver d, const std::string& typed, scripted_run& run) {
    run.backend().add_keys(keys(typed));
    EXPECT_TRUE(run.run([&] { change_driver(d); })) << typed;
    return d;
}

TEST(DriverParameters, TheChangeMenuShowsEveryFieldAndItsPromptStandsOnLine16) {
    // The single key picks the piston size and then the script is empty, so the run stops at the
    // open question and the screen stays as a user would see it while typing.
    scripted_run run("4");
    driver d = testing::worked_example_driver();
    run.run([&] { change_driver(d); });
    const char* rows[] = {"[1] Manufacturer: Nordwave",
                          "[2] Model: NW-10",
                          "[3] Notes: paper cone woofer",
                          "[4] Piston Size: 8.0 inches",
                          "[5] Qes: 0.35",
                          "[6] Qms: 4.20",
                          "[7] Qts: 0.32",
                          "[8] Vas: 2.50 cubic feet",
                          "[9] Fs: 25.00 hz",
                          "[A] DC resistance: 6.20 ohms",
                          "[B] Xmax: 0.25 inches",
                          "[C] Thermal Rating: 100 watts",
                          "",
                          "What do you want to change? [Return to Exit]",
                          "",
                          "If you have the piston diameter in cm, enter a zero now.",
                          "Piston diameter (inches)?"};
    for (int r = 0; r < 17; ++r)
        EXPECT_EQ(run.row(r + 1), rows[r]) << r + 1;
}

TEST(DriverParameters, TheChangeMenuChangesOneFieldAtATime) {
    struct change_case {
        const char* typed;
        void (*check)(const driver&);
    };
    const change_case cases[] = {
        {"1Acme@ Two<Enter><Enter>", [](const driver& d) { EXPECT_STREQ(d.brand, "Acme Two"); }},
        {"2X9<Enter><Enter>", [](const driver& d) { EXPECT_STREQ(d.model, "X9"); }},
        {"3new notes<Enter><Enter>", [](const driver& d) { EXPECT_STREQ(d.name, "new notes"); }},
        {"40<Enter>25<Enter><Enter>", [](const driver& d) { EXPECT_DOUBLE_EQ(d.size, 25 / 2.54); }},
        {"50.5<Enter><Enter>", [](const driver& d) { EXPECT_DOUBLE_EQ(d.qts, 0.5 * 4.2 / 4.7); }},
        {"62<Enter><Enter>", [](const driver& d) { EXPECT_DOUBLE_EQ(d.qts, 0.35 * 2 / 2.35); }},
        {"70.4<Enter><Enter>",
         [](const driver& d) {
             // A typed Qts is stored alone: Qes and Qms stay, although together they would give
             // 0.323 and not 0.4.
             EXPECT_EQ(d.qts, 0.4);
             EXPECT_EQ(d.qes, 0.35);
             EXPECT_EQ(d.qms, 4.2);
         }},
        // A later Qes recomputes Qts and discards the typed one.
        {"70.4<Enter>50.35<Enter><Enter>",
         [](const driver& d) { EXPECT_DOUBLE_EQ(d.qts, 0.35 * 4.2 / 4.55); }},
        {"80<Enter>56.64<Enter><Enter>", [](const driver& d) { EXPECT_DOUBLE_EQ(d.vas, 2); }},
        {"930<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.fs, 30); }},
        {"a4<Enter>A5<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.re, 5); }},
        {"b0<Enter>5<Enter><Enter>", [](const driver& d) { EXPECT_DOUBLE_EQ(d.xmax, 5 / 25.4); }},
        {"B0.3<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.xmax, 0.3); }},
        {"c300<Enter>C40000<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.rms, 300); }},
        {"9fast<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.fs, 25); }},
        // Qes and Qms both 0: Qts would be 0/0.
        {"50<Enter>60<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.qts, 0); }},
        // More than a number on the line: no number, no message.
        {"93,5<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.fs, 25); }},
        {"50.5x<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.qes, 0.35); }},
        {"c75.5<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.rms, 100); }},
        // Negative values are stored as typed.
        {"9-30<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.fs, -30); }},
        {"a-99999999<Enter><Enter>", [](const driver& d) { EXPECT_EQ(d.re, -99999999); }},
    };
    for (const change_case& c : cases) {
        scripted_run run("");
        driver d = changed(testing::worked_example_driver(), c.typed, run);
        c.check(d);
        EXPECT_EQ(run.row(14), "What do you want to change? [Return to Exit]") << c.typed;
    }
    // Keys the menu does not list, and function keys whose scan codes are the
    // codes of menu letters (F7 is 65, "A"), only redraw it.
    scripted_run run("");
    driver original = testing::worked_example_driver();
    driver d = changed(original, "xD<F7><F8><F9><Esc><Enter>", run);
    EXPECT_EQ(std::memcmp(&d, &original, sizeof d), 0);
    // A picked line puts its question on row 16, so an empty row shows that none of these keys
    // opened one.
    EXPECT_EQ(run.row(16), "");
}

// A typed value, or a Qts computed from it, too large to show or write back:
// one message, and the record as it was until the key.
TEST(DriverParameters, TheChangeMenuRefusesWhatItCannotStore) {
    struct refusal_case {
        const char* typed;
        const char* message;
    };
    const char* too_large = "The number must lie between -100000000 and 100000000.";
    // The bounds themselves are refused, as -1e8 shows. The limit holds for the number as typed:
    // 1e9 liters would be about 35 million cubic feet, within the bounds, and is still refused. In
    // the last two cases the typed number is small, but its sum with the other Q is only about
    // 1e-11 in size, which drives Qts past 1e10.
    const refusal_case cases[] = {
        {"92e8<Enter>", too_large},
        {"9-1e8<Enter>", too_large},
        {"71e200<Enter>", too_large},
        {"80<Enter>1e9<Enter>", too_large},
        {"B0<Enter>-5e10<Enter>", too_large},
        {"5-4.19999999999<Enter>", "Sorry, that gives a Qts too large to store."},
        {"6-0.35000000001<Enter>", "Sorry, that gives a Qts too large to store."},
    };
    for (const refusal_case& c : cases) {
        scripted_run run(keys(c.typed));
        driver original = testing::worked_example_driver();
        driver d = original;
        // The script ends before the key that the message waits for, so the run gives false. The
        // record is compared at that very moment, which shows that the value is checked before it
        // is stored and not put back afterwards.
        EXPECT_FALSE(run.run([&] { change_driver(d); })) << c.typed; // waits for the key
        int r = run.row_of(c.message);
        EXPECT_NE(r, 0) << c.typed;
        EXPECT_EQ(run.row(r), c.message) << c.typed;
        EXPECT_EQ(run.row(r + 1), "Hit any key to continue.") << c.typed;
        EXPECT_EQ(std::memcmp(&d, &original, sizeof d), 0) << c.typed;
    }
}

} // namespace
} // namespace tuneloft
