// The voice coil's own impedance above its DC resistance: the rise every
// real driver shows above resonance.
//
// The model is Leach's semi-inductance (W. M. Leach, "Loudspeaker voice-coil
// inductance losses: circuit models, parameter estimation, and effect on
// frequency response", J. Audio Eng. Soc. 50(6), 2002):
//
//     Zvc = K (j omega)^n,   0 <= n <= 1,
//
// K in ohm s^n. Eddy currents in the pole piece make a measured coil rise
// more slowly than an inductance (|Z| as omega^n, n typically 0.6 to 0.8)
// with a phase that stays near n times 90 degrees, not 90; this does that
// with two numbers, and n = 1 is a plain inductance K exactly, so a
// lossless coil is one case of the model rather than a limit of it (an
// Le + (L2 || R2) network needs three numbers and reaches a plain inductance
// only as R2 grows without bound).
#pragma once

#include <complex>

namespace tuneloft {

struct voice_coil_model {
    double k = 0; // ohm s^n; 0: no voice coil (the impedance is Re alone)
    double n = 1; // 1: a plain inductance of k henries
};

// The frequency at which a report's single inductance is read.
inline constexpr double equivalent_inductance_hz = 1000;

// A lossless coil of `henries`.
voice_coil_model plain_inductance(double henries);
// The coil of exponent n (above 0) whose reactance at 1 kHz is that of
// `henries`: equivalent_inductance gives `henries` back.
voice_coil_model coil_with_inductance(double henries, double n);

// K (j 2 pi f)^n, ohms; 0 for k = 0, and exactly j omega K for n = 1.
std::complex<double> voice_coil_impedance(const voice_coil_model& m, double frequency_hz);

// The plain inductance with the same reactance at 1 kHz, henries: what a
// report gives as Le. It is K itself for a plain inductance.
double equivalent_inductance(const voice_coil_model& m);

// True for finite K >= 0 and 0 <= n <= 1.
bool usable(const voice_coil_model& m);

} // namespace tuneloft
