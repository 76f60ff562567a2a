// What a driver may carry beside its record: its voice coil, and the force
// factor, moving mass and piston area that a fit or a data sheet gives and
// the record has no field for.
//
// How they meet the record: the record's fs, Qes, Qts, Re and Vas make the
// design as they always have (its alignment, the classic curves, the
// circuit's Q values). A given Sd is the piston in place of the one the
// record's size implies (a nominal diameter in whole inches, often): the
// compliance is then Vas / (rho c^2 Sd^2), and the mass and Bl follow from fs
// and Qes as before, so the excursion changes and the levels do not. A given
// Bl or Mms is kept and shown, and checked against the one the record and the
// piston give: further apart than extras_agreement_fraction, the design says
// so in one line, as it does of a Qts that is not Qes and Qms's. The voice
// coil is in series with Re: it is in every impedance, and at voltage drive
// it sets the current, so the force (Bl V / (Re + Zvc)) and the electrical
// damping (Bl^2 / (Re + Zvc)) fall above the coil's corner.
#pragma once

#include "engine/extended_response.hpp"
#include "engine/records.hpp"
#include "engine/voice_coil.hpp"

namespace tuneloft {

struct driver_extras {
    voice_coil_model voice_coil; // k = 0: none
    double bl_tm = 0;            // 0: not given
    double mms_kg = 0;           // 0: not given
    double sd_m2 = 0;            // 0: not given, the record's size makes the piston
};

inline bool has_voice_coil(const driver_extras& x) {
    return x.voice_coil.k != 0;
}
inline bool has_extras(const driver_extras& x) {
    return has_voice_coil(x) || x.bl_tm != 0 || x.mms_kg != 0 || x.sd_m2 != 0;
}

// A measured driver's Bl and Mms agree with its published fs, Qes, Re and Vas
// to well under 1 %; a data sheet's often to a few percent. Beyond this, one
// of them is wrong.
inline constexpr double extras_agreement_fraction = 0.05;

// The design's driver as the circuit takes it, with the piston and the coil
// the extras give. Without extras it is lumped_driver_of(t), bit for bit.
lumped_driver lumped_driver_of(const box& t, const driver_extras& x);

// The Bl and Mms one driver of the record has with the extras' piston (or
// the record's size), and whether the given ones are further from them than
// extras_agreement_fraction.
struct extras_agreement {
    double record_bl_tm = 0;
    double record_mms_kg = 0;
    bool bl_disagrees = false;
    bool mms_disagrees = false;
};
extras_agreement agreement_of(const driver& s, const driver_extras& x);

// Why extras cannot be taken: none, or the first value out of its range.
enum class extras_refusal {
    none,
    voice_coil_not_usable, // K negative or not finite; for K above 0, n not above 0 and at most 1
    bl_not_positive,       // given, but not above zero or not finite
    mms_not_positive,
    sd_not_positive,
};
extras_refusal check_extras(const driver_extras& x);

} // namespace tuneloft
