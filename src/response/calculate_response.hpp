// The response model: the small-signal response of a design on the 10 Hz to
// 200 Hz grid with its cut-off and slope, and its power-limited output.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// All three curves, f3 and slope.
void calculate_response(box& t);
// The power-limited curves alone, after a change of amplifier power.
void calculate_response_power(box& t);

} // namespace tuneloft
