#include "design_file/driver_check.hpp"

#include "engine/showable_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tuneloft {

// The same text as "%.3f" (both round the exact binary value) read back,
// without printf's cost: an import checks nine values a row, a million rows.
double as_stored(double value) {
    char text[400]; // a double below 1e308 has at most 309 digits before the point
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    if (error != std::errc()) {
        std::snprintf(text, sizeof text, "%.3f", value);
        return std::strtod(text, nullptr);
    }
    double stored = 0;
    std::from_chars(text, end, stored);
    return stored;
}

value_problem record_value_problem(double value, bool zero_allowed) {
    if (!std::isfinite(value))
        return value_problem::not_finite;
    if (value < 0 || (value == 0 && !zero_allowed))
        return zero_allowed ? value_problem::below_zero : value_problem::not_above_zero;
    double stored = as_stored(value);
    if (!is_showable(stored))
        return value_problem::too_large;
    // It would read back as zero, which is no value (or, for Xmax, not known).
    if (value > 0 && stored == 0)
        return value_problem::too_small;
    return value_problem::none;
}

const char* value_problem_text(value_problem problem) {
    switch (problem) {
    case value_problem::not_finite:
        return "must be a finite number";
    case value_problem::below_zero:
        return "must not be below zero";
    case value_problem::not_above_zero:
        return "must be above zero";
    case value_problem::too_large:
        return "is too large to store";
    case value_problem::too_small:
        return "is too small to store";
    case value_problem::none:
        break;
    }
    return "";
}

bool zero_allowed(double driver::*field) {
    return field == &driver::xmax;
}

} // namespace tuneloft
