// What a driver record can hold and the design model can compute with: the
// one rule that every way a driver comes in from a file follows (a kept
// design's driver, an import's rows). The data file keeps reals with three
// decimals below 100000000 in magnitude; the model divides by fs, Qes, Qms,
// Qts, Vas, Re and the piston's size, so each must be above zero once
// stored; Xmax may be zero (not known), never below. The 80x25 program's
// driver entry keeps its own refusals, in its own words.
//
// It lives with the kept designs, below every front-end and the imports,
// because the kept design's reader must refuse a driver before any result
// is computed, and that reader may call no engine function (it serves both
// builds of the program): the rule is comparisons, the same on both units.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

enum class value_problem { none, not_finite, below_zero, not_above_zero, too_large, too_small };

// What is wrong with `value` for a record field that must be above zero, or,
// with `zero_allowed`, at least zero: judged as the data file stores it, so
// that a value stored reads back as one the rule takes.
value_problem record_value_problem(double value, bool zero_allowed);

// "must be above zero", "is too large to store", ...
const char* value_problem_text(value_problem problem);

// The value as the data file stores it (three decimals).
double as_stored(double value);

// Whether a real field of the record may be zero: Xmax alone, where zero
// means not known.
bool zero_allowed(double driver::*field);

} // namespace tuneloft
