// The driver chooser: loads a driver data file into the driver list and lets
// the user pick one driver from a scrolling list.
#pragma once

#include "engine/records.hpp"

#include <cstdint>

namespace tuneloft {

// From the file-name prompt to the confirmed choice: the index in the list
// of the accepted driver, or -1 when the file cannot be read, holds no
// driver, or the user cancels with Esc.
int select_driver();
// Loads a data file into the driver list for choosing or rewriting from it;
// false, after a line that says why and a key, when it cannot be read or
// holds no driver. Where the default file is not found, `name_the_sample`
// adds a line with the installed sample file's path.
bool load_drivers_or_say_why(const char* filename, bool name_the_sample = false);
// Redraws the list window from the selection.
void select_screen();
// The chosen driver into new_d and 1, or 0 with new_d untouched.
int choose_driver_from_file(driver& new_d);
// "Get speaker": t is the next free design slot; on a choice it becomes a
// configured design with its response, v its index and count one more.
void get_driver_from_file(box& t, std::int16_t& v, std::int16_t& count);

} // namespace tuneloft
