// The three plot screens of the workbench.
#pragma once

namespace tuneloft {

// The low-power response of every design.
void response_curve();
// The high-power sound pressure level of every design.
void spl_curve();
// The power-limited output of the current design.
void watts_vs_spl();

} // namespace tuneloft
