// The design workbench through the script backend: its report, its menus per
// state, switching and deleting designs, and leaving it.
#include "platform/console/console_state.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"
#include "workbench/build_box.hpp"
#include "workbench/workspace.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tuneloft {
namespace {

using testing::keys;
using testing::make_design;
using testing::make_driver;
using testing::scripted_run;

// The brand is a parameter so that tests with several designs can tell them apart in row 2 of the
// report. The default 6.0 is the resistance behind the "8 ohms" expected in row 7.
box closed_design(const char* brand = "Acme", double re = 6.0) {
    return make_design(make_driver(brand, "W10", 0.4, 30, 2, re), box_type::single,
                       enclosure_type::closed);
}

// The result carries no duct: row 6 of its report is the cut off line until a test sets the duct
// fields itself.
box ported_design(const char* brand = "Nordwave") {
    return make_design(make_driver(brand, "NW-10", 0.3, 30, 2), box_type::single,
                       enclosure_type::ported);
}

// Runs the workbench on these designs with the keys; true when left.
bool run_workbench_with(scripted_run& run, std::initializer_list<box> designs) {
    // The designs go in after the caller has built its scripted_run and just before the workbench
    // starts. The last one listed becomes current, so a list of two starts on design 2.
    testing::fill_workspace(designs);
    // Calls run_workbench directly and not through key B of the main menu, because that way in
    // empties the workspace and the designs would be gone. A script that runs out while the
    // workbench still waits for a key gives false and leaves the last screen in place for the
    // checks.
    return run.run([] { run_workbench(); });
}

TEST(Workbench, FirstEntryShowsNoDesignAndTheShortMenu) {
    scripted_run run(keys("B"));
    run.run_main();
    EXPECT_EQ(run.row(1), "Number of enclosures: 0               Current enclosure: None");
    // Rows 2 to 10 belong to the report and the menu starts at row 11 whatever the report's
    // length, so with no design the gap between them must be blank.
    for (int r = 2; r <= 10; ++r)
        EXPECT_EQ(run.row(r), "") << r;
    EXPECT_EQ(run.row(11), "[G] Get speaker");
    EXPECT_EQ(run.row(12), "[T] Toggle graphics mode(Now in VGA)");
    EXPECT_EQ(run.row(13), "[Esc] Return to main menu");
    for (int r = 14; r <= 25; ++r)
        EXPECT_EQ(run.row(r), "") << r;
    // Labels yellow, values white.
    EXPECT_EQ(cell_at(console_screen(), 1, 1).fg, 14);
    // cell_at takes column before row, both counted from 1. "Number of enclosures: " is 22
    // characters long, so its value stands in column 23; the second label starts in column 39 and
    // is 19 long, which puts "None" in column 58.
    EXPECT_EQ(cell_at(console_screen(), 23, 1).fg, 15);
    EXPECT_EQ(cell_at(console_screen(), 39, 1).fg, 14);
    EXPECT_EQ(cell_at(console_screen(), 58, 1).fg, 15);
    EXPECT_EQ(workspace().count, 0);
    EXPECT_EQ(workspace().v, -1);
}

TEST(Workbench, EnteringEmptiesTheWorkspace) {
    testing::fill_workspace({closed_design(), ported_design()});
    scripted_run run(keys("B"));
    // Filled a second time so that two designs are certain to be present when run_main starts,
    // whatever building the run did to the workspace. Without them the test would pass on a
    // workspace that was empty anyway.
    testing::fill_workspace({closed_design(), ported_design()});
    run.run_main();
    EXPECT_EQ(run.row(1), "Number of enclosures: 0               Current enclosure: None");
}

TEST(Workbench, ReportsAClosedDesignAndItsMenus) {
    // An empty script stops the workbench at its first wait for a key, so the rows checked are the
    // first screen it draws.
    scripted_run run("");
    run_workbench_with(run, {closed_design()});
    EXPECT_EQ(run.row(1), "Number of enclosures: 1               Current enclosure: 1");
    EXPECT_EQ(run.row(2), "Acme W10 test driver");
    EXPECT_EQ(run.row(3), "Single driver configuration.");
    EXPECT_EQ(run.row(4), "The optimum box volume is 0.94 cubic feet.");
    EXPECT_EQ(run.row(5), "The system Q is 0.7.");
    EXPECT_EQ(run.row(6), "The cut off frequency is 52.0 hz at a slope of - 9.0 decibels/octave.");
    EXPECT_EQ(run.row(7), "The amplifier is supplying 100 watts at 8 ohms.");
    EXPECT_EQ(run.row(8), "");
    EXPECT_EQ(cell_at(console_screen(), 1, 2).fg, 15);
    EXPECT_EQ(cell_at(console_screen(), 1, 3).fg, 14);
    const char* left[] = {"[V] View driver specs",
                          "[L] Low Power Response Curve",
                          "[H] High Power Spl Plot",
                          "[W] Watts vs. Spl",
                          "",
                          "",
                          "[D] Delete design",
                          "[G] Get speaker",
                          "[1,2,3,or 4] Changes current enclosure",
                          "[T] Toggle graphics mode(Now in VGA)",
                          "[Esc] Return to main menu"};
    // The fifth entry is empty because a closed design has no port; a ported one shows "[F]
    // Frequency of port" in that row and one more entry below it.
    const char* right[] = {"[B] Box size", "[E] Enclosure type", "[A] Amplifier power",
                           "[Q] Change system Q", ""};
    for (int i = 0; i < 11; ++i) {
        std::string expected = left[i];
        // The right column has just five entries, so i < 5 must be tested before right[i] is read.
        // Its text starts in column 41: "[V] View driver specs" has 21 characters and gets 19
        // blanks. A left text longer than 40 in these rows would make the unsigned subtraction
        // wrap round.
        if (i < 5 && right[i][0] != '\0')
            expected = expected + std::string(40 - expected.size(), ' ') + right[i];
        EXPECT_EQ(run.row(11 + i), expected) << i;
    }
}

TEST(Workbench, ReportsAPortedDesignWithAndWithoutDuct) {
    box t = ported_design();
    scripted_run run("");
    run_workbench_with(run, {t});
    EXPECT_EQ(run.row(5), "The box frequency is 37.2 hz.");
    EXPECT_EQ(run.row(6), "The cut off frequency is 41.0 hz at a slope of - 19.0 decibels/octave.");
    // substr counts from 0, so 40 is screen column 41, where the right half of the menu begins.
    EXPECT_EQ(run.row(11).substr(40), "[B] Box size");
    EXPECT_EQ(run.row(14).substr(40), "[Q] Change Q loss");
    EXPECT_EQ(run.row(15), "                                        [F] Frequency of port");
    EXPECT_EQ(run.row(16), "                                        [S] Specify Port size");
    // With duct and change set, row 4 no longer says "optimum", and the duct line takes row 6 and
    // pushes the cut off line down to row 7. Area 3.14159 and length 3.137 both print as 3.14.
    t.duct = boolean::true_;
    t.duct_area = 3.14159;
    t.duct_length = 3.137;
    t.change = boolean::true_;
    scripted_run again("");
    run_workbench_with(again, {t});
    EXPECT_EQ(again.row(4), "The box volume is 0.95 cubic feet.");
    EXPECT_EQ(again.row(6), "The duct is 3.14 square inches by 3.14 inches long.");
    EXPECT_EQ(again.row(7).substr(0, 24), "The cut off frequency is");
}

TEST(Workbench, LoadTextsFollowTheResistanceAndTheWiring) {
    struct load_case {
        box_type arrangement;
        wiring_type wiring;
        double re;
        const char* last_line;
    };
    // Parallel wiring halves the load of one driver and series wiring doubles it: two of 3.2 count
    // as 4 ohms each and give 2 or 8. A resistance of 2.0 is the special case: a single driver is
    // reported as 4 ohms, but in a pair each counts as 2, giving 1 or 4. The 1 also needs the
    // singular "ohm".
    const load_case cases[] = {
        {box_type::single, wiring_type::parallel, 6.0, "8 ohms."},
        {box_type::single, wiring_type::parallel, 4.0, "4 ohms."},
        {box_type::single, wiring_type::parallel, 2.0, "4 ohms."},
        {box_type::side_by_side, wiring_type::parallel, 3.2, "2 ohms."},
        {box_type::side_by_side, wiring_type::series, 3.2, "8 ohms."},
        {box_type::push_pull, wiring_type::parallel, 6.0, "4 ohms."},
        {box_type::isobaric, wiring_type::series, 6.0, "16 ohms."},
        {box_type::side_by_side, wiring_type::parallel, 2.0, "1 ohm."},
        {box_type::side_by_side, wiring_type::series, 2.0, "4 ohms."},
        {box_type::side_by_side, wiring_type::series, 4.0, "8 ohms."},
    };
    for (const load_case& c : cases) {
        box t = make_design(make_driver("L", "L", 0.4, 30, 2, c.re, 50), c.arrangement,
                            enclosure_type::closed, c.wiring);
        scripted_run run("");
        run_workbench_with(run, {t});
        if (c.arrangement == box_type::single) {
            EXPECT_EQ(run.row(7),
                      std::string("The amplifier is supplying 50 watts at ") + c.last_line)
                << c.re;
        } else {
            // A pair needs two rows, since the power is stated per driver and then in total: 50
            // watts each makes 100. The blank at the start of row 8 is part of the text.
            EXPECT_EQ(run.row(7), "The amplifier is supplying 50 watts to each driver for a");
            EXPECT_EQ(run.row(8), std::string(" total of 100 watts at ") + c.last_line) << c.re;
        }
    }
}

TEST(Workbench, ArrangementLines) {
    struct arrangement_case {
        box_type type;
        const char* line;
    };
    const arrangement_case cases[] = {
        {box_type::single, "Single driver configuration."},
        {box_type::isobaric, "Double driver isobaric configuration."},
        {box_type::push_pull, "Double driver push/pull configuration."},
        {box_type::side_by_side, "Double driver side by side configuration."},
    };
    for (const arrangement_case& c : cases) {
        scripted_run run("");
        run_workbench_with(
            run, {make_design(make_driver("A", "A", 0.4, 30, 2), c.type, enclosure_type::closed)});
        EXPECT_EQ(run.row(3), c.line);
    }
}

TEST(Workbench, DigitKeysSwitchOnlyToDesignsThatExist) {
    // Design 3 is current at the start. Key 1 moves to the first design, and key 4 must then
    // change nothing because there are only three.
    scripted_run run(keys("14"));
    run_workbench_with(run, {closed_design("One"), closed_design("Two"), closed_design("Three")});
    // v counts from 0 while the screen counts from 1, so v = 0 is shown as enclosure 1.
    EXPECT_EQ(workspace().v, 0);
    EXPECT_EQ(run.row(1), "Number of enclosures: 3               Current enclosure: 1");
    EXPECT_EQ(run.row(2), "One W10 test driver");
}

TEST(Workbench, DeletingKeepsTheRightDesignCurrent) {
    struct delete_case {
        const char* keys;
        int count_after;
        int current_after; // -1 for none
        const char* current_brand;
    };
    // Designs One, Two, Three with Two current (the "2" key).
    const delete_case cases[] = {
        {"2D2<Enter>", 2, 1, "Three"},
        {"2D3<Enter>", 2, 1, "Two"},
        {"2D1<Enter>", 2, 0, "Two"},
        {"3D3<Enter>", 2, 1, "Two"},
        {"2D0<Enter>", 3, 1, "Two"},
        {"2D4<Enter>", 3, 1, "Two"},
        {"2Dx<Enter>", 3, 1, "Two"},
        {"2D<Enter>", 3, 1, "Two"},
        {"2D-1<Enter>", 3, 1, "Two"},
        {"2D99999<Enter>", 3, 1, "Two"},
        // More than a number on the line deletes nothing.
        {"2D1e309<Enter>", 3, 1, "Two"},
        {"2D1,5<Enter>", 3, 1, "Two"},
        {"2D2.5<Enter>", 3, 1, "Two"},
        {"2D0x2<Enter>", 3, 1, "Two"},
        {"2D1  <Enter>", 2, 0, "Two"},
    };
    for (const delete_case& c : cases) {
        scripted_run run(keys(c.keys));
        run_workbench_with(run,
                           {closed_design("One"), closed_design("Two"), closed_design("Three")});
        const design_workspace& w = workspace();
        EXPECT_EQ(w.count, c.count_after) << c.keys;
        EXPECT_EQ(w.v, c.current_after) << c.keys;
        // Indexing with v is valid because each case leaves at least two designs. A case ending
        // with v = -1 would read before the array; the test of the only design covers that state.
        EXPECT_STREQ(w.t[w.v].s.brand, c.current_brand) << c.keys;
        EXPECT_EQ(run.row(2).substr(0, std::strlen(c.current_brand)), c.current_brand) << c.keys;
    }
}

TEST(Workbench, DeletingTheOnlyDesignReturnsToNone) {
    scripted_run run(keys("D1<Enter>"));
    run_workbench_with(run, {closed_design()});
    EXPECT_EQ(workspace().count, 0);
    EXPECT_EQ(workspace().v, -1);
    EXPECT_EQ(run.row(1), "Number of enclosures: 0               Current enclosure: None");
    EXPECT_EQ(run.row(11), "[G] Get speaker");
}

TEST(Workbench, TheDeletePromptStandsInTheCommandWindow) {
    // No Enter follows, so the run stops inside the prompt. The prompt replaces the menu from row
    // 11 on and must leave the report above it standing.
    scripted_run run(keys("D"));
    run_workbench_with(run, {closed_design()});
    EXPECT_EQ(run.row(2), "Acme W10 test driver");
    EXPECT_EQ(run.row(11), "Please enter the design you want to delete.");
}

TEST(Workbench, WithFourDesignsGetSpeakerDoesNothing) {
    scripted_run run(keys("G"));
    // Four designs fill the workspace. The menu still lists the command, in row 18, and seeing it
    // there shows that G opened no other screen over the menu.
    run_workbench_with(run, {closed_design(), closed_design(), closed_design(), closed_design()});
    EXPECT_EQ(workspace().count, 4);
    EXPECT_EQ(run.row(1), "Number of enclosures: 4               Current enclosure: 4");
    EXPECT_EQ(run.row(18), "[G] Get speaker");
}

TEST(Workbench, LeavingAsksFirst) {
    struct leave_case {
        const char* keys;
        bool left;
    };
    // Y in either case and a second Esc confirm; another key, even one that is not a character
    // such as Up, means stay.
    const leave_case cases[] = {
        {"<Esc>N", false}, {"<Esc>n", false}, {"<Esc>x", false},    {"<Esc><Up>", false},
        {"<Esc>Y", true},  {"<Esc>y", true},  {"<Esc><Esc>", true},
    };
    for (const leave_case& c : cases) {
        scripted_run run(keys(c.keys));
        bool left = run_workbench_with(run, {closed_design()});
        EXPECT_EQ(left, c.left) << c.keys;
        // Leaving does not empty the workspace itself; that happens on the next entry from the
        // main menu.
        EXPECT_EQ(workspace().count, 1) << c.keys;
        if (!c.left) {
            EXPECT_EQ(run.row(2), "Acme W10 test driver") << c.keys;
        }
    }
}

TEST(Workbench, TheLeaveQuestionIsWhite) {
    scripted_run run(keys("<Esc>"));
    run_workbench_with(run, {closed_design()});
    EXPECT_EQ(run.row(11), "All designs will be lost!");
    EXPECT_EQ(run.row(12), "Are you sure you want to quit[Y,N]?");
    EXPECT_EQ(cell_at(console_screen(), 1, 11).fg, 15);
    EXPECT_EQ(cell_at(console_screen(), 1, 12).fg, 15);
}

TEST(Workbench, TheModeToggleIsTheMainMenusSetting) {
    // B enters the workbench, T switches from VGA to EGA, and Esc with Y goes back to the main
    // menu, whose own line must show the new mode.
    scripted_run run(keys("BT<Esc>Y"));
    run.run_main();
    EXPECT_EQ(run.row(21), "[T] Toggle graphics mode(Now in EGA)");
}

TEST(Workbench, ViewShowsTheDriverOfTheCurrentDesignAndWaits) {
    scripted_run run(keys("V"));
    bool left = run_workbench_with(run, {closed_design()});
    // False here means the view was still waiting for its key when the script ended, so its text
    // can be read from the screen.
    EXPECT_FALSE(left);
    EXPECT_EQ(run.row(2), "Acme W10 test driver");
    EXPECT_EQ(run.row(11), "Manufacturer: Acme");
    EXPECT_EQ(run.row(22), "Thermal Rating: 100 watts");
    EXPECT_EQ(run.row(23), "Hit any key to continue.");
}

TEST(Workbench, EnclosureTypeReconfiguresTheCurrentDesignAndRecomputesIt) {
    // E opens the command and the two further keys answer its questions, ending at a single ported
    // design. Two is the current design because it was added last; One must stay closed.
    scripted_run run(keys("Eop"));
    run_workbench_with(run, {closed_design("One"), closed_design("Two")});
    const box& t = workspace().t[1];
    EXPECT_EQ(t.enclosure, enclosure_type::ported);
    EXPECT_EQ(workspace().t[0].enclosure, enclosure_type::closed);
    EXPECT_EQ(t.qloss, 7);
    // The 24 characters end at the decimal point, so the tenths are left open.
    EXPECT_EQ(run.row(5).substr(0, 24), "The box frequency is 28.");
    EXPECT_EQ(run.row(14).substr(40), "[Q] Change Q loss");
    // The response belongs to the new alignment.
    box expected = make_design(make_driver("Two", "W10", 0.4, 30, 2), box_type::single,
                               enclosure_type::ported);
    // A comparison byte by byte admits no rounding difference: the command has to arrive at
    // exactly the values make_design computes for a new ported design. A response left over from
    // the closed box would fail here.
    EXPECT_EQ(std::memcmp(t.response, expected.response, sizeof t.response), 0);
    EXPECT_EQ(t.f3, expected.f3);
}

TEST(Workbench, CommandsNeedingADesignDoNothingWithoutOne) {
    // G, T and Esc are left out since they work without a design. If one of these keys opened a
    // prompt or a view, the keys after it would go there and row 11 would be unlikely to show the
    // short menu at the end.
    scripted_run run(keys("VLHWDBEAQFS1"));
    run_workbench_with(run, {});
    EXPECT_EQ(workspace().count, 0);
    EXPECT_EQ(run.row(1), "Number of enclosures: 0               Current enclosure: None");
    EXPECT_EQ(run.row(11), "[G] Get speaker");
}

} // namespace
} // namespace tuneloft
