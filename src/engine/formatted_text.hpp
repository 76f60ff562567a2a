// A printf-style text of any length: the reports' and warnings' lines.
#pragma once

#include <string>

namespace tuneloft {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `value` as printf's "%.*f" writes it (both round the exact binary value),
// added to `out` without printf's cost: files of a million records are
// written and checked this way.
void append_fixed(std::string& out, double value, int decimals);

} // namespace tuneloft
