// The port tuning and duct editors of a ported design.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

void change_port_frequency();
void calculate_port_size();

// A duct too short to exist ("Duct needs to be bigger.", a key) is dropped:
// its cross-section and length stay stored but are no longer shown. Every
// editor that gives the duct a new length checks it so.
void drop_a_negative_duct(box& t);

} // namespace tuneloft
