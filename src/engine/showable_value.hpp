// The largest real an editor stores in a design or a driver.
//
// Every real the editors store is shown again: in the workbench report with
// two decimals, on the driver pages, and in the data file with three
// decimals, five to a line. Below 100000000 in magnitude such a real takes at
// most 14 characters even after rounding ("-100000000.000"), so every report
// line stays within 80 columns and a data file line within 74 characters,
// short of the 78 that the file's reader takes in one line. A larger or
// non-finite value would wrap the report off the screen or split a record in
// the file, so an entry that leads to one is refused.
#pragma once

#include <cmath>

namespace tuneloft {

inline constexpr double showable_limit = 1e8;

inline bool is_showable(double value) {
    return std::isfinite(value) && std::fabs(value) < showable_limit;
}

} // namespace tuneloft
