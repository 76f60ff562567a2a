// A driver's Thiele/Small parameters and voice coil fitted to its
// impedance measured in free air.
//
// The model:  Z(f) = Re + Zvc(f) + Res / (1 + j Qms (f/fs - fs/f)),
// Res = Re Qms / Qes, Zvc the voice coil of voice_coil.hpp. It is fitted
// by least squares: on the complex impedance where the measurement has
// phase, on the magnitude alone otherwise (less certain: the voice coil's
// phase and Re's share of the impedance are then told apart by the curve's
// shape alone). Each point's error is relative to the measured magnitude
// and weighs by the stretch of log frequency it stands for, so that a
// linearly spaced export (most of its points at the top) is fitted as the
// same sweep in log steps would be.
//
// The start comes from the curve: the impedance peak gives fs and Re + Res,
// the lowest magnitude Re, the width at the geometric mean of the two Qms.
// The whole band is fitted at once; where that leaves more than the
// measurement's noise (a coil not quite of the model's shape, which would
// pull Re and the Q values away to follow the top of the band), the driver
// is fitted on the band up to 4 fs instead and the coil then on the whole
// band, the driver held.
#pragma once

#include "engine/impedance_measurement.hpp"
#include "engine/voice_coil.hpp"

#include <complex>
#include <cstddef>
#include <vector>

namespace tuneloft {

struct impedance_model {
    double fs_hz = 0;
    double re_ohm = 0;
    double qms = 0;
    double qes = 0;
    voice_coil_model voice_coil;
};

std::complex<double> model_impedance(const impedance_model& m, double frequency_hz);
// The model at each frequency, as a measurement with phase: what a ZMA of
// the fit or a plot against the measurement takes.
impedance_measurement model_measurement(const impedance_model& m,
                                        const std::vector<double>& frequencies);

// More points tell this model no more and would only make the fit slow: a
// longer measurement (an export of FFT bins) is fitted on this many of its
// points, spread evenly in log frequency.
inline constexpr std::size_t most_fitted_points = 4096;

// The fit error a good model of a driver in free air stays under, percent.
// A measuring jig's noise is about 1 %, and this model leaves a real driver
// 1 to 4 % more (cone break-up wiggles, a coil that is not quite a
// semi-inductance at the band's top). A curve 10 % away is not a driver
// in free air: a driver in a box, a crossover in the path, a wrong column.
inline constexpr double largest_fit_error_percent = 10;
// The impedance peak must reach this factor above the lowest magnitude (3
// dB) to be a resonance.
inline constexpr double smallest_peak_ratio = 1.4142;
// Points at or above the -3 dB level of the peak (the geometric mean of
// the peak and Re); fewer do not show the resonance's width.
inline constexpr int fewest_points_across_resonance = 4;
// A meter's Re may read above the measurement's lowest magnitude by this
// factor (probe leads, a cooler coil), not more.
inline constexpr double largest_re_excess = 1.1;

struct fit_options {
    double re_ohm = 0; // above 0: the DC resistance, held fixed; 0: fitted
};

enum class fit_refusal {
    none,
    measurement_invalid,    // see fit_result::measurement
    re_not_positive,        // the given Re is negative or not finite
    re_above_measurement,   // the given Re exceeds the lowest magnitude by more than 10 %
    no_resonance,           // no peak well above Re falls off on both sides inside the band
    resonance_at_edge,      // the impedance falls from the band's low end: fs at or below it
    resonance_undersampled, // too few points across the peak
    not_converged,          // the least squares ran out of iterations
    parameters_not_usable,  // non-finite or non-positive, or fs outside the band
    poor_fit,               // rms error above largest_fit_error_percent
};

struct fit_result {
    fit_refusal refusal = fit_refusal::none;
    measurement_problem measurement;
    // Filled once the least squares ran, refused or not, so that a caller
    // can show how poor a refused fit was.
    impedance_model model;
    double qts = 0;
    // The rms over the band, on a log-frequency axis, of the model's
    // magnitude error relative to the measured magnitude, percent.
    double rms_error_percent = 0;
    bool magnitude_only = false; // the measurement had no phase: less certain
    bool re_held = false;        // Re was given, not fitted
    int iterations = 0;
};

fit_result fit_driver_impedance(const impedance_measurement& m, const fit_options& options = {});

} // namespace tuneloft
