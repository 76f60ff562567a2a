// A design from what a user chose and typed: the configuration of the
// driver (its arrangement, wiring and box with their alignment), then each
// edit in a fixed order (volume, system Q, Q loss, port frequency, duct,
// amplifier power), each as its editor makes it and refuses it, the response
// computed again after each as the workbench does.
#pragma once

#include "design_file/saved_design.hpp"
#include "engine/records.hpp"

#include <string>
#include <vector>

namespace tuneloft {

struct built_design {
    box t{};
    // What the editors would have said without refusing: a dropped duct,
    // a power above the driver's rating.
    std::vector<std::string> warnings;
};

// refused_input with the editor's words for an edit it refuses.
built_design build_design(const saved_design& recipe);

} // namespace tuneloft
