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

// The Q relations. Where a relation would divide by zero the Q is not known,
// and the result is 0, the value this program uses for such a Q; otherwise it
// is as computed, however large, and entry refuses what it cannot store.
double total_q(double qes, double qms);
double mechanical_q(double qts, double qes);
double electrical_q_from_sensitivity(double sens, double fs, double vas);

} // namespace tuneloft
