// A plot-like graphics screen drawn through the graphics operations, for the
// tests of the terminal's pictures: the frame of a response plot, its level
// labels at x = 413, the legend from row 290 down, ten pixels a line, and
// the hint at row 340, with a curve for each design.
#pragma once

namespace tuneloft::testing {

// Draws on the open graphics screen; `designs` is 1 to 4.
void draw_sample_plot(int designs);

} // namespace tuneloft::testing
