// A printf-style text of any length: the reports' and warnings' lines.
#pragma once

#include <string>

namespace tuneloft {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tuneloft
