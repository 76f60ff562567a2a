// The response model: the small-signal response of a design on the grid of
// 191 frequencies from 10 Hz to 200 Hz, its cut-off and slope, and the
// power-limited input and sound pressure level. Each computation keeps its
// working values to itself, so designs may be computed at the same time.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

// The three curves, f3 and slope.
void compute_response(box& t);
// The power-limited curves alone, after a change of amplifier power.
void compute_response_power(box& t);

// True when the small-signal response can be computed at every frequency of
// the grid; an edit that would make a computable response one that is not
// is refused.
bool response_is_finite(const box& t);
// True when an edit from `before` to `after` makes the response one that
// cannot be computed.
bool response_lost(const box& before, const box& after);

} // namespace tuneloft
