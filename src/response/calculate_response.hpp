// The response model as the workbench runs it: the wait line, then the
// engine's computation of the design's curves.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

// All three curves, f3 and slope.
void calculate_response(box& t);
// The power-limited curves alone, after a change of amplifier power.
void calculate_response_power(box& t);

} // namespace tuneloft
