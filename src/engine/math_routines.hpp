// The system's own logarithms and whole powers. nat_log is a truncated
// series below 1 and differs from the true logarithm for small arguments;
// the design results depend on that difference, so it is used wherever the
// system takes a logarithm of its own.
#pragma once

namespace tuneloft {

double nat_log(double val);
// Logarithm of val to the base `base` (base first).
double log_b(double base, double val);
double log_10(double val);
// base raised to the whole power pow, multiplied onto 1 from the innermost
// step outwards; a negative power gives the reciprocal.
double power(double base, int pow);

} // namespace tuneloft
