// The driver chooser: loads a driver data file into the driver list and lets
// the user pick one driver from a scrolling list.
#pragma once

#include "workbench/records.hpp"

#include <cstdint>

namespace tuneloft {

// "Get speaker": t is the next free design slot; on a choice it becomes a
// configured design with its response, v its index and count one more.
void get_driver_from_file(box& t, std::int16_t& v, std::int16_t& count);

} // namespace tuneloft
