// Conversion of a typed line into a number, as formatted input would do it,
// but stricter about what follows: leading blanks are skipped, the number
// must start the line and only blanks may follow it, so that "3,5" or "12abc"
// is not taken for 3 or 12. Numbers are decimal: hexadecimal ones, infinities
// and NaNs are not numbers here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tuneloft {

// "%lf": nothing for a line that is not one real, or whose real overflows.
std::optional<double> convert_double(std::string_view line);
// "%d": nothing for a line that is not one integer in -32768..32767.
std::optional<std::int16_t> convert_int16(std::string_view line);

} // namespace tuneloft
