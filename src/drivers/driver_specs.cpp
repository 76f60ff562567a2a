/*
 * Defines see_driver_specs with an empty body: calling it prints nothing.
 */
#include "drivers/driver_specs.hpp"

namespace tuneloft {

void see_driver_specs(driver) {}

} // namespace tuneloft
