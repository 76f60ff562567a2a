// The moving mass, force factor, compliance, resistance and Vas from a
// fitted driver and a second measurement: the textbook relations on hand
// values, the added-mass and closed-box methods on synthetic measurements
// of known drivers, and the refusals.
#include "engine/box_circuit.hpp"
#include "engine/driver_mechanics.hpp"
#include "support/synthetic_impedance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tuneloft {
namespace {

using std::numbers::pi;
using testing::synthetic_driver;

// omega_s = 100, Re 4, Qes 0.25, Qms 5.
const impedance_model hand_driver{100 / (2 * pi), 4, 5, 0.25, {}};

TEST(DriverMechanics, TheRelationsOnHandValues) {
    // Mms 10 g: Cms = 1 / (100^2 0.01) = 0.01, Bl = sqrt(100 0.01 4 / 0.25)
    // = 4, Rms = 100 0.01 / 5 = 0.2; on 100 cm^2, Vas = 1.18 345^2 0.01^2
    // 0.01 = 0.1404495 m^3.
    mechanics_result r = mechanics_from_moving_mass(hand_driver, 0.01, 0.01);
    ASSERT_EQ(r.refusal, mechanics_refusal::none);
    EXPECT_DOUBLE_EQ(r.mechanics.mms_kg, 0.01);
    EXPECT_NEAR(r.mechanics.cms_m_per_n, 0.01, 1e-15);
    EXPECT_NEAR(r.mechanics.bl_tm, 4, 1e-12);
    EXPECT_NEAR(r.mechanics.rms_kg_s, 0.2, 1e-14);
    EXPECT_NEAR(r.mechanics.vas_m3, 0.1404495, 1e-9);
    // The area is handed back unchanged with the results, hence the exact comparison.
    EXPECT_EQ(r.mechanics.sd_m2, 0.01);
    // Without Sd, no Vas.
    EXPECT_EQ(mechanics_from_moving_mass(hand_driver, 0.01).mechanics.vas_m3, 0);

    // The same driver from its Vas.
    mechanics_result from_vas = mechanics_from_vas(hand_driver, 0.1404495, 0.01);
    // The same relations run the other way: Cms = 0.1404495 / (1.18 * 345^2 * 0.01^2) = 0.01, and
    // from it Mms = 1 / (100^2 * 0.01) = 0.01.
    ASSERT_EQ(from_vas.refusal, mechanics_refusal::none);
    EXPECT_NEAR(from_vas.mechanics.mms_kg, 0.01, 1e-9);
    EXPECT_NEAR(from_vas.mechanics.bl_tm, 4, 1e-6);
    // Exact, because the given Vas must be passed through and not computed again from the
    // compliance.
    EXPECT_EQ(from_vas.mechanics.vas_m3, 0.1404495);

    // A mass that lowers fs by sqrt(2) equals the moving mass.
    impedance_model loaded = hand_driver;
    loaded.fs_hz = hand_driver.fs_hz / std::sqrt(2.0);
    // With compliance unchanged, the moving mass is the added mass / ((fs/fs')^2 - 1), here 0.01 /
    // (2 - 1).
    mechanics_result added = mechanics_from_added_mass(hand_driver, loaded, 0.01);
    ASSERT_EQ(added.refusal, mechanics_refusal::none);
    EXPECT_NEAR(added.mechanics.mms_kg, 0.01, 1e-15);

    // A box that raises fs and Qes by sqrt(2) each has Vas' volume.
    impedance_model boxed = hand_driver;
    boxed.fs_hz = hand_driver.fs_hz * std::sqrt(2.0);
    boxed.qes = hand_driver.qes * std::sqrt(2.0);
    // Vas is the box volume * (fc Qec / (fs Qes) - 1). The two factors of sqrt(2) multiply to 2,
    // which leaves 0.05 * 1.
    mechanics_result closed = mechanics_from_closed_box(hand_driver, boxed, 0.05, 0.01);
    ASSERT_EQ(closed.refusal, mechanics_refusal::none);
    EXPECT_NEAR(closed.mechanics.vas_m3, 0.05, 1e-15);

    // Takes the diameter in meters and halves it: 0.13 gives a radius of 0.065 and about 0.01327
    // square meters.
    EXPECT_NEAR(piston_area_of_diameter(0.13), pi * 0.065 * 0.065, 1e-15);
}

TEST(DriverMechanics, ImpossibleInputsAreRefused) {
    impedance_model lower = hand_driver;
    lower.fs_hz *= 0.8;
    impedance_model higher = hand_driver;
    higher.fs_hz *= 1.2;
    // Passes the check that fc is above fs, but fc Qec / (fs Qes) is 1.2 * 0.5 = 0.6, and the Vas
    // formula would give a negative volume. This reaches the refusal that comes after the
    // frequency check.
    impedance_model higher_but_damped = higher;
    higher_but_damped.qes = hand_driver.qes / 2;
    // All zeros, as from a fit that found nothing; dividing by its fs or Q has to be prevented.
    impedance_model empty{};

    struct refusal_case {
        const char* name;
        mechanics_result result;
        mechanics_refusal refusal;
    };
    // An Sd of 0 means that none was given: the added-mass method accepts that, while the
    // closed-box and Vas methods need one and answer sd_needed. A negative, NaN or infinite Sd is
    // refused as a bad value instead. NaN fails every comparison, so a check written as "at or
    // below zero" would let it through, and infinity passes a plain "above zero". Equal
    // frequencies are refused too, since the formulas would divide by zero or give no volume.
    const refusal_case cases[] = {
        {"added mass, no mass", mechanics_from_added_mass(hand_driver, lower, 0),
         mechanics_refusal::added_mass_not_positive},
        {"added mass, NaN", mechanics_from_added_mass(hand_driver, lower, NAN),
         mechanics_refusal::added_mass_not_positive},
        {"added mass, fs' = fs", mechanics_from_added_mass(hand_driver, hand_driver, 0.01),
         mechanics_refusal::loaded_fs_not_below},
        {"added mass, fs' above fs", mechanics_from_added_mass(hand_driver, higher, 0.01),
         mechanics_refusal::loaded_fs_not_below},
        {"added mass, negative Sd", mechanics_from_added_mass(hand_driver, lower, 0.01, -1),
         mechanics_refusal::sd_not_positive},
        {"added mass, a second fit of nothing", mechanics_from_added_mass(hand_driver, empty, 0.01),
         mechanics_refusal::fit_not_usable},
        {"closed box, no volume", mechanics_from_closed_box(hand_driver, higher, 0, 0.01),
         mechanics_refusal::box_volume_not_positive},
        {"closed box, no Sd", mechanics_from_closed_box(hand_driver, higher, 0.05, 0),
         mechanics_refusal::sd_needed},
        {"closed box, infinite Sd", mechanics_from_closed_box(hand_driver, higher, 0.05, INFINITY),
         mechanics_refusal::sd_not_positive},
        {"closed box, fc below fs", mechanics_from_closed_box(hand_driver, lower, 0.05, 0.01),
         mechanics_refusal::boxed_fc_not_above},
        {"closed box, fc = fs", mechanics_from_closed_box(hand_driver, hand_driver, 0.05, 0.01),
         mechanics_refusal::boxed_fc_not_above},
        {"closed box, fc Qec not above fs Qes",
         mechanics_from_closed_box(hand_driver, higher_but_damped, 0.05, 0.01),
         mechanics_refusal::box_effect_not_positive},
        {"Mms negative", mechanics_from_moving_mass(hand_driver, -0.01),
         mechanics_refusal::mms_not_positive},
        {"Mms of a fit of nothing", mechanics_from_moving_mass(empty, 0.01),
         mechanics_refusal::fit_not_usable},
        {"Vas zero", mechanics_from_vas(hand_driver, 0, 0.01), mechanics_refusal::vas_not_positive},
        {"Vas without Sd", mechanics_from_vas(hand_driver, 0.05, 0), mechanics_refusal::sd_needed},
        {"Vas, NaN Sd", mechanics_from_vas(hand_driver, 0.05, NAN),
         mechanics_refusal::sd_not_positive},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.refusal, c.refusal);
        // A refused result carries no mechanics, so a caller who overlooks the refusal finds zeros
        // and not plausible numbers.
        EXPECT_EQ(c.result.mechanics.mms_kg, 0);
    }
}

// Drivers of known masses and force factors, measured free and loaded.
struct weighed_driver {
    const char* name;
    // Mass is in grams, inductance in millihenries and area in square centimeters, as data sheets
    // have them. The tests convert to SI units before use, dividing by 1000, 1000 and 10000.
    double fs, re, qms, qes, mms_g, le_mh, coil_n, sd_cm2, added_g;
};

// Each added mass is about half the moving mass, which lowers fs to roughly 0.8 of its value: for
// the 10-inch woofer, 28 / sqrt(1 + 25/50) = 22.9 Hz. The closed-box test picks its driver by
// index, so the order matters.
const weighed_driver weighed_drivers[] = {
    {"4-inch", 78, 3.3, 3.2, 0.55, 4.2, 0.25, 0.72, 50, 2},
    {"10-inch woofer", 28, 5.8, 4.5, 0.35, 50, 1.1, 0.68, 330, 25},
    {"15-inch subwoofer, high Le", 21, 3.4, 6.5, 0.38, 190, 3.5, 0.62, 855, 100},
    {"low Qms", 45, 6.2, 1.6, 0.62, 18, 0.6, 0.75, 200, 10},
};

// Goes the way of a real measurement: the driver's impedance is written out as text, parsed and
// then fitted. The errors allowed below thus include those of the text's rounding and of the fit.
fit_result fitted(const synthetic_driver& d) {
    measurement_reading read = parse_impedance_measurement(testing::synthetic_zma(d));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(read.problem.refusal, measurement_refusal::none);
    fit_result r = fit_driver_impedance(read.measurement);
    EXPECT_EQ(r.refusal, fit_refusal::none);
    return r;
}

// The relative error, without its sign. The truth must not be 0; a value of the wrong sign gives
// more than 1, and a NaN fails the comparison with the limit.
double error_of(double value, double truth) {
    return std::abs(value / truth - 1);
}

TEST(DriverMechanics, TheAddedMassMethodOnKnownDrivers) {
    for (const weighed_driver& w : weighed_drivers) {
        SCOPED_TRACE(w.name);
        synthetic_driver d = testing::synthetic_driver_of(w.fs, w.re, w.qms, w.qes, w.mms_g / 1000,
                                                          w.le_mh / 1000, w.coil_n);
        synthetic_driver loaded = d;
        // Only the mass changes. Compliance, force factor and losses stay those of the free
        // driver, which is what the added-mass method assumes.
        loaded.mms_kg += w.added_g / 1000;
        double sd = w.sd_cm2 / 1e4;
        mechanics_result r =
            mechanics_from_added_mass(fitted(d).model, fitted(loaded).model, w.added_g / 1000, sd);
        ASSERT_EQ(r.refusal, mechanics_refusal::none);
        EXPECT_LT(error_of(r.mechanics.mms_kg, d.mms_kg), 0.03);
        EXPECT_LT(error_of(r.mechanics.bl_tm, d.bl_tm), 0.03);
        EXPECT_LT(error_of(r.mechanics.cms_m_per_n, d.cms_m_per_n), 0.03);
        EXPECT_LT(error_of(r.mechanics.rms_kg_s, d.rms_kg_s), 0.03);
        // The true Vas is worked out here from the known compliance, with the same air density of
        // 1.18 and speed of sound of 345 that the hand values use.
        EXPECT_LT(error_of(r.mechanics.vas_m3, 1.18 * 345 * 345 * sd * sd * d.cms_m_per_n), 0.03);
    }
}

TEST(DriverMechanics, TheClosedBoxMethodAndTheDriverInItsBox) {
    const weighed_driver& w = weighed_drivers[1];
    synthetic_driver d = testing::synthetic_driver_of(w.fs, w.re, w.qms, w.qes, w.mms_g / 1000,
                                                      w.le_mh / 1000, w.coil_n);
    synthetic_driver boxed = d;
    boxed.box_m3 = 0.04;
    // The box acts on the cone through its area, so the synthetic driver needs Sd as well as the
    // volume.
    boxed.sd_m2 = w.sd_cm2 / 1e4;
    // Kept in a variable because the free-air fit is used twice: for the mechanics, and for the
    // circuit model below.
    fit_result free_air = fitted(d);
    mechanics_result r =
        mechanics_from_closed_box(free_air.model, fitted(boxed).model, 0.04, boxed.sd_m2);
    ASSERT_EQ(r.refusal, mechanics_refusal::none);
    double vas = 1.18 * 345 * 345 * boxed.sd_m2 * boxed.sd_m2 * d.cms_m_per_n;
    EXPECT_LT(error_of(r.mechanics.vas_m3, vas), 0.03);
    EXPECT_LT(error_of(r.mechanics.mms_kg, d.mms_kg), 0.03);
    EXPECT_LT(error_of(r.mechanics.bl_tm, d.bl_tm), 0.03);

    // The fitted driver in the engine's closed box has the boxed driver's
    // impedance, its fitted voice coil in series, up to the band's top.
    box_circuit c;
    c.kind = circuit_box::closed;
    // Joins the two results: the electrical side from the free-air fit, and mass, compliance and
    // force factor from the closed-box method. An error in either would show in the impedance.
    c.driver = lumped_driver_of(free_air.model, r.mechanics);
    c.box_m3 = 0.04;
    c.voltage = 2.83;
    // By the constants above, Vas is about 0.099 cubic meters, so the box raises the resonance to
    // 28 * sqrt(1 + 0.099/0.04), about 52 Hz. The points at 48 and 55 Hz lie on either side of
    // that peak, where a small shift in frequency changes the phase most; those from 1000 Hz up
    // test the voice coil.
    for (double f : {15.0, 30.0, 48.0, 55.0, 70.0, 150.0, 1000.0, 5000.0, 20000.0}) {
        SCOPED_TRACE(f);
        std::complex<double> truth = testing::synthetic_impedance(boxed, f);
        std::complex<double> z = solve_circuit(c, f).impedance;
        EXPECT_LT(error_of(std::abs(z), std::abs(truth)), 0.03);
        // Phase is compared by difference, in radians, since it passes through 0 near the
        // resonance, where a relative error would mean nothing. The limit of 0.03 is about 1.7
        // degrees.
        EXPECT_NEAR(std::arg(z), std::arg(truth), 0.03);
    }
}

} // namespace
} // namespace tuneloft
