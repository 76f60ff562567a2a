// The enclosure configuration dialog: arrangement, wiring and box type of a
// design, and its first alignment.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

void box_configuration(box& t);

} // namespace tuneloft
