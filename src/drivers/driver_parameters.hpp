// Entry, change and review of one driver's parameters.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// Asks for every parameter of a new driver, with metric entry and the Q
// values derived from the others (from the sensitivity when only Qts is
// known).
void get_specs(driver& piston);
// The change menu: one field at a time until Return.
void change_driver(driver& d1);
// Shows all twelve fields in the current window; returns at once.
void see_driver_specs(driver d1);

// The Q relations. A result that would be a division by zero, or is not a
// finite number for any other reason, is stored as 0, the value this program
// uses for a Q that is not known.
double total_q(double qes, double qms);
double mechanical_q(double qts, double qes);
double electrical_q_from_sensitivity(double sens, double fs, double vas);

} // namespace tuneloft
