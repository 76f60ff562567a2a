// The 8x8 bitmap font of graphics text, in code page 437 order.
#pragma once

#include <cstdint>

namespace tuneloft {

extern const std::uint8_t font8x8[256][8];

} // namespace tuneloft
