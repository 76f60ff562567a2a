// The design workbench: up to four designs, their report and commands.
#pragma once

namespace tuneloft {

// Empties the workspace (or fills it with the designs kept in
// TUNELOFT_DESIGN_DIR) and runs the workbench until the user leaves it.
void build_box();
// The workbench's cycle on the designs already in the workspace, until the
// user leaves it; build_box runs it on the workspace it opened with.
void run_workbench();

} // namespace tuneloft
