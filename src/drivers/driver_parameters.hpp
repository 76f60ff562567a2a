// Entry, change and review of one driver's parameters.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

// Asks for every parameter of a new driver, with metric entry and the Q
// values derived from the others (from the sensitivity when only Qts is
// known).
void get_specs(driver& piston);
// The change menu: one field at a time until Return.
void change_driver(driver& d1);
// Shows all twelve fields in the current window; returns at once.
void see_driver_specs(driver d1);

} // namespace tuneloft
