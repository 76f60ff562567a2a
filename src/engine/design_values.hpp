// Keeps a design's stored reals finite whatever its driver holds: a driver
// with a zero or negative parameter (possible in a hand-edited data file)
// makes the formulas divide by zero; such results are stored as 0.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

void clear_non_finite_values(box& t);

// True when every real that differs between the design as it was and as an
// editor would leave it can be shown (support/showable_value.hpp); an editor
// computes into a copy, and stores it only then.
bool changed_values_showable(const box& before, const box& after);

} // namespace tuneloft
