// Where the texts of a graphics screen go when the screen is shown as
// characters: a picture of a few hundred pixel rows shrinks onto a few dozen
// character rows, and texts that are only ten pixels apart (the legend lines
// of a plot) would land on one row and overwrite each other.
#pragma once

#include <vector>

namespace tuneloft {

// The character row of each line of text. `centres` are the pixel rows of
// the lines' middles, ascending and distinct, in a picture `height` pixels
// high shown on `rows` character rows. The lines keep their order and each
// gets a row of its own: a line goes to the row its middle falls on, or the
// next free one below. Where that would run past the last row, the picture's
// rows are taken a little smaller, evenly, until it does not, so that lines
// far apart (the level labels of a plot) stay evenly spaced. With more lines
// than rows they share rows, top and bottom rows first.
std::vector<int> text_line_rows(const std::vector<int>& centres, int height, int rows);

} // namespace tuneloft
