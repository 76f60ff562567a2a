// JSON written straight into a text where a tree of it would cost more than
// the writing (the extended quantities of a fine grid, a ranking of many
// drivers), in the very form nlohmann-json's dump gives the same values.
#pragma once

#include <string>

namespace tuneloft {

// The shortest text that reads back as the same double, with ".0" on a
// whole number, as nlohmann-json writes it; null for what is not finite.
void append_json_number(std::string& out, double value);

} // namespace tuneloft
