/*
 * Turns a fitted free-air impedance and one more known quantity into a driver's mechanical
 * constants. Each entry point checks its inputs in turn and returns the first refusal, with the
 * mechanics left at their zero defaults. The added-mass and moving-mass routes go straight to
 * from_mass, while the closed-box route works out a Vas and hands it to mechanics_from_vas, which
 * converts it to a mass for from_mass. No state is kept between calls.
 */
#include "engine/driver_mechanics.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

constexpr double pi = std::numbers::pi;

bool positive_and_finite(double x) {
    return std::isfinite(x) && x > 0;
}

// These four values end up as divisors or under the square root in from_mass, so a zero or NaN
// must be stopped here.
bool usable_fit(const impedance_model& m) {
    return positive_and_finite(m.fs_hz) && positive_and_finite(m.re_ohm) &&
           positive_and_finite(m.qes) && positive_and_finite(m.qms);
}

// What an Sd of 0 (none given) or above 0 leaves to refuse.
bool sd_refused(double sd_m2) {
    // NaN compares unequal to 0, so it reaches the second test and is refused.
    return sd_m2 != 0 && !positive_and_finite(sd_m2);
}

double air_stiffness() {
    return air_density * speed_of_sound * speed_of_sound;
}

mechanics_result refused(mechanics_refusal refusal) {
    mechanics_result r;
    r.refusal = refusal;
    return r;
}

// Everything from the moving mass.
mechanics_result from_mass(const impedance_model& free_air, double mms_kg, double sd_m2) {
    mechanics_result r;
    driver_mechanics& d = r.mechanics;
    double omega_s = 2 * pi * free_air.fs_hz;
    d.mms_kg = mms_kg;
    // The compliance that resonates with this mass at the fitted fs.
    d.cms_m_per_n = 1 / (omega_s * omega_s * mms_kg);
    d.bl_tm = std::sqrt(omega_s * mms_kg * free_air.re_ohm / free_air.qes);
    d.rms_kg_s = omega_s * mms_kg / free_air.qms;
    d.sd_m2 = sd_m2;
    // With an Sd of 0 the product is 0, which stands for no Vas.
    d.vas_m3 = air_stiffness() * sd_m2 * sd_m2 * d.cms_m_per_n;
    return r;
}

} // namespace

mechanics_result mechanics_from_added_mass(const impedance_model& free_air,
                                           const impedance_model& loaded, double added_mass_kg,
                                           double sd_m2) {
    if (!usable_fit(free_air) || !usable_fit(loaded))
        return refused(mechanics_refusal::fit_not_usable);
    if (!positive_and_finite(added_mass_kg))
        return refused(mechanics_refusal::added_mass_not_positive);
    if (sd_refused(sd_m2))
        return refused(mechanics_refusal::sd_not_positive);
    // Equal frequencies would make the ratio 1 and the divisor below 0.
    if (loaded.fs_hz >= free_air.fs_hz)
        return refused(mechanics_refusal::loaded_fs_not_below);
    double ratio = free_air.fs_hz / loaded.fs_hz;
    // With fs falling from 40 to 32 Hz the ratio is 1.25 and the divisor 0.5625, so 9 g added
    // means a moving mass of 16 g.
    return from_mass(free_air, added_mass_kg / (ratio * ratio - 1), sd_m2);
}

mechanics_result mechanics_from_closed_box(const impedance_model& free_air,
                                           const impedance_model& boxed, double box_volume_m3,
                                           double sd_m2) {
    if (!usable_fit(free_air) || !usable_fit(boxed))
        return refused(mechanics_refusal::fit_not_usable);
    if (!positive_and_finite(box_volume_m3))
        return refused(mechanics_refusal::box_volume_not_positive);
    // Tested apart because sd_refused lets 0 through as none given.
    if (sd_m2 == 0)
        return refused(mechanics_refusal::sd_needed);
    if (sd_refused(sd_m2))
        return refused(mechanics_refusal::sd_not_positive);
    if (boxed.fs_hz <= free_air.fs_hz)
        return refused(mechanics_refusal::boxed_fc_not_above);
    // With fs 30, Qes 0.4, fc 60 and Qec 0.8 this is 48 / 12 - 1 = 3, a Vas of three box volumes.
    double effect = boxed.fs_hz * boxed.qes / (free_air.fs_hz * free_air.qes) - 1;
    // A higher fc is not enough: a lower Qec can still bring the product down to or below the
    // free-air one.
    if (!(effect > 0))
        return refused(mechanics_refusal::box_effect_not_positive);
    return mechanics_from_vas(free_air, box_volume_m3 * effect, sd_m2);
}

mechanics_result mechanics_from_moving_mass(const impedance_model& free_air, double mms_kg,
                                            double sd_m2) {
    if (!usable_fit(free_air))
        return refused(mechanics_refusal::fit_not_usable);
    if (!positive_and_finite(mms_kg))
        return refused(mechanics_refusal::mms_not_positive);
    if (sd_refused(sd_m2))
        return refused(mechanics_refusal::sd_not_positive);
    return from_mass(free_air, mms_kg, sd_m2);
}

mechanics_result mechanics_from_vas(const impedance_model& free_air, double vas_m3, double sd_m2) {
    if (!usable_fit(free_air))
        return refused(mechanics_refusal::fit_not_usable);
    if (!positive_and_finite(vas_m3))
        return refused(mechanics_refusal::vas_not_positive);
    if (sd_m2 == 0)
        return refused(mechanics_refusal::sd_needed);
    if (sd_refused(sd_m2))
        return refused(mechanics_refusal::sd_not_positive);
    // The Vas relation solved for Cms; the checks above keep Sd from being 0 here.
    double cms = vas_m3 / (air_stiffness() * sd_m2 * sd_m2);
    double omega_s = 2 * pi * free_air.fs_hz;
    mechanics_result r = from_mass(free_air, 1 / (omega_s * omega_s * cms), sd_m2);
    // Vas as given, not as the round trip through Mms leaves it.
    r.mechanics.cms_m_per_n = cms;
    r.mechanics.vas_m3 = vas_m3;
    return r;
}

// The diameter is not checked: 0 gives an area of 0, which the functions above read as no Sd, and
// squaring hides a negative sign.
double piston_area_of_diameter(double diameter_m) {
    return pi / 4 * diameter_m * diameter_m;
}

lumped_driver lumped_driver_of(const impedance_model& free_air, const driver_mechanics& m) {
    lumped_driver d;
    d.re = free_air.re_ohm;
    d.bl = m.bl_tm;
    d.mms = m.mms_kg;
    d.cms = m.cms_m_per_n;
    d.rms = m.rms_kg_s;
    d.sd = m.sd_m2;
    d.voice_coil = free_air.voice_coil;
    return d;
}

} // namespace tuneloft
