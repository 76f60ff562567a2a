// A driver's moving mass, compliance, force factor, mechanical resistance
// and Vas, from its fitted free-air impedance and one more thing known:
//
// - a second measurement with a known mass added to the cone (fs falls to
//   fs'):                     Mms = M / ((fs / fs')^2 - 1);
// - a second measurement in a known closed box Vb (fs rises to fc, Qes to
//   Qec):                     Vas = Vb (fc Qec / (fs Qes) - 1);
// - Mms or Vas given.
//
// Then Cms = 1 / ((2 pi fs)^2 Mms), Bl = sqrt(2 pi fs Mms Re / Qes),
// Rms = 2 pi fs Mms / Qms and Vas = rho c^2 Sd^2 Cms (the engine's air).
// The second measurement is fitted as the first (fit_driver_impedance).
#pragma once

#include "engine/extended_response.hpp"
#include "engine/impedance_fit.hpp"

namespace tuneloft {

struct driver_mechanics {
    double mms_kg = 0;
    double cms_m_per_n = 0;
    double bl_tm = 0;
    double rms_kg_s = 0; // N s/m
    double sd_m2 = 0;    // 0: not given
    double vas_m3 = 0;   // 0 without Sd
};

enum class mechanics_refusal {
    none,
    fit_not_usable,          // a fitted model without positive, finite fs, Re and Q values
    added_mass_not_positive, // or not finite; so for every value below
    loaded_fs_not_below,     // the mass did not lower fs
    box_volume_not_positive,
    boxed_fc_not_above,      // the box did not raise fs
    box_effect_not_positive, // fc Qec not above fs Qes: the box changed too little to tell
    mms_not_positive,
    vas_not_positive,
    sd_not_positive, // given but zero, negative or not finite
    sd_needed,       // the closed-box method and a given Vas need the piston's area
};

struct mechanics_result {
    mechanics_refusal refusal = mechanics_refusal::none;
    driver_mechanics mechanics;
};

// An Sd of 0 means none given: Vas then stays 0.
mechanics_result mechanics_from_added_mass(const impedance_model& free_air,
                                           const impedance_model& loaded, double added_mass_kg,
                                           double sd_m2 = 0);
mechanics_result mechanics_from_closed_box(const impedance_model& free_air,
                                           const impedance_model& boxed, double box_volume_m3,
                                           double sd_m2);
mechanics_result mechanics_from_moving_mass(const impedance_model& free_air, double mms_kg,
                                            double sd_m2 = 0);
mechanics_result mechanics_from_vas(const impedance_model& free_air, double vas_m3, double sd_m2);

// The piston's area from its effective diameter.
double piston_area_of_diameter(double diameter_m);

// The fitted driver as the box circuit takes it (Sd as given, 0 if none);
// its voice coil is the model's voice_coil.
lumped_driver lumped_driver_of(const impedance_model& free_air, const driver_mechanics& m);

} // namespace tuneloft
