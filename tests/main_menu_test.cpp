// The start-up and the main menu, driven through the script backend.
#include "graphics/display_mode.hpp"
#include "platform/console/console_state.hpp"
#include "support/key_notation.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

// With no keys in the script the program draws its menu and stops at the first key read, so the
// screen is seen before any answer. The run's result is left unchecked because main does not
// finish this way.
TEST(MainMenu, ShowsItsExactTextsYellowOnBlue) {
    scripted_run run("");
    run.run_main();
    // The title ends in a blank that run.row() would drop, so the raw row is read and cut to 55
    // characters: 25 blanks of indent and 30 of text.
    EXPECT_EQ(row_text(console_screen(), 1).substr(0, 55),
              "                         Welcome to Tuneloft ver 1.00. ");
    for (int r = 2; r <= 18; ++r)
        EXPECT_EQ(run.row(r), "") << r;
    EXPECT_EQ(run.row(19), "[B] Build enclosures");
    EXPECT_EQ(run.row(20), "[E] Edit driver specifications");
    EXPECT_EQ(run.row(21), "[T] Toggle graphics mode(Now in VGA)");
    EXPECT_EQ(run.row(22), "[Esc] Return to DOS");
    for (int r = 23; r <= 25; ++r)
        EXPECT_EQ(run.row(r), "") << r;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const cell& k = cell_at(console_screen(), c, r);
            EXPECT_EQ(k.bg, 1) << c << "," << r;
            // The foreground is checked only where a character stands, as it cannot be seen in a
            // blank cell; the background counts in all 2000 cells.
            if (k.ch != ' ') {
                EXPECT_EQ(k.fg, 14) << c << "," << r;
            }
        }
}

// The argument must be exactly ega or EGA and stand alone. Mixed case, another word or a second
// argument, even a repeated EGA, leaves the start in VGA.
TEST(MainMenu, OnlyASingleEgaArgumentInEitherCaseStartsInEga) {
    struct start_case {
        std::vector<std::string> arguments;
        const char* mode_line;
    };
    const start_case cases[] = {
        {{}, "[T] Toggle graphics mode(Now in VGA)"},
        {{"ega"}, "[T] Toggle graphics mode(Now in EGA)"},
        {{"EGA"}, "[T] Toggle graphics mode(Now in EGA)"},
        {{"Ega"}, "[T] Toggle graphics mode(Now in VGA)"},
        {{"vga"}, "[T] Toggle graphics mode(Now in VGA)"},
        {{"ega", "x"}, "[T] Toggle graphics mode(Now in VGA)"},
        {{"EGA", "EGA"}, "[T] Toggle graphics mode(Now in VGA)"},
    };
    for (const start_case& c : cases) {
        // A new run for each case starts again from VGA, so an EGA start does not carry over into
        // the next one.
        scripted_run run("");
        run.run_main(c.arguments);
        EXPECT_EQ(run.row(21), c.mode_line) << c.arguments.size();
    }
}

// Both cases of the letter toggle, and a second press goes back. The last row shows that other
// keys leave the mode given by the argument as it is.
TEST(MainMenu, ToggleChangesTheModeLineAtOnce) {
    struct toggle_case {
        const char* keys;
        std::vector<std::string> arguments;
        const char* mode_line;
    };
    const toggle_case cases[] = {
        {"T", {}, "[T] Toggle graphics mode(Now in EGA)"},
        {"t", {}, "[T] Toggle graphics mode(Now in EGA)"},
        {"Tt", {}, "[T] Toggle graphics mode(Now in VGA)"},
        {"T", {"EGA"}, "[T] Toggle graphics mode(Now in VGA)"},
        {"x<Up>", {"ega"}, "[T] Toggle graphics mode(Now in EGA)"},
    };
    for (const toggle_case& c : cases) {
        scripted_run run(keys(c.keys));
        run.run_main(c.arguments);
        EXPECT_EQ(run.row(21), c.mode_line) << c.keys;
    }
}

TEST(MainMenu, EscEndsTheProgramAtOnceAndLeavesTheMenuShown) {
    scripted_run run(keys("<Esc>xyz"));
    // True means that main returned by itself instead of running out of keys.
    EXPECT_TRUE(run.run_main());
    // The keys x, y and z are still unread, so there is no further prompt or key wait after Esc.
    EXPECT_EQ(run.backend().keys_left(), 3u);
    EXPECT_EQ(run.row(19), "[B] Build enclosures");
}

TEST(MainMenu, CursorKeysDoNotActAsLetters) {
    // Up is 0 and 72 ("H"), Left 0 and 75 ("K"), Down 0 and 80 ("P"):
    // none may be read as a menu letter, "T" (84) least of all.
    scripted_run run(keys("<Up><Down><Left><Right><Home><End>"));
    // No Esc follows, so the run ends for want of keys. Finding the mode line unchanged on row 21
    // shows both that the mode did not toggle and that no other screen replaced the menu.
    run.run_main();
    EXPECT_EQ(run.row(21), "[T] Toggle graphics mode(Now in VGA)");
}

} // namespace
} // namespace tuneloft
