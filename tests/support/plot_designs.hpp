// Workspaces for the plot tests, of designs computed by the design engine:
// one design, and four different designs with the third one current.
#pragma once

#include "workbench/workspace.hpp"

namespace tuneloft::testing {

// A closed box for a driver of Fs 30 Hz and Qts 0.5 (system Q 0.707).
design_workspace one_design();
// That design; a ported box for Fs 30 Hz, Qts 0.3, Vas 2 cubic feet; an
// isobaric ported pair; a push/pull closed pair whose maker's name fills its
// whole field. Design 3 (slot 2) is current.
design_workspace four_designs();

} // namespace tuneloft::testing
