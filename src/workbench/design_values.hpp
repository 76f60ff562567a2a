// Keeps a design's stored reals finite whatever its driver holds: a driver
// with a zero or negative parameter (possible in a hand-edited data file)
// makes the formulas divide by zero; such results are stored as 0.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

void clear_non_finite_values(box& t);

} // namespace tuneloft
