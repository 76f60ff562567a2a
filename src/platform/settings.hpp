// The settings of a run, all from the environment: where the program shows
// itself, how the terminal shows graphics screens, where snapshots go.
#pragma once

#include <optional>
#include <string>

namespace tuneloft {

enum class display_kind { terminal, window, script };
enum class graphics_protocol { automatic, kitty, sixel, symbols };

// TUNELOFT_DISPLAY: terminal | window | script. Unset, the terminal, or,
// where `window_available`, the window when there is no terminal on standard
// input but a desktop display. Nothing for a value it does not know.
std::optional<display_kind> display_setting(bool window_available);
// The value of TUNELOFT_DISPLAY as typed, for messages.
std::string display_setting_text();
// TUNELOFT_GRAPHICS: auto | kitty | sixel | symbols; nothing for an unknown
// value.
std::optional<graphics_protocol> graphics_setting();

} // namespace tuneloft
