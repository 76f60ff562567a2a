// Entry, change and review of one driver's parameters.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// Shows all twelve fields in the current window; returns at once.
void see_driver_specs(driver d1);

} // namespace tuneloft
