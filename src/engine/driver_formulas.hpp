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

} // namespace tuneloft
