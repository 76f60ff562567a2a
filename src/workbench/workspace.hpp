// The design workspace: four design slots, the number of designs and the
// current design. Owned by the workbench; the editors, the response model and
// the plot screens reach the current design through it.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

inline constexpr int design_slots = 4;

struct design_workspace {
    box t[design_slots];
    std::int16_t count; // designs held, 0 to 4, in slots 0 to count - 1
    std::int16_t v;     // current design, or -1 when there is none
};

design_workspace& workspace();

// The current design; only valid while workspace().v >= 0.
box& current_design();

} // namespace tuneloft
