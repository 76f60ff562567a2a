// The help pictures of the configuration dialog: how two drivers can be
// mounted in a box, and how they can be wired to an amplifier.
#pragma once

namespace tuneloft {

// The three setup pictures, one after another; Esc stops, any other key
// shows the next.
void configuration_help();
// The four wiring pictures, in the same way.
void wiring_help();

// Each opens a graphics screen, draws one picture and returns the key that
// was pressed; the screen stays open for the caller to close.
char draw_standard_setup();
char draw_push_pull_setup();
char draw_isobaric_setup();
char draw_parallel_inphase();
char draw_parallel_outphase();
char draw_series_inphase();
char draw_series_outphase();

// The amplifier and the two loudspeakers seen from the front.
void draw_wiring_speakers();
// An enclosure outline, 100 x 162, top left corner at (x, y).
void draw_box(int x, int y);
// A loudspeaker in side view, its mouth on the vertical through x, facing
// left (magnet to the right) or right (magnet to the left).
void draw_lh_speaker(int x, int y);
void draw_rh_speaker(int x, int y);

} // namespace tuneloft
