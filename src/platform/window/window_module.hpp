// The seam between the program and the window module. The module holds the
// window backend and everything of SDL2, so that only a run that shows a
// window loads those libraries; the program finds the module in its own
// installation (window_loader) and asks it for the backend through one C
// function, the only name the module exports.
#pragma once

#include <cstddef>

namespace tuneloft {
class backend;
}

extern "C" {

// Opens the window and returns its backend, to be deleted through
// `backend`'s virtual destructor. Returns null when it cannot, with the
// reason in one line ("cannot open a window: ...") in `error`, cut to
// `error_size` bytes and always terminated. A module of another version than
// `program_version` refuses: the program and the module share the layout of
// the console and surface models.
using tuneloft_open_window_function = tuneloft::backend* (*)(const char* program_version,
                                                             char* error, std::size_t error_size);
}

namespace tuneloft {

inline constexpr char window_module_entry[] = "tuneloft_open_window";

} // namespace tuneloft
