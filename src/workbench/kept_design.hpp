// A kept design back on the workbench, made as the user made it there: the
// driver configured for its arrangement, wiring and box, then each edit in
// the order volume, system Q, Q loss, port frequency, duct, amplifier power,
// through the editors' own functions, the response computed again after
// each as the workbench does. Built with the program, so that each build
// computes it on its own unit.
#pragma once

#include "design_file/saved_design.hpp"
#include "engine/records.hpp"

#include <optional>
#include <string>

namespace tuneloft {

// The workbench's design from a kept one. Nothing for a design the
// workbench has no editor for (a bandpass or passive-radiator box, a
// high-pass, a count of ducts), a driver text it could not show (a control
// character), or an edit its editor refuses or would change (a duct too
// short); `why` then says which, in a few words.
std::optional<box> workbench_design_of(const saved_design& d, std::string& why);

} // namespace tuneloft
