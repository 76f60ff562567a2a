// The one way a real becomes a 16-bit integer of a record: truncated toward
// zero, clamped to -32768..32767, and NaN to -32768 (below every plot).
#pragma once

#include <cstdint>

namespace tuneloft {

std::int16_t to_int16(double value);

} // namespace tuneloft
