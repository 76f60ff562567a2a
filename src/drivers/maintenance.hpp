// The driver database editor: update, add, delete and sort the drivers of a
// data file.
#pragma once

namespace tuneloft {

void edit_driver_specifications();

} // namespace tuneloft
