// Snapshots: while TUNELOFT_SNAPSHOT_DIR names a directory, every graphics
// screen waiting for a key is written there as NNNN.png, numbered on from the
// highest number already there.
#pragma once

#include <string>

namespace tuneloft {

struct surface;

// The next free file name in the directory: one above the highest NNNN.png.
std::string next_snapshot_path(const std::string& directory);
// Writes a snapshot when the setting asks for one. A directory that cannot be
// written to is skipped: the plot on the screen matters more.
void write_snapshot_if_wanted(const surface& s);

} // namespace tuneloft
