// The 8x16 bitmap font of the window's text screen, in code page 437 order.
#pragma once

#include <cstdint>

namespace tuneloft {

extern const std::uint8_t font8x16[256][16];

} // namespace tuneloft
