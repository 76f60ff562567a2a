// The response model: the small-signal response of a design on the 10 Hz to
// 200 Hz grid with its cut-off and slope, and its power-limited output.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// All three curves, f3 and slope.
void calculate_response(box& t);
// The power-limited curves alone, after a change of amplifier power.
void calculate_response_power(box& t);
// True when the small-signal response can be computed at every frequency of
// the grid; an editor refuses an entry that would make a computable
// response one that is not. Prints nothing.
bool response_is_finite(const box& t);
// True when an edit from `before` to `after` makes the response one that
// cannot be computed.
inline bool response_lost(const box& before, const box& after) {
    return response_is_finite(before) && !response_is_finite(after);
}

} // namespace tuneloft
