// A text form of what a backend shows: the screen's rows as UTF-8, its
// colours run-length coded, the cursor, and for a graphics screen its size
// and fingerprint. Scripted runs print it; the tests compare it.
#pragma once

#include <string>

namespace tuneloft {

struct text_screen;
struct surface;

std::string dump_screen(const text_screen& text, const surface* graphics);

} // namespace tuneloft
