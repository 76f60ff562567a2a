// The enclosure configuration dialog: its three menus, their defaults, and
// the alignment it leaves in the design.
#include "alignment/box_configuration.hpp"
#include "support/key_notation.hpp"
#include "support/sample_designs.hpp"
#include "support/scripted_run.hpp"

#include <gtest/gtest.h>

namespace tuneloft {
namespace {

using testing::keys;
using testing::scripted_run;

// Everything but the driver is value-initialised, so a test sees only what the dialog writes. The
// default vas of 2 halves and doubles to exactly 1 and 4, which lets the tests compare with plain
// equality.
box fresh(double qts, double vas = 2) {
    box t{};
    t.s = testing::make_driver("Cfg", "C1", qts, 30, vas);
    return t;
}

// Works on a copy of the design and returns it, so the caller's own is untouched. The run stays
// with the caller, who can then read the screen rows or the count of unread keys.
box configure(box t, const std::string& typed, scripted_run& run) {
    run.backend().add_keys(keys(typed));
    run.run([&] { box_configuration(t); });
    return t;
}

TEST(BoxConfiguration, ArrangementMenuText) {
    // With no keys typed the dialog gets no further than its first menu, whose rows are then still
    // on the screen.
    scripted_run run("");
    configure(fresh(0.4), "", run);
    EXPECT_EQ(run.row(1), "[O] One driver in box");
    EXPECT_EQ(run.row(2), "[T] Two drivers in box");
    EXPECT_EQ(run.row(3), "[I] Isobaric, Two drivers in box wired out of phase");
    EXPECT_EQ(run.row(4), "[P] Push/pull, Two drivers in box wired out of phase");
    EXPECT_EQ(run.row(5), "[H] Help");
    EXPECT_EQ(run.row(6), "");
    EXPECT_EQ(run.row(7), "Please enter the setup you would like to try (Default is single).");
}

TEST(BoxConfiguration, WiringAndBoxTypeMenuTexts) {
    scripted_run run("");
    // T answers only the arrangement menu, so the wiring menu is the one left showing.
    configure(fresh(0.4), "T", run);
    EXPECT_EQ(run.row(1), "[P] Parallel");
    EXPECT_EQ(run.row(2), "[S] Series");
    EXPECT_EQ(run.row(3), "[H] Help");
    EXPECT_EQ(run.row(5), "How are you wiring the speakers?");
    scripted_run closed("");
    // A single driver skips the wiring menu, so o alone reaches the box menu. The Q values 0.39
    // here and 0.38 below lie on either side of the limit, and both the advice and the default
    // change with them.
    configure(fresh(0.39), "o", closed);
    EXPECT_EQ(closed.row(1),
              "I recommend trying a closed box (2nd order) first for a total Q over 0.38.");
    EXPECT_EQ(closed.row(3),
              "Do you want to build a closed box or a ported box [C,P] (Default is Closed)?");
    scripted_run ported("");
    configure(fresh(0.38), "o", ported);
    EXPECT_EQ(ported.row(1),
              "I recommend trying a ported box (4th order) first for a total Q not over 0.38.");
    EXPECT_EQ(ported.row(3),
              "Do you want to build a closed box or a ported box [C,P] (Default is Ported)?");
}

TEST(BoxConfiguration, ArrangementsSetTheEffectiveCompliance) {
    struct arrangement_case {
        const char* typed;
        box_type type;
        double vas;
    };
    // x and the Up key are not on the menu and fall back to a single driver. Isobaric gives 2 / 2
    // = 1, while push/pull and side by side give 2 * 2 = 4.
    const arrangement_case cases[] = {
        {"O", box_type::single, 2},       {"x", box_type::single, 2},
        {"<Up>", box_type::single, 2},    {"i", box_type::isobaric, 1},
        {"I", box_type::isobaric, 1},     {"p", box_type::push_pull, 4},
        {"T", box_type::side_by_side, 4}, {"t", box_type::side_by_side, 4},
    };
    for (const arrangement_case& c : cases) {
        scripted_run run("");
        // Two drivers bring up the wiring menu, which needs a key of its own. Without the added p,
        // the c would be taken there as an unknown key and the box menu would get no answer.
        bool two = c.type != box_type::single;
        box t = configure(fresh(0.4), std::string(c.typed) + (two ? "p" : "") + "c", run);
        EXPECT_EQ(t.design_type, c.type) << c.typed;
        EXPECT_EQ(t.vas, c.vas) << c.typed;
        EXPECT_EQ(t.s.vas, 2) << c.typed; // the driver keeps its published value
        EXPECT_EQ(t.enclosure, enclosure_type::closed) << c.typed;
    }
}

TEST(BoxConfiguration, IsobaricHalvesTheBoxAndTwoDriversDoubleIt) {
    scripted_run one("");
    box single = configure(fresh(0.4), "oc", one);
    scripted_run iso("");
    box isobaric = configure(fresh(0.4), "ipc", iso);
    scripted_run side("");
    box double_box = configure(fresh(0.4), "tpc", side);
    // All three boxes are closed and use the same driver Q, so the volume scales with the
    // effective vas: 1 for isobaric, 2 for single and 4 for two drivers.
    EXPECT_DOUBLE_EQ(isobaric.vb, single.vb / 2);
    EXPECT_DOUBLE_EQ(double_box.vb, single.vb * 2);
}

TEST(BoxConfiguration, WiringIsAskedForTwoDriversOnly) {
    struct wiring_case {
        const char* typed;
        wiring_type wiring;
    };
    // Either case of S is accepted, and x, which is no wiring key, falls back to parallel.
    const wiring_case cases[] = {
        {"tsc", wiring_type::series},
        {"tSc", wiring_type::series},
        {"tpc", wiring_type::parallel},
        {"txc", wiring_type::parallel},
    };
    for (const wiring_case& c : cases) {
        scripted_run run("");
        box t = configure(fresh(0.4), c.typed, run);
        EXPECT_EQ(t.wiring, c.wiring) << c.typed;
    }
    // One driver: the wiring keeps what the slot held.
    box t = fresh(0.4);
    // Series differs from the menu's parallel fallback, so writing that default for a single
    // driver would fail the check below.
    t.wiring = wiring_type::series;
    scripted_run run("");
    t = configure(t, "oc", run);
    EXPECT_EQ(t.wiring, wiring_type::series);
    // Both keys were read: o by the arrangement menu and c by the box menu.
    EXPECT_EQ(run.backend().keys_left(), 0u);
}

TEST(BoxConfiguration, TheDefaultBoxFollowsTheDriversQ) {
    struct default_case {
        double qts;
        const char* typed;
        enclosure_type enclosure;
    };
    // The limit itself belongs to the ported side: 0.38 defaults to ported and 0.39 to closed.
    // Enter, x and Down all take the default, while C and P override it whatever the Q.
    const default_case cases[] = {
        {0.39, "o<Enter>", enclosure_type::closed}, {0.38, "o<Enter>", enclosure_type::ported},
        {0.3, "ox", enclosure_type::ported},        {0.3, "oC", enclosure_type::closed},
        {0.5, "oP", enclosure_type::ported},        {0.5, "o<Down>", enclosure_type::closed},
    };
    for (const default_case& c : cases) {
        scripted_run run("");
        box t = configure(fresh(c.qts), c.typed, run);
        EXPECT_EQ(t.enclosure, c.enclosure) << c.qts << " " << c.typed;
        // The loss Q follows the box chosen, not the driver's Q: 0.5 with P gets 7, and 0.3 with C
        // gets 10000.
        EXPECT_EQ(t.qloss, c.enclosure == enclosure_type::ported ? 7 : 10000);
        EXPECT_EQ(t.change, boolean::false_);
    }
}

TEST(BoxConfiguration, ReconfiguringDiscardsEditsAndTheDuct) {
    // Each field starts with a value the alignment must replace, except amp_rms, which has to
    // survive.
    box t = fresh(0.3);
    t.change = boolean::true_;
    t.duct = boolean::true_;
    t.qloss = 15;
    t.amp_rms = 55;
    scripted_run run("");
    t = configure(t, "op", run);
    EXPECT_EQ(t.change, boolean::false_);
    EXPECT_EQ(t.duct, boolean::false_);
    EXPECT_EQ(t.qloss, 7);
    EXPECT_EQ(t.amp_rms, 55); // the amplifier power is not the alignment's
    // The volume agrees with 15 * 0.3^2.87 * 2 = 0.9472383, and the tolerance is half a unit in
    // its last digit.
    EXPECT_NEAR(t.vb, 0.9472383, 5e-8);
}

TEST(BoxConfiguration, HelpKeysNeverLeaveAMenu) {
    scripted_run run("");
    // Each help sequence ends on Esc after its first picture.
    box t = configure(fresh(0.4), "H<Esc>h<Esc>tH<Esc>h<Esc>sc", run);
    EXPECT_EQ(t.design_type, box_type::side_by_side);
    EXPECT_EQ(t.wiring, wiring_type::series);
    EXPECT_EQ(t.enclosure, enclosure_type::closed);
}

} // namespace
} // namespace tuneloft
