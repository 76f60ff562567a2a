// Conversion of a typed line into a number, as formatted input would do it:
// leading blanks skipped, the number must start the line, the rest ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tuneloft {

// "%lf": nothing for a line without a number and for nan or infinity.
std::optional<double> convert_double(std::string_view line);
// "%d": nothing for a line without a number and outside -32768..32767.
std::optional<std::int16_t> convert_int16(std::string_view line);

} // namespace tuneloft
