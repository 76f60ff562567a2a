// Results must not depend on the floating-point unit. The engine compiled
// for the x87 unit computes at the x87's default extended precision unless
// the precision control is set to the 53 bits of a double; every program
// that links that engine calls this first. Elsewhere it does nothing.
#pragma once

namespace tuneloft {

void use_double_precision_on_x87();

} // namespace tuneloft
