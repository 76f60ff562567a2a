// The open graphics screen as the console and the backends see it.
#pragma once

namespace tuneloft {

struct surface;

// Whether a graphics screen is open (drawn to, and kept by snapshots).
bool graphics_screen_open();
// The surface while an open graphics screen can be shown, otherwise null.
const surface* shown_graphics_surface();
// The surface as last drawn, open or not.
const surface& graphics_surface();
// Forgets any open screen and clears the surface (tests, a new session).
void reset_graphics();

} // namespace tuneloft
