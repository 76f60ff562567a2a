// The workbench's designs kept as files: while TUNELOFT_DESIGN_DIR names a
// directory, it holds exactly the workspace's designs as 1.json to 4.json
// after every change, so that tuneloft-cli can plot and export designs made
// on the workbench. Nothing is shown: a directory that cannot be written is
// passed over, as if the setting were not there.
#pragma once

#include "workbench/workspace.hpp"

#include <string>
#include <vector>

namespace tuneloft {

struct kept_designs {
    std::string directory;          // empty when the setting is off
    std::vector<std::string> texts; // the files last kept, slot by slot
    bool in_step = true;            // false after a failed write: try again
};

// The designs as they stand on entering the workbench, taken as kept: the
// files of an earlier run stay until the first change, so that they can
// still be plotted after the program was left.
kept_designs designs_kept_on_entry(const design_workspace& w);

// After a key: when the workspace's designs are not those last kept, writes
// each one (slot i as i+1.json) and removes the files of empty slots. Only
// 1.json to 4.json are touched.
void keep_designs(kept_designs& kept, const design_workspace& w);

} // namespace tuneloft
