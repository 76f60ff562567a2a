// The relations between a driver's Q values, as driver entry derives the Q
// the user cannot give. Where a relation would divide by zero the Q is not
// known, and the result is 0, the value this program uses for such a Q;
// otherwise it is as computed, however large, and entry refuses what it
// cannot store.
#pragma once

namespace tuneloft {

// Qts = Qes Qms / (Qes + Qms).
double total_q(double qes, double qms);
// Qms = Qts Qes / (Qes - Qts).
double mechanical_q(double qts, double qes);
// Qes = 2.7e-8 fs^3 Vas / eta, eta = 10^((sens - 112) / 10), with the
// natural logarithm of 10 from nat_log; fs in Hz, Vas in cubic feet.
double electrical_q_from_sensitivity(double sens, double fs, double vas);
// Qes = 1.1 Qts, where no sensitivity is known.
double electrical_q_from_total(double qts);

// Whether a record's Qts is more than 1% away from Qes Qms / (Qes + Qms), as
// published data often is. A Q of 0 is not known and disagrees with nothing.
inline constexpr double q_agreement_fraction = 0.01;
bool q_values_disagree(double qes, double qms, double qts);

} // namespace tuneloft
