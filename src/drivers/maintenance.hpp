// The driver database editor: update, add, delete and sort the drivers of a
// data file.
#pragma once

#include "drivers/driver_list.hpp"
#include "engine/records.hpp"

namespace tuneloft {

// The editor menu; returns on Esc.
void edit_driver_specifications();
// Enters a new driver and appends it to a file.
void add_driver();
// Lets the user choose a driver, change it, and rewrites the file.
void update_driver();
// Lets the user choose a driver and rewrites the file without it.
void delete_driver();
// Loads a file, sorts it by brand and rewrites it.
void sort_drivers();

} // namespace tuneloft
