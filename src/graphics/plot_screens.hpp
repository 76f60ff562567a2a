// The three plot screens of the workbench. They read the workspace and change
// nothing in the designs.
#pragma once

namespace tuneloft {

// The low-power response of every design; 1 to 4 bring a design's dots to
// the top, Esc returns.
void response_curve();
// The high-power sound pressure level of every design; the same keys.
void spl_curve();
// The power-limited output of the current design; any key returns.
void watts_vs_spl();

} // namespace tuneloft
