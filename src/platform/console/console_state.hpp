// The console's screen model as backends and tests see it.
#pragma once

#include "platform/console/text_screen.hpp"

namespace tuneloft {

text_screen& console_screen();
// A fresh screen: light grey on black, whole-screen window, no pending scan
// code.
void reset_console();

} // namespace tuneloft
