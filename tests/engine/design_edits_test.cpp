// The editors' formulas as functions of their inputs: the worked examples of
// the box volume, system Q, Q loss, port, duct and amplifier editors, their
// refusals, the load classes and the deletion of a design.
#include "engine/alignments.hpp"
#include "engine/design_edits.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <numbers>

namespace tuneloft {
namespace {

using testing::make_design;
using testing::make_driver;

// The examples' driver: Vas 2 cubic feet, fs 30 Hz, in a closed or ported box.
box example(enclosure_type enclosure, double qts = 0.4) {
    // After the two names come Qts, fs and Vas. Several tests below count on the Vas of 2: a box
    // of volume 2 then has a Vas/Vb of exactly 1.
    return make_design(make_driver("Acme", "W10", qts, 30, 2), box_type::single, enclosure);
}

// Compares raw bytes rather than members, so a changed sign of a zero, or a changed byte after the
// end of a name, counts as a difference too.
bool same_record(const box& a, const box& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(DesignEdits, ANewVolumeRetunesAPortedBoxAndGivesAClosedOneItsQ) {
    // The fields fb, fc and qtc are expectations for one enclosure only: fb is read for ported
    // boxes, fc and qtc for closed ones. A 0 in the others is filler and is not checked.
    struct volume_case {
        enclosure_type enclosure;
        double volume;
        bool in_liters;
        double vb, fb, fc, qtc;
    };
    // A closed box raises both fs and Qts by sqrt(Vas/Vb + 1). Volume 1 gives sqrt(3), so fc = 30
    // * 1.73205 = 51.9615 and Qtc = 0.4 * 1.73205 = 0.69282; volume 2 gives sqrt(2). The liters
    // case holds resize_box_in_liters to 28.32 liters per cubic foot, as 56.64 / 28.32 = 2. A
    // ported box twice the size of Vas is tuned lower, to about 0.801 of fs.
    const volume_case cases[] = {
        {enclosure_type::closed, 1, false, 1, 0, 51.9615, 0.69282},
        {enclosure_type::closed, 56.64, true, 2, 0, 42.4264, 0.565685},
        {enclosure_type::ported, 2, false, 2, 30, 0, 0},
        {enclosure_type::ported, 4, false, 4, 24.03, 0, 0},
    };
    for (const volume_case& c : cases) {
        box t = example(c.enclosure);
        edit_refusal refusal =
            c.in_liters ? resize_box_in_liters(t, c.volume) : resize_box(t, c.volume);
        ASSERT_EQ(refusal, edit_refusal::none) << c.volume;
        EXPECT_NEAR(t.vb, c.vb, 1e-9) << c.volume;
        EXPECT_EQ(t.change, boolean::true_);
        if (c.enclosure == enclosure_type::ported) {
            // The tolerances here and below are half a unit of the last digit written in the
            // table, since the expected values are rounded. The volume itself is checked far more
            // tightly.
            EXPECT_NEAR(t.fb, c.fb, 5e-3) << c.volume;
        } else {
            EXPECT_NEAR(t.fc, c.fc, 5e-5) << c.volume;
            EXPECT_NEAR(t.qtc, c.qtc, 5e-6) << c.volume;
        }
    }
    // A ported box at Vas/Vb = 1 is tuned to fs exactly: the system's
    // logarithm of 1 is 0.
    box t = example(enclosure_type::ported);
    ASSERT_EQ(resize_box(t, 2), edit_refusal::none);
    // Compared without a tolerance on purpose: any rounding in the tuning formula at a ratio of 1
    // would show here.
    EXPECT_EQ(t.fb, 30);
}

TEST(DesignEdits, EachEditRefusesWhatItMustAndChangesNothingThen) {
    struct refusal_case {
        const char* what;
        // Held by value, so that each case has an untouched original to compare with after the
        // edit has worked on a copy.
        box design;
        // One signature for all the edits lets a single table drive them; an edit added with other
        // parameters would need a wrapper to take part.
        edit_refusal (*edit)(box&, double);
        double value;
        edit_refusal refusal;
    };
    box closed = example(enclosure_type::closed);
    box ported = example(enclosure_type::ported);
    box ducted = ported;
    // Gives this design a duct, so that retuning it also has to work out a new duct length. The
    // tiny tuning of 1e-200 is therefore refused for a different reason with a duct than without
    // one.
    ASSERT_EQ(size_duct(ducted, 3), edit_refusal::none);
    // The values aim at different stages of an edit. Zero and 1e8 fail on the input alone, while
    // 1e-320 is positive and passes that check, but 2 / 1e-320 overflows a double. A Q of
    // 0.40000000000001 is above Qts, yet the box would be 2 / (ratio squared - 1), around 4e13.
    // Where two refusals could apply, the table also fixes which one is reported.
    const refusal_case cases[] = {
        {"zero volume", closed, resize_box, 0, edit_refusal::not_positive},
        {"negative volume", closed, resize_box, -1, edit_refusal::not_positive},
        {"zero liters", closed, resize_box_in_liters, 0, edit_refusal::not_positive},
        {"huge volume", closed, resize_box, 1e8, edit_refusal::too_large},
        {"huge liters", closed, resize_box_in_liters, 1e8, edit_refusal::too_large},
        {"tiny volume", closed, resize_box, 1e-320, edit_refusal::results_too_large},
        {"Q equal to Qts", closed, set_system_q, 0.4, edit_refusal::not_above_driver_q},
        {"Q below Qts", closed, set_system_q, 0.3, edit_refusal::not_above_driver_q},
        {"huge Q", closed, set_system_q, 1e200, edit_refusal::too_large},
        {"Q next to Qts", closed, set_system_q, 0.40000000000001, edit_refusal::results_too_large},
        {"Q loss below 3", ported, set_qloss, 2.99, edit_refusal::below_three},
        {"huge Q loss", ported, set_qloss, 1e200, edit_refusal::too_large},
        {"zero tuning", ported, retune, 0, edit_refusal::not_positive},
        {"huge tuning", ported, retune, 1e200, edit_refusal::too_large},
        {"tiny tuning, duct", ducted, retune, 1e-200, edit_refusal::results_too_large},
        {"tiny tuning", ported, retune, 1e-200, edit_refusal::response_lost},
        {"amplifier below a watt", closed, set_amplifier_power, 0.5, edit_refusal::below_one_watt},
        {"amplifier above 32767", closed, set_amplifier_power, 32768,
         edit_refusal::above_largest_share},
    };
    for (const refusal_case& c : cases) {
        box t = c.design;
        EXPECT_EQ(c.edit(t, c.value), c.refusal) << c.what;
        // The refusal code alone would not show a half-made edit, such as a new volume stored
        // before the response turned out impossible. The whole record has to match.
        EXPECT_TRUE(same_record(t, c.design)) << c.what;
    }
}

TEST(DesignEdits, SystemQGivesTheBoxOfThatQ) {
    box t = example(enclosure_type::closed);
    ASSERT_EQ(set_system_q(t, 0.9), edit_refusal::none);
    // This is the closed box relation solved for the volume, Vb = Vas / ((Qtc/Qts)^2 - 1). Here it
    // gives 2 / (2.25^2 - 1) = 2 / 4.0625, about 0.492.
    EXPECT_NEAR(t.vb, 2 / ((0.9 / 0.4) * (0.9 / 0.4) - 1), 1e-12);
    EXPECT_NEAR(t.qtc, 0.9, 1e-12);
    EXPECT_EQ(t.change, boolean::true_);
    // Just above the driver's Q: a very large box, still accepted.
    box large = example(enclosure_type::closed);
    // The ratio 0.401 / 0.4 is 1.0025, its square less 1 is 0.00500625, and 2 divided by that is
    // about 399.5 cubic feet. The limit on results must stay above such a box.
    ASSERT_EQ(set_system_q(large, 0.401), edit_refusal::none);
    EXPECT_GT(large.vb, 300);
    box loss = example(enclosure_type::ported);
    // Three itself is the lowest Q loss accepted; the refusal table has 2.99 turned down.
    EXPECT_EQ(set_qloss(loss, 3), edit_refusal::none);
    EXPECT_EQ(loss.qloss, 3);
}

TEST(DesignEdits, DuctsTakeTheirAreaAndTheLengthThatTunesTheBox) {
    // The first argument is the diameter and the second the count: one duct of diameter 2 has
    // radius 1 and area pi. Swapped, the result would be pi / 2.
    EXPECT_NEAR(circular_ducts_area(2, 1), std::numbers::pi, 1e-12);
    EXPECT_EQ(rectangular_ducts_area(2, 3, 2), 12);
    box t = example(enclosure_type::ported);
    // Volume and tuning are set by hand because the duct length follows from them, and the length
    // expected below holds for just this pair.
    t.vb = 2;
    t.fb = 30;
    ASSERT_EQ(size_duct(t, circular_ducts_area(2, 1)), edit_refusal::none);
    EXPECT_EQ(t.duct, boolean::true_);
    EXPECT_NEAR(t.duct_length, 3.137, 5e-4);
    EXPECT_FALSE(drop_negative_duct(t));
    // Retuning lengthens the duct; a tuning too high for it drops it.
    ASSERT_EQ(retune(t, 100), edit_refusal::none);
    // A retune succeeds even when the duct length comes out negative, and leaves that length in
    // the record. The duct goes only with the separate call to drop_negative_duct, whose result
    // tells whether it removed one.
    EXPECT_LT(t.duct_length, 0);
    EXPECT_TRUE(drop_negative_duct(t));
    EXPECT_EQ(t.duct, boolean::false_);
    EXPECT_EQ(check_duct_count(0), edit_refusal::not_positive);
    EXPECT_EQ(check_duct_count(1), edit_refusal::none);
    EXPECT_EQ(check_duct_dimension(0), edit_refusal::not_positive);
    EXPECT_EQ(check_duct_dimension(1e8), edit_refusal::too_large);
}

TEST(DesignEdits, AmplifierSharesAndLoadClasses) {
    struct share_case {
        box_type arrangement;
        double watts;
        int stored;
    };
    // With two drivers the amplifier's power is halved, and the stored share is a whole number
    // with the fraction cut off, not rounded: 99.9 is stored as 99, and 201 / 2 = 100.5 as 100.
    const share_case shares[] = {
        {box_type::single, 150, 150},       {box_type::single, 99.9, 99},
        {box_type::side_by_side, 200, 100}, {box_type::side_by_side, 201, 100},
        {box_type::isobaric, 202, 101},
    };
    for (const share_case& c : shares) {
        box t = make_design(make_driver("Acme", "W10", 0.4, 30, 2), c.arrangement,
                            enclosure_type::closed);
        ASSERT_EQ(set_amplifier_power(t, c.watts), edit_refusal::none) << c.watts;
        EXPECT_EQ(t.amp_rms, c.stored) << c.watts;
    }
    struct load_case {
        box_type arrangement;
        wiring_type wiring;
        double re;
        int prompt_ohms, report_ohms;
    };
    // Series wiring doubles Re, parallel wiring halves it, and a single driver ignores its wiring.
    // The load is then raised to the next class, a load equal to a class staying in it: 2.01 in
    // series is 4.02 and so 8 ohms, 6.0 in parallel is 3 and so 4. The prompt and the report
    // differ in the first case, where the report does not go below 4 for a single driver.
    const load_case loads[] = {
        {box_type::single, wiring_type::parallel, 2.0, 2, 4},
        {box_type::single, wiring_type::parallel, 4.0, 4, 4},
        {box_type::single, wiring_type::parallel, 4.01, 8, 8},
        {box_type::side_by_side, wiring_type::series, 2.0, 4, 4},
        {box_type::side_by_side, wiring_type::series, 2.01, 8, 8},
        {box_type::side_by_side, wiring_type::series, 4.01, 16, 16},
        {box_type::push_pull, wiring_type::parallel, 2.0, 1, 1},
        {box_type::push_pull, wiring_type::parallel, 6.0, 4, 4},
    };
    for (const load_case& c : loads) {
        box t{};
        t.design_type = c.arrangement;
        t.wiring = c.wiring;
        t.s.re = c.re;
        EXPECT_EQ(nominal_load_ohms(t, true), c.prompt_ohms) << c.re;
        EXPECT_EQ(nominal_load_ohms(t, false), c.report_ohms) << c.re;
    }
    box series{};
    series.s.rms = 30;
    series.design_type = box_type::side_by_side;
    series.wiring = wiring_type::series;
    // In series the start is a quarter of the driver's rating, cut to a whole number: 30 / 4 = 7.5
    // becomes 7. In parallel it is the full rating.
    EXPECT_EQ(starting_amp_rms(series), 7);
    series.wiring = wiring_type::parallel;
    EXPECT_EQ(starting_amp_rms(series), 30);
}

TEST(DesignEdits, DeletingADesignMovesTheLaterOnesDownAndKeepsTheCurrentOne) {
    struct delete_case {
        int count, current, deleted;
        bool removed;
        int count_after, current_after;
        const char* brands_after;
    };
    // The deleted design is numbered from 1, the current one is an index from 0. Deleting number 1
    // while index 2 is current moves C from 2 to 1, and current follows it. If the current design
    // is itself the last and is deleted, current falls back to the new last one; with no design
    // left it is -1. Numbers 0 and 4 lie outside the three designs and change nothing.
    const delete_case cases[] = {
        {3, 2, 1, true, 2, 1, "BC"},   {3, 0, 2, true, 2, 0, "AC"}, {3, 2, 3, true, 2, 1, "AB"},
        {3, 0, 3, true, 2, 0, "AB"},   {1, 0, 1, true, 0, -1, ""},  {3, 1, 0, false, 3, 1, "ABC"},
        {3, 1, 4, false, 3, 1, "ABC"},
    };
    for (const delete_case& c : cases) {
        box slots[4]{};
        for (int i = 0; i < c.count; ++i)
            slots[i].s.brand[0] = static_cast<char>('A' + i);
        // Count and current are passed by reference to 16-bit integers, so the table's int fields
        // cannot be handed over directly.
        std::int16_t count = static_cast<std::int16_t>(c.count);
        std::int16_t v = static_cast<std::int16_t>(c.current);
        EXPECT_EQ(remove_design(slots, count, v, c.deleted), c.removed) << c.deleted;
        EXPECT_EQ(count, c.count_after) << c.deleted;
        EXPECT_EQ(v, c.current_after) << c.deleted;
        std::string brands;
        for (int i = 0; i < count; ++i)
            brands += slots[i].s.brand[0];
        EXPECT_EQ(brands, c.brands_after) << c.deleted;
    }
}

TEST(Configuration, ArrangementVasBoxTypeAndDefaults) {
    driver d = make_driver("Acme", "W10", 0.4, 30, 2);
    struct arrangement_case {
        box_type arrangement;
        double vas;
    };
    // Vas is halved for an isobaric pair and doubled for the other two-driver arrangements: 2
    // becomes 1 or 4.
    for (const arrangement_case& c :
         {arrangement_case{box_type::single, 2}, arrangement_case{box_type::isobaric, 1},
          arrangement_case{box_type::push_pull, 4}, arrangement_case{box_type::side_by_side, 4}}) {
        for (enclosure_type enclosure : {enclosure_type::closed, enclosure_type::ported}) {
            box t{};
            t.s = d;
            // Change flag and wiring start at values opposite to those expected from configure, so
            // that a configure which left them alone would fail.
            t.change = boolean::true_;
            t.wiring = wiring_type::series;
            configure(t, c.arrangement, wiring_type::parallel, enclosure);
            EXPECT_EQ(t.vas, c.vas);
            EXPECT_EQ(t.s.vas, 2) << "the driver keeps its published Vas";
            EXPECT_EQ(t.design_type, c.arrangement);
            EXPECT_EQ(t.enclosure, enclosure);
            EXPECT_EQ(t.qloss, enclosure == enclosure_type::ported ? 7 : 10000);
            EXPECT_EQ(t.change, boolean::false_);
            // A single driver's wiring is left as it was.
            EXPECT_EQ(t.wiring, c.arrangement == box_type::single ? wiring_type::series
                                                                  : wiring_type::parallel);
        }
    }
    // The limit belongs to the ported side: a Qts of 0.38 still recommends a ported box, and 0.381
    // a closed one.
    EXPECT_EQ(recommended_enclosure(make_driver("A", "B", 0.38, 30, 2)), enclosure_type::ported);
    EXPECT_EQ(recommended_enclosure(make_driver("A", "B", 0.381, 30, 2)), enclosure_type::closed);
}

} // namespace
} // namespace tuneloft
