// The lock of a directory of kept designs: an flock on its .tuneloft.lock,
// which the 80x25 workbench holds from entering it to leaving it and the
// web server takes for each write, so that neither changes the files while
// the other keeps its designs there. flock rather than a lock file made and
// removed: the kernel gives it back when the program ends in any way (a
// kill, a crash), so no stale lock ever stands in the way; and unlike a
// record lock (fcntl) it is not lost when the program closes another
// descriptor of the same file.
#pragma once

#include <string>

namespace tuneloft {

inline constexpr const char* design_dir_lock_name = ".tuneloft.lock";

struct design_dir_lock {
    int fd = -1;                 // holds the lock; -1 when not taken
    bool held_elsewhere = false; // another program holds it
    std::string why;             // why it was not taken, else empty
};

// Takes the lock of `directory` (made, one level, when missing) without
// waiting. A file system without locks is used unlocked, as the data file
// is: the descriptor is kept all the same.
design_dir_lock take_design_dir_lock(const std::string& directory);

// Gives the lock back.
void release_design_dir_lock(design_dir_lock& lock);

} // namespace tuneloft
