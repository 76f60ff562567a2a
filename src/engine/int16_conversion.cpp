/*
 * Narrows a double to 16 bits, handling NaN and both limits before the cast, which is undefined
 * for values out of range.
 */
#include "engine/int16_conversion.hpp"

#include <cmath>

namespace tuneloft {

std::int16_t to_int16(double value) {
    if (std::isnan(value) || value <= -32768.0)
        return -32768;
    if (value >= 32767.0)
        return 32767;
    return static_cast<std::int16_t>(std::trunc(value));
}

} // namespace tuneloft
