// The frame the three plot screens share, the dot plotters of the three
// curves and the legend line of one design. They draw into an open graphics
// screen and never open or close one.
#pragma once

#include "engine/records.hpp"

#include <cstdint>

namespace tuneloft {

// A curve as a design stores it: entry i belongs to 10 + i Hz.
using curve = std::int16_t[curve_points];

// The column of a frequency on the logarithmic axis: 10 Hz at 10, 100 Hz at
// 310, 200 Hz at 400.
int frequency_x(int frequency);

// The grid from 10 Hz to 200 Hz, the frequency labels, the legend header and
// the exit hint.
void draw_graph();
// One dot per entry, not joined and not clipped: `response` in tenths of a
// dB (0 dB on row 150), `maxresponse` in tenths of a dB SPL (115 dB on row
// 150), `maxpower` in watts (270 W on row 150).
void draw_curve(const curve& t, int color);
void spl_draw_curve(const curve& t, int color);
void watt_draw_curve(const curve& t, int color);
// The legend line of the design in slot `num` (0 to 3), at row 300 + 10 num.
void enclosure_graphics(box t, int color, int num);

} // namespace tuneloft
