// The workbench's designs kept as files from one visit to the next: while
// TUNELOFT_DESIGN_DIR names a directory, the workbench opens with the
// designs kept there as 1.json to 4.json, and after every change the
// directory holds the workspace's designs, so that they come back and that
// tuneloft-cli can plot and export them.
//
// - The directory is locked (flock on its .tuneloft.lock) from entering the
//   workbench to leaving it; a second program that cannot take the lock
//   keeps nothing there, as if the setting were not there.
// - A file that cannot be read as a workbench design is left as it is: its
//   design is not loaded, and its name is used only when the workspace holds
//   more designs than the other names can take. Design k of the workspace is
//   kept in the k-th name of 1.json to 4.json that is not so left, then in
//   those that are.
// - A failure to keep is said once a visit, and the workbench goes on.
// Only 1.json to 4.json (their temporary files) and the lock file are
// touched. Without the setting nothing here shows or writes anything.
#pragma once

#include "design_file/design_dir_lock.hpp"
#include "workbench/workspace.hpp"

#include <array>
#include <string>
#include <vector>

namespace tuneloft {

// The width every line given here fits: the 80-column window, less one
// column so that no line reaches its edge.
inline constexpr std::size_t kept_line_width = 79;

// On entering the workbench: the lock, then the designs kept, loaded into
// the empty workspace `w` in the order of their files, the last current.
// The lines to show first: each file left as it is, or why nothing will be
// kept.
std::vector<std::string> open_design_dir(design_workspace& w);

// After a key: keeps the workspace's designs when they are not those last
// kept. The line to show after the first failure of the visit, otherwise
// empty.
std::string keep_designs(const design_workspace& w);

// The first line of the leaving question.
std::string leaving_warning();

// On leaving the workbench: the lock is given back.
void close_design_dir();

// As at program start, for tests (the lock is given back).
void reset_design_dir();

// The slot (0 for 1.json) that keeps each of `count` designs: the slots not
// `left` first, in order, then those left.
std::vector<int> slots_keeping(const std::array<bool, design_slots>& left, int count);

// `text` in at most `width` bytes: control characters shown as "?", and
// when too long its beginning replaced by "...", so that the end of a path,
// its most telling part, stays.
std::string shown_tail(const std::string& text, std::size_t width);

} // namespace tuneloft
