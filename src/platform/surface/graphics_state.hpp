// The open graphics screen as the console and the backends see it.
#pragma once

#include <string>
#include <vector>

namespace tuneloft {

struct surface;

// A text written with outtextxy on the open screen: its top left corner, its
// bytes (code page 437) and its colour. The terminal writes these as
// characters where it cannot show the pixels.
struct graphics_text {
    int x = 0;
    int y = 0;
    std::string text;
    int colour = 15;
    bool operator==(const graphics_text&) const = default;
};

// Whether a graphics screen is open (drawn to, and kept by snapshots).
bool graphics_screen_open();
// The surface while an open graphics screen can be shown, otherwise null.
const surface* shown_graphics_surface();
// The surface as last drawn, open or not.
const surface& graphics_surface();
// The texts written since initgraph, in the order they were drawn.
const std::vector<graphics_text>& graphics_texts();
// Forgets any open screen and clears the surface (tests, a new session).
void reset_graphics();

} // namespace tuneloft
