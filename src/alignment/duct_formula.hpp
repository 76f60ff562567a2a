// The length of port duct that tunes a box volume to its port frequency.
#pragma once

namespace tuneloft {

// Inches, for a total duct cross-section `area` (square inches), a tuning
// `fb` (Hz) and a box volume `vb` (cubic feet).
double duct_length_for(double area, double fb, double vb);

} // namespace tuneloft
