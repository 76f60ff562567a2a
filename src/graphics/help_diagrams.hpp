// The help pictures of the configuration dialog: how two drivers can be
// mounted, and how they can be wired.
#pragma once

namespace tuneloft {

void configuration_help();
void wiring_help();

} // namespace tuneloft
