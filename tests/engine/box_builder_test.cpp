// The builder's numbers: inner and outer sizes that enclose the volume asked
// for, cut lists whose wood is exactly the walls, and the duct checks with
// their warnings, the air-speed one checked against the circuit itself.
#include "engine/box_builder.hpp"
#include "engine/box_circuit.hpp"
#include "engine/extended_response.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

using std::numbers::pi;
// NaN makes ordered comparisons false, so a test for `x <= 0` alone would let it through; the
// refusal tables below pass it in for that reason.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double litre = 1e-3;

double volume_of(const box_size& b) {
    return b.width_m * b.height_m * b.depth_m;
}

// Each row of a cut list stands for `count` equal pieces, so the volume of one piece is multiplied
// by it. Leaving the count out would halve the paired walls.
double wood_of(const std::vector<panel>& panels) {
    double wood = 0;
    for (const panel& p : panels)
        wood += p.count * p.width_m * p.height_m * p.thickness_m;
    return wood;
}

// 50 l net, 2 l of driver, a 50 cm2 duct 30 cm long (1.5 l), 5% bracing.
enclosure_inputs fifty_litres(box_ratio ratio) {
    // The base case for the plan tests, which alter single fields of it. Bracing is a fraction of
    // the net volume, 5% of 50 l = 2.5 l, so the gross volume is 50 + 2 + 1.5 + 2.5 = 56 l.
    enclosure_inputs in;
    in.net_m3 = 50 * litre;
    in.driver_displacement_m3 = 2 * litre;
    in.duct_area_m2 = 50e-4;
    in.duct_length_m = 0.3;
    in.bracing_fraction = 0.05;
    in.panel_m = 0.018;
    in.ratio = ratio;
    return in;
}

// The default is a cone as wide as the piston and 0.4 of that in height: for d = 0.254 m, pi / 12
// x 0.254^2 x 0.1016 = 1.716 l. The second check holds the result to a plain number, so that a
// slip shared by both formulas would still show.
TEST(BoxBuilder, DefaultDisplacementOfATenInchPiston) {
    double d = 10 * 0.0254;
    double cone = pi / 12 * d * d * (0.4 * d);
    EXPECT_DOUBLE_EQ(default_driver_displacement_m3(d), cone);
    EXPECT_NEAR(default_driver_displacement_m3(d), 1.716 * litre, 0.001 * litre);
}

TEST(BoxBuilder, TheGoldenBoxIsTallestAndShallowest) {
    // Height : width : depth = 1.618 : 1 : 0.618, each side phi times the next.
    EXPECT_EQ(golden_ratio.width, 1);
    EXPECT_NEAR(golden_ratio.height, 1.618, 0.0005);
    EXPECT_NEAR(golden_ratio.depth, 0.618, 0.0005);
    // Compares the two quotients in full precision, which the rounded figures above cannot do: a
    // ratio typed in as 1.618 and 0.618 would pass those and fail here.
    EXPECT_DOUBLE_EQ(golden_ratio.height / golden_ratio.width,
                     golden_ratio.width / golden_ratio.depth);
}

// Checks the size in two ways: the product of the sides must return the gross volume, and each
// side must match a figure worked out by hand. A wrong assignment of ratio parts to sides would
// keep the volume right, so the second check is needed too.
TEST(BoxBuilder, InnerSizeEnclosesTheGrossVolumeAtTheRatio) {
    // 56 l gross. At the golden ratio the parts multiply to phi / phi = 1, so
    // the width is the cube root of the volume, 382.586 mm; at 3:2:1.5 they
    // multiply to 9 and the scale is (56 l / 9)^(1/3) = 183.928 mm.
    struct sized {
        box_ratio ratio;
        double width_mm, height_mm, depth_mm;
    };
    const sized cases[] = {
        {golden_ratio, 382.586, 619.038, 236.451},
        {{3, 2, 1.5}, 551.785, 367.857, 275.892},
    };
    for (const sized& c : cases) {
        SCOPED_TRACE(c.ratio.width);
        enclosure_plan p = plan_enclosure(fifty_litres(c.ratio));
        ASSERT_EQ(p.refusal, enclosure_refusal::none);
        double gross = (50 + 2 + 1.5 + 2.5) * litre;
        EXPECT_NEAR(p.chamber.gross_m3, gross, 1e-15);
        EXPECT_NEAR(volume_of(p.inner), gross, 1e-15);
        EXPECT_NEAR(p.inner.width_m * 1000, c.width_mm, 0.001);
        EXPECT_NEAR(p.inner.height_m * 1000, c.height_mm, 0.001);
        EXPECT_NEAR(p.inner.depth_m * 1000, c.depth_mm, 0.001);
        // Without a divider the one chamber takes the whole inner depth.
        EXPECT_DOUBLE_EQ(p.chamber.depth_m, p.inner.depth_m);
        // A wall of 18 mm stands at both ends of each dimension, hence 36 mm.
        EXPECT_NEAR(p.outer.width_m * 1000, c.width_mm + 36, 0.001);
        EXPECT_NEAR(p.outer.height_m * 1000, c.height_mm + 36, 0.001);
        EXPECT_NEAR(p.outer.depth_m * 1000, c.depth_mm + 36, 0.001);
    }
}

// The joints decide the sizes: front and back cover the full outer face, the sides run the full
// height between them, and top and bottom fit inside all four. With the golden box the sides are
// 272.451 - 36 = 236.451 mm wide. Changing one joint means changing its neighbours, or corners are
// counted twice or left open.
TEST(BoxBuilder, CutListIsTheWallsInMillimetresAndInches) {
    enclosure_plan p = plan_enclosure(fifty_litres(golden_ratio));
    ASSERT_EQ(p.refusal, enclosure_refusal::none);
    ASSERT_EQ(p.panels.size(), 3u);
    const box_size& o = p.outer;
    double t = 0.018;
    struct expected {
        panel_kind kind;
        double width, height;
    };
    const expected rows[] = {
        {panel_kind::front_and_back, o.width_m, o.height_m},
        {panel_kind::sides, o.depth_m - 2 * t, o.height_m},
        {panel_kind::top_and_bottom, o.width_m - 2 * t, o.depth_m - 2 * t},
    };
    // The order of the rows is part of what is checked, since the bandpass test also picks panels
    // by index.
    for (std::size_t i = 0; i < 3; ++i) {
        const panel& q = p.panels[i];
        SCOPED_TRACE(panel_name(q.kind));
        EXPECT_EQ(q.kind, rows[i].kind);
        EXPECT_EQ(q.count, 2);
        EXPECT_NEAR(q.width_m, rows[i].width, 1e-15);
        EXPECT_NEAR(q.height_m, rows[i].height, 1e-15);
        EXPECT_EQ(q.thickness_m, t);
        panel_measures in_mm = in_millimetres(q), in_in = in_inches(q);
        EXPECT_DOUBLE_EQ(in_mm.width, q.width_m * 1000);
        EXPECT_DOUBLE_EQ(in_mm.height, q.height_m * 1000);
        EXPECT_DOUBLE_EQ(in_mm.thickness, 18);
        // Multiplying back by 25.4 ties the inch figures to the unrounded millimetres, so neither
        // conversion may round.
        EXPECT_DOUBLE_EQ(in_in.width * 25.4, in_mm.width);
        EXPECT_DOUBLE_EQ(in_in.height * 25.4, in_mm.height);
        EXPECT_DOUBLE_EQ(in_in.thickness * 25.4, 18);
    }
    // Outer volume less inner volume is the volume of the walls, so this sum fails if panels
    // overlap at an edge or leave a gap, even where each size looks plausible alone.
    EXPECT_NEAR(wood_of(p.panels), volume_of(p.outer) - volume_of(p.inner), 1e-15);
}

// Driver displacement is charged to the rear chamber and the duct to the front one, while bracing
// is taken from each chamber's own net volume: 5% of 30 l and 5% of 20 l. The chambers have one
// width and height, so their volumes differ by depth alone.
TEST(BoxBuilder, BandpassChambersShareTheFaceWithADividerBetween) {
    enclosure_inputs in = fifty_litres(golden_ratio);
    in.net_m3 = 30 * litre; // rear: 30 + 2 of driver + 1.5 of bracing
    in.bandpass = true;
    in.front_net_m3 = 20 * litre; // front: 20 + 1.5 of duct + 1 of bracing
    enclosure_plan p = plan_enclosure(in);
    ASSERT_EQ(p.refusal, enclosure_refusal::none);
    EXPECT_TRUE(p.bandpass);
    // The shared face is 0.382586 x 0.619038 = 0.23684 m2; 33.5 l behind it gives a depth of
    // 141.449 mm and 22.5 l gives 95.003 mm.
    double face = p.inner.width_m * p.inner.height_m;
    EXPECT_NEAR(face * p.chamber.depth_m, 33.5 * litre, 1e-15);
    EXPECT_NEAR(face * p.front_chamber.depth_m, 22.5 * litre, 1e-15);
    // The inner depth of a bandpass box includes the divider, so it is more than the depth of air.
    // Code that takes `inner` for the air volume would be wrong here.
    EXPECT_DOUBLE_EQ(p.inner.depth_m, p.chamber.depth_m + 0.018 + p.front_chamber.depth_m);
    // The air of both chambers, 56 l, is at the ratio: 382.586 x 619.038 x
    // 236.451 mm, shared 33.5 : 22.5; the divider adds to the depth.
    EXPECT_NEAR(p.inner.width_m * 1000, 382.586, 0.001);
    EXPECT_NEAR(p.inner.height_m * 1000, 619.038, 0.001);
    EXPECT_NEAR(p.chamber.depth_m * 1000, 141.449, 0.001);
    EXPECT_NEAR(p.front_chamber.depth_m * 1000, 95.003, 0.001);
    EXPECT_NEAR(p.inner.depth_m * 1000, 236.451 + 18, 0.001);
    EXPECT_DOUBLE_EQ(p.outer.depth_m, p.inner.depth_m + 0.036);
    ASSERT_EQ(p.panels.size(), 4u);
    // The divider comes last, after the three pairs, so their indices are the same as in a box
    // without one.
    const panel& divider = p.panels[3];
    EXPECT_EQ(divider.kind, panel_kind::divider);
    EXPECT_EQ(divider.count, 1);
    EXPECT_DOUBLE_EQ(divider.width_m, p.inner.width_m);
    EXPECT_DOUBLE_EQ(divider.height_m, p.inner.height_m);
    // The sides run past the divider in one piece: their width is both chambers plus its
    // thickness.
    EXPECT_NEAR(p.panels[1].width_m, p.outer.depth_m - 0.036, 1e-15);
    // The air is subtracted here rather than the volume of `inner`, because `inner` contains the
    // divider and the divider's wood is in the cut list.
    EXPECT_NEAR(wood_of(p.panels), volume_of(p.outer) - (33.5 + 22.5) * litre, 1e-15);
}

// Each case starts from a box that can be built and spoils what its name says, so the refusal can
// be traced to that change. The lambdas capture nothing, which is what lets them convert to plain
// function pointers.
TEST(BoxBuilder, ImpossibleBoxesAreRefused) {
    struct refusal_case {
        const char* name;
        void (*change)(enclosure_inputs&);
        enclosure_refusal refusal;
    };
    using r = enclosure_refusal;
    const refusal_case cases[] = {
        {"zero volume", [](enclosure_inputs& in) { in.net_m3 = 0; }, r::net_volume_not_positive},
        {"negative volume", [](enclosure_inputs& in) { in.net_m3 = -1; },
         r::net_volume_not_positive},
        {"NaN volume", [](enclosure_inputs& in) { in.net_m3 = nan; }, r::net_volume_not_positive},
        {"infinite volume", [](enclosure_inputs& in) { in.net_m3 = inf; },
         r::net_volume_not_positive},
        {"no front chamber",
         [](enclosure_inputs& in) {
             // The front volume matters once the box is a bandpass, so both fields are set
             // together.
             in.bandpass = true;
             in.front_net_m3 = 0;
         },
         r::front_volume_not_positive},
        {"negative displacement", [](enclosure_inputs& in) { in.driver_displacement_m3 = -1e-3; },
         r::displacement_negative},
        {"displacement above the air",
         [](enclosure_inputs& in) { in.driver_displacement_m3 = 51 * litre; },
         r::displacement_above_net_volume},
        {"negative duct", [](enclosure_inputs& in) { in.duct_length_m = -0.1; }, r::duct_negative},
        {"negative bracing", [](enclosure_inputs& in) { in.bracing_fraction = -0.01; },
         r::bracing_out_of_range},
        {"all bracing", [](enclosure_inputs& in) { in.bracing_fraction = 1; },
         r::bracing_out_of_range},
        {"no panel", [](enclosure_inputs& in) { in.panel_m = 0; }, r::panel_not_positive},
        {"panel as thick as the box is wide", [](enclosure_inputs& in) { in.panel_m = 0.5; },
         r::panel_too_thick},
        {"ratio with a zero part",
         [](enclosure_inputs& in) {
             in.ratio = {1, 0, 2};
         },
         r::ratio_part_not_positive},
        {"ratio with a NaN part",
         [](enclosure_inputs& in) {
             in.ratio = {1, 1, nan};
         },
         r::ratio_part_not_positive},
        {"a flat ratio",
         [](enclosure_inputs& in) {
             // All parts are positive, so the ratio itself is accepted. The scale becomes (0.056 /
             // 1e-200)^(1/3), about 1.8e66 m, and the height about 1.8e-134 m, which is far less
             // than a panel.
             in.ratio = {1, 1e-200, 1};
         },
         r::panel_too_thick},
        {"gross volume beyond doubles",
         [](enclosure_inputs& in) {
             // The net volume is still a finite double, but 5% bracing brings it to 1.8375e308,
             // above the largest double of about 1.798e308. The check therefore has to look at the
             // sum and not just at the inputs.
             in.net_m3 = 1.75e308;
             in.driver_displacement_m3 = 0;
         },
         r::too_large},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        enclosure_inputs in = fifty_litres(golden_ratio);
        c.change(in);
        enclosure_plan p = plan_enclosure(in);
        EXPECT_EQ(p.refusal, c.refusal);
        // A refused plan carries no panels and a zero outer size, so a caller that overlooks the
        // refusal gets an empty box rather than half a result.
        EXPECT_TRUE(p.panels.empty());
        EXPECT_EQ(p.outer.width_m, 0);
        EXPECT_NE(std::string(enclosure_refusal_text(p.refusal)), "");
    }
}

TEST(BoxBuilder, ACutOutIsNineTenthsOfTheNominalSize) {
    // A 10-inch driver's piston is 8.2 inches across; its cut-out about 9.
    EXPECT_NEAR(driver_frame_diameter_m(8.2 * 0.0254), 10 * 0.0254, 1e-12);
    EXPECT_NEAR(driver_cutout_diameter_m(8.2 * 0.0254), 9 * 0.0254, 1e-12);
    EXPECT_EQ(baffle_cutouts(box_type::single), 1);
    // An isobaric box needs one hole in the baffle, unlike the other two paired types below.
    EXPECT_EQ(baffle_cutouts(box_type::isobaric), 1);
    EXPECT_EQ(baffle_cutouts(box_type::push_pull), 2);
    EXPECT_EQ(baffle_cutouts(box_type::side_by_side), 2);
}

// A box whose front (or divider) is `width` x `height` mm inside.
enclosure_plan face_of(double width_mm, double height_mm, bool bandpass = false) {
    // Fills in just what the cut-out check is tested on: the inner face, and whether that face is
    // called a front or a divider. The panels and outer size stay unset, so this plan is of no use
    // for cut list tests.
    enclosure_plan p;
    p.bandpass = bandpass;
    p.inner = {width_mm / 1000, height_mm / 1000, 0.2};
    return p;
}

// The row is one frame plus one cut-out, 247.80 + 223.02 = 470.83 mm: the centres lie a frame
// apart and half a cut-out extends beyond each centre. A pair may run along either side of the
// face, but the other side must still take one cut-out.
TEST(BoxBuilder, TheCutOutsMustFitTheFrontInside) {
    // An 8-inch piston: a cut-out of 0.9 x 8 / 0.82 = 8.780 in (223.02 mm);
    // two in a row, their frames (247.80 mm) side by side, take 470.83 mm.
    constexpr double piston = 8 * 0.0254;
    struct fit_case {
        const char* name;
        int count;
        double width_mm, height_mm;
        bool fits;
    };
    const fit_case cases[] = {
        {"one in a tall front", 1, 250, 400, true},
        {"one in a narrow front", 1, 220, 400, false},
        {"one in a low front", 1, 400, 220, false},
        {"one that reads as wide as the front", 1, 222.6, 400, true},
        {"one a millimetre wider than the front", 1, 222.4, 400, false},
        {"two upright", 2, 250, 480, true},
        {"two across", 2, 480, 250, true},
        {"two a row too long", 2, 250, 470, false},
        {"two where one cut-out is too wide", 2, 220, 600, false},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        cutout_checks checks = check_cutouts(face_of(c.width_mm, c.height_mm), {piston, c.count});
        ASSERT_EQ(checks.refusal, cutout_check_refusal::none);
        EXPECT_EQ(checks.count, c.count);
        EXPECT_NEAR(checks.diameter_m * 1000, 223.024, 0.001);
        EXPECT_NEAR(checks.row_m * 1000, c.count == 1 ? 223.024 : 470.829, 0.001);
        EXPECT_EQ(checks.fits, c.fits);
        // A misfit yields a single warning, even where the face is short in more than one
        // direction.
        EXPECT_EQ(checks.warnings.size(), c.fits ? 0u : 1u);
    }
}

// The advice names the sides that are short. At 220 x 400 that is the width, at 400 x 220 the
// height, and at 470 x 220 both, since the row needs 471 along the width and a cut-out needs 223
// across it. A larger face at the same volume means less depth, hence "shallower".
TEST(BoxBuilder, ACutOutThatDoesNotFitSaysWhichWayToGrow) {
    constexpr double piston = 8 * 0.0254;
    struct warning_case {
        enclosure_plan plan;
        int count;
        const char* warning;
    };
    const warning_case cases[] = {
        {face_of(220, 400), 1,
         "The driver's cut-out of about 223 mm (8.8 in) does not fit: the front is 220 x 400 mm "
         "(8.7 x 15.7 in) inside; make the box wider and shallower."},
        {face_of(400, 220, true), 1,
         "The driver's cut-out of about 223 mm (8.8 in) does not fit: the divider is 400 x 220 mm "
         "(15.7 x 8.7 in) inside; make the box taller and shallower."},
        {face_of(250, 470), 2,
         "The two drivers' cut-outs of about 223 mm (8.8 in), with their frames side by side, "
         "take 471 mm (18.5 in) in a row: the front is 250 x 470 mm (9.8 x 18.5 in) inside; make "
         "the box taller and shallower."},
        {face_of(470, 220), 2,
         "The two drivers' cut-outs of about 223 mm (8.8 in), with their frames side by side, "
         "take 471 mm (18.5 in) in a row: the front is 470 x 220 mm (18.5 x 8.7 in) inside; make "
         "the box wider, taller and shallower."},
    };
    // The whole text is compared, so a change of wording or rounding shows up here. In the last
    // two cases 470 and 471 mm both read as 18.5 in, and the shortfall can be seen in the
    // millimetres alone.
    for (const warning_case& c : cases) {
        cutout_checks checks = check_cutouts(c.plan, {piston, c.count});
        ASSERT_EQ(checks.warnings.size(), 1u);
        EXPECT_EQ(checks.warnings[0], c.warning);
    }
}

TEST(BoxBuilder, ImpossibleCutOutsAreRefused) {
    struct refusal_case {
        const char* name;
        enclosure_plan plan;
        cutout_check_inputs in;
        cutout_check_refusal refusal;
    };
    using r = cutout_check_refusal;
    enclosure_plan refused_box = face_of(300, 500);
    // The face of 300 x 500 mm would hold the cut-out, so the refusal can come from nothing but
    // the plan's own state.
    refused_box.refusal = enclosure_refusal::panel_too_thick;
    const refusal_case cases[] = {
        {"no piston", face_of(300, 500), {0, 1}, r::diameter_not_positive},
        {"NaN piston", face_of(300, 500), {nan, 1}, r::diameter_not_positive},
        {"infinite piston", face_of(300, 500), {inf, 1}, r::diameter_not_positive},
        {"no cut-outs", face_of(300, 500), {0.2, 0}, r::count_out_of_range},
        {"three cut-outs", face_of(300, 500), {0.2, 3}, r::count_out_of_range},
        {"a refused box", refused_box, {0.2, 1}, r::no_plan},
        {"a piston beyond doubles", face_of(300, 500), {1.7e308, 2}, r::too_large},
    };
    // The last case has a finite piston, but 1.7e308 / 0.82 is beyond the range of a double, so
    // the derived sizes must be checked as well as the inputs.
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        cutout_checks checks = check_cutouts(c.plan, c.in);
        EXPECT_EQ(checks.refusal, c.refusal);
        EXPECT_TRUE(checks.warnings.empty());
        EXPECT_NE(std::string(cutout_check_refusal_text(checks.refusal)), "");
    }
}

// Describes one round duct. For several, the callers raise `count` and multiply `area_m2`, because
// the area is the total of all ducts while the diameter stays that of a single one.
duct_check_inputs round_duct(double diameter_m, double length_m, double depth_m) {
    duct_check_inputs in;
    in.area_m2 = pi / 4 * diameter_m * diameter_m;
    in.diameter_m = diameter_m;
    in.length_m = length_m;
    in.inner_depth_m = depth_m;
    return in;
}

TEST(BoxBuilder, DuctMustFitWithADiameterBehindIt) {
    // 0.25 + 0.125 = 0.375 holds exactly in binary, so this tests equality without rounding error:
    // a depth equal to the need is enough.
    duct_checks exact = check_duct(round_duct(0.125, 0.25, 0.375));
    EXPECT_TRUE(exact.fits);
    EXPECT_TRUE(exact.warnings.empty());

    duct_checks deep = check_duct(round_duct(0.1, 0.35, 0.38));
    EXPECT_FALSE(deep.fits);
    // The length of 0.35 m plus one diameter of 0.1 m left free behind the duct.
    EXPECT_DOUBLE_EQ(deep.depth_needed_m, 0.45);
    ASSERT_EQ(deep.warnings.size(), 1u);
    EXPECT_EQ(deep.warnings[0], "The duct needs a depth of 450 mm (17.7 in); the box is 380 mm "
                                "(15.0 in) deep inside: bend it or make the box deeper.");

    // Two ducts need the same 450 mm as one, since the clearance follows the diameter of a single
    // duct. The count and the chamber change the wording: plural forms, and the front chamber in
    // place of the box.
    duct_check_inputs front = round_duct(0.1, 0.35, 0.38);
    front.count = 2;
    front.area_m2 *= 2;
    front.front_chamber = true;
    ASSERT_EQ(check_duct(front).warnings.size(), 1u);
    EXPECT_EQ(check_duct(front).warnings[0],
              "The ducts need a depth of 450 mm (17.7 in); the front chamber is 380 mm (15.0 in) "
              "deep inside: bend them or make the front chamber deeper.");
}

TEST(BoxBuilder, ADuctIsJudgedOnTheMillimetresShown) {
    // The depth reads as the size lines show it (833.6 mm is 834, not 833),
    // and a duct that reads as deep as the box fits it.
    EXPECT_EQ(shown_millimetres(0.8336), 834);
    EXPECT_EQ(shown_millimetres(0.8334), 833);
    EXPECT_DOUBLE_EQ(shown_inches(0.8336), 32.8);                    // 32.819 in
    EXPECT_DOUBLE_EQ(shown_inches(0.5870), 23.1);                    // 23.110 in
    // The duct is 0.2 mm too long by the exact figures, yet both depths read as 834 mm. Judging by
    // the exact values would produce a warning that a 834 mm box is too shallow for 834 mm.
    duct_checks level = check_duct(round_duct(0.1, 0.7338, 0.8336)); // needs 833.8 mm
    EXPECT_TRUE(level.fits);
    EXPECT_TRUE(level.warnings.empty());
    // Here the need reads as 834 mm and the box as 833, so the warning shows a visible difference,
    // though both come to 32.8 in.
    duct_checks short_by_one = check_duct(round_duct(0.1, 0.7337, 0.8334)); // 833.7 in 833.4
    EXPECT_FALSE(short_by_one.fits);
    ASSERT_EQ(short_by_one.warnings.size(), 1u);
    EXPECT_EQ(short_by_one.warnings[0], "The duct needs a depth of 834 mm (32.8 in); the box is "
                                        "833 mm (32.8 in) deep inside: bend it or make the box "
                                        "deeper.");
}

// The duct is treated as half a wavelength long at resonance, with both corrections scaled by its
// radius of 0.05 m: 345 / 0.746 is about 462.5 Hz.
TEST(BoxBuilder, PipeResonanceWithBothEndCorrections) {
    // 30 cm of 10 cm duct: L' = 0.3 + (0.61 + 0.85) 0.05 = 0.373 m.
    double expected = 345 / (2 * 0.373);
    EXPECT_NEAR(check_duct(round_duct(0.1, 0.3, 1)).pipe_resonance_hz, expected, 1e-9);
    // Doubling the ducts and their total area must not move the resonance. A radius derived from
    // the total area would be about 0.071 m instead of 0.05 and would lower the result.
    duct_check_inputs two = round_duct(0.1, 0.3, 1);
    two.count = 2;
    two.area_m2 *= 2;
    EXPECT_NEAR(check_duct(two).pipe_resonance_hz, expected, 1e-9);
}

TEST(BoxBuilder, FastAirNamesTheAreaThatKeepsItWithinTheLimit) {
    duct_check_inputs in = round_duct(0.0714, 0.2, 1);
    // Replaces the area from the diameter with a round 40 cm2, so the expected figure is easy to
    // follow. The inner depth of 1 m leaves ample room, which keeps the depth warning out of the
    // list.
    in.area_m2 = 40e-4;
    in.peak_velocity_m_s = 23.4;
    in.peak_frequency_hz = 31;
    duct_checks c = check_duct(in);
    EXPECT_TRUE(c.too_fast);
    // For the same flow of air the speed falls as the area grows, so the area is scaled by speed
    // over limit: 40 x 23.4 / 17 = 55.06 cm2.
    EXPECT_DOUBLE_EQ(c.area_needed_m2, 40e-4 * 23.4 / 17);
    ASSERT_EQ(c.warnings.size(), 1u);
    // The area is shown so that neither figure falls below the need: 55.06 cm2 is 8.534 square
    // inches and appears as 8.54. Rounding to the nearest would name 8.53, which is slightly too
    // small.
    EXPECT_EQ(c.warnings[0], "The air in the duct reaches 23.4 m/s at 31 Hz, more than 17 m/s: a "
                             "duct area of at least 55.1 cm2 (8.54 square inches) keeps it "
                             "within 17 m/s.");
    // The total area is left as it was, so the need stays the same and the text asks for it from
    // the ducts together.
    in.count = 3;
    ASSERT_EQ(check_duct(in).warnings.size(), 1u);
    EXPECT_EQ(check_duct(in).warnings[0],
              "The air in the ducts reaches 23.4 m/s at 31 Hz, more than 17 m/s: the ducts need "
              "at least 55.1 cm2 (8.54 square inches) together to keep it within 17 m/s.");
    // The limit is inclusive: exactly 17 m/s passes without a warning.
    in.peak_velocity_m_s = 17;
    EXPECT_FALSE(check_duct(in).too_fast);
    EXPECT_TRUE(check_duct(in).warnings.empty());
}

// A 10-inch driver of Qts 0.3 in 0.95 cubic feet tuned to 37 Hz, at 100 W,
// through a 2-inch duct: far too fast.
box_circuit small_duct_circuit(circuit_box kind) {
    // The ported circuit comes straight from the example box. The bandpass one reuses it with a
    // front chamber as large as the existing one, so both kinds are driven through the same small
    // duct.
    box t = testing::ten_inch_ported_example();
    t.duct = boolean::true_;
    t.duct_area = pi;
    box_circuit c = circuit_of(t);
    if (kind == circuit_box::bandpass4) {
        c.kind = kind;
        c.front_m3 = c.box_m3;
    }
    return c;
}

// Closes the loop between the duct check and the circuit: the peak speed goes into the check, the
// area it names goes back into the circuit, and the new peak must be the limit itself.
TEST(BoxBuilder, TheAreaNamedGivesTheLimitThroughTheCircuit) {
    std::vector<double> grid = frequency_grid(10, 200, 24);
    for (circuit_box kind : {circuit_box::ported, circuit_box::bandpass4}) {
        SCOPED_TRACE(static_cast<int>(kind));
        box_circuit c = small_duct_circuit(kind);
        port_velocity_peak peak = peak_port_velocity(c, grid);
        ASSERT_TRUE(peak.found);
        // Guards the test against passing without effect: a peak within the limit would leave no
        // area to try out.
        ASSERT_GT(peak.velocity_m_s, 17);
        duct_check_inputs in = round_duct(2 * 0.0254, 0.1, 1);
        in.area_m2 = c.port_area_m2;
        in.peak_velocity_m_s = peak.velocity_m_s;
        in.peak_frequency_hz = peak.frequency_hz;
        duct_checks checks = check_duct(in);
        ASSERT_TRUE(checks.too_fast);
        // The port area alone changes. The peak must stay at the same frequency, because scaling
        // by area holds only while the flow through the port is unaffected by it.
        c.port_area_m2 = checks.area_needed_m2;
        port_velocity_peak again = peak_port_velocity(c, grid);
        EXPECT_NEAR(again.velocity_m_s, 17, 1e-9);
        EXPECT_EQ(again.frequency_hz, peak.frequency_hz);
    }
    // A closed box has no port, so the search must report that it found no peak even though the
    // circuit still carries a port area.
    box_circuit closed = small_duct_circuit(circuit_box::ported);
    closed.kind = circuit_box::closed;
    EXPECT_FALSE(peak_port_velocity(closed, grid).found);
}

// The duct check follows the same pattern as the plan: one valid duct, spoiled case by case, with
// a separate refusal for each kind of input.
TEST(BoxBuilder, ImpossibleDuctsAreRefused) {
    struct refusal_case {
        const char* name;
        void (*change)(duct_check_inputs&);
        duct_check_refusal refusal;
    };
    using r = duct_check_refusal;
    const refusal_case cases[] = {
        {"no ducts", [](duct_check_inputs& in) { in.count = 0; }, r::count_not_positive},
        {"zero area", [](duct_check_inputs& in) { in.area_m2 = 0; }, r::area_not_positive},
        {"NaN diameter", [](duct_check_inputs& in) { in.diameter_m = nan; },
         r::diameter_not_positive},
        {"negative length", [](duct_check_inputs& in) { in.length_m = -0.01; }, r::length_negative},
        {"zero depth", [](duct_check_inputs& in) { in.inner_depth_m = 0; }, r::depth_not_positive},
        {"NaN speed", [](duct_check_inputs& in) { in.peak_velocity_m_s = nan; },
         r::velocity_negative},
        {"speed nowhere",
         [](duct_check_inputs& in) {
             // A speed needs the frequency at which it occurs, since the warning names both. The
             // unchanged duct sets neither and is accepted in the tests above.
             in.peak_velocity_m_s = 20;
             in.peak_frequency_hz = 0;
         },
         r::frequency_not_positive},
        {"zero limit", [](duct_check_inputs& in) { in.velocity_limit_m_s = 0; },
         r::limit_not_positive},
        {"length beyond doubles",
         [](duct_check_inputs& in) {
             // Each value is finite alone, but the depth needed is their sum, 3.4e308, which
             // overflows.
             in.length_m = 1.7e308;
             in.diameter_m = 1.7e308;
         },
         r::too_large},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        duct_check_inputs in = round_duct(0.1, 0.3, 0.5);
        c.change(in);
        duct_checks checks = check_duct(in);
        EXPECT_EQ(checks.refusal, c.refusal);
        EXPECT_TRUE(checks.warnings.empty());
        // A refusal leaves the resonance at zero and the warnings empty, so no partly computed
        // figure reaches the caller.
        EXPECT_EQ(checks.pipe_resonance_hz, 0);
        EXPECT_NE(std::string(duct_check_refusal_text(checks.refusal)), "");
    }
}

} // namespace
} // namespace tuneloft
