#include "designs/json_text.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tuneloft {

void append_json_number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The library's own conversion, so that the bytes are those of a dump.
    char digits[64];
    char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

} // namespace tuneloft
