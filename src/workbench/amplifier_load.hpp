// The nominal load the amplifier sees, from the driver's DC resistance
// scaled for the wiring of two drivers; a value on a limit belongs to the
// lower class.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// Ohms: 4 or 8 for one driver (2, 4 or 8 where the power prompt tells a
// third class apart), 1, 2 or 4 for two in parallel, 4, 8 or 16 in series.
int nominal_load_ohms(const box& t, bool with_two_ohm_single_class);

} // namespace tuneloft
