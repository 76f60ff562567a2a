// The record's units are fixed (cubic feet, inches); metric entry is
// converted at once by these factors.
#pragma once

namespace tuneloft {

inline constexpr double liters_per_cubic_foot = 28.32;
inline constexpr double cm_per_inch = 2.54;
inline constexpr double mm_per_inch = 25.4;

} // namespace tuneloft
