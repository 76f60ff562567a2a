// Opens the window backend from the window module, which is loaded only
// here, when a window is asked for: a run in the terminal or a script never
// loads SDL2 and the desktop libraries behind it.
#pragma once

#include "platform/backend.hpp"

#include <memory>
#include <string>

namespace tuneloft {

// The window's backend from the module of this installation: beside the
// program (in the library directory of its own prefix, so that a package
// unpacked anywhere, or the build tree, loads its own), else in the
// directory it was built for. Nothing, with the reason in one line in
// `error`, when the module is missing or cannot be loaded or the window
// cannot be opened.
std::unique_ptr<backend> open_window_backend(std::string& error);

} // namespace tuneloft
