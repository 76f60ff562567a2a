/*
 * Combines a driver's record with optional extra values. check_extras tests their ranges,
 * lumped_driver_of builds the circuit's driver from the given piston and coil, and agreement_of
 * compares a given Bl and Mms with those that driver has. Neither of these two changes the driver
 * built.
 */
#include "engine/driver_extras.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

bool unset_or_positive(double x) {
    return x == 0 || (std::isfinite(x) && x > 0);
}

// The margin is a share of the record's value: against a Bl of 10, 10.4 agrees and 10.6 does not.
bool disagree(double given, double record) {
    return given > 0 && std::abs(given - record) > extras_agreement_fraction * record;
}

} // namespace

lumped_driver lumped_driver_of(const box& t, const driver_extras& x) {
    lumped_driver d = x.sd_m2 > 0 ? lumped_driver_of(t, x.sd_m2) : lumped_driver_of(t);
    d.voice_coil = x.voice_coil;
    return d;
}

extras_agreement agreement_of(const driver& s, const driver_extras& x) {
    // One driver alone, whatever the design's arrangement.
    box single{};
    single.s = s;
    single.vas = s.vas;
    lumped_driver d = lumped_driver_of(single, x);
    extras_agreement a;
    a.record_bl_tm = d.bl;
    a.record_mms_kg = d.mms;
    a.bl_disagrees = disagree(x.bl_tm, d.bl);
    a.mms_disagrees = disagree(x.mms_kg, d.mms);
    return a;
}

extras_refusal check_extras(const driver_extras& x) {
    const voice_coil_model& c = x.voice_coil;
    // With k at 0 there is no coil and n is not looked at; otherwise a NaN n fails the comparisons
    // and is refused.
    if (!std::isfinite(c.k) || c.k < 0 || (c.k > 0 && !(c.n > 0 && c.n <= 1)))
        return extras_refusal::voice_coil_not_usable;
    if (!unset_or_positive(x.bl_tm))
        return extras_refusal::bl_not_positive;
    if (!unset_or_positive(x.mms_kg))
        return extras_refusal::mms_not_positive;
    if (!unset_or_positive(x.sd_m2))
        return extras_refusal::sd_not_positive;
    return extras_refusal::none;
}

} // namespace tuneloft
