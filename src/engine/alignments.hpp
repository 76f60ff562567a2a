// The first alignment of a box for the driver of a design: the textbook
// second-order closed box and fourth-order vented box, and the configuration
// of a design that chooses between them.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

// qtc, vb, fc, f3 and enclosure from s.qts, s.fs and the arrangement's vas.
void closed_alignment(box& t);
// vb, fb, f3, duct and enclosure; powers of Qts taken as exp(k nat_log(Qts)).
void ported_alignment(box& t);

// The compliance volume of an arrangement of drivers of `vas`: the driver's
// own for one, half of it isobaric, twice it push/pull and side by side.
double arrangement_vas(box_type arrangement, double vas);
// The box loss Q a new configuration starts with: 7 for a ported box, 10000
// (practically lossless) for a closed one.
double default_qloss(enclosure_type enclosure);
// The box type the configuration recommends first: closed for a total Q
// over 0.38.
enclosure_type recommended_enclosure(const driver& d);

// Configures the design around its driver `t.s`: the arrangement and its
// vas, the wiring of two drivers (a single driver's wiring is left as it
// was), the alignment of the box type, the default Q loss, and the volume
// marked as the optimum. Results that would not be finite are stored as 0.
void configure(box& t, box_type arrangement, wiring_type wiring, enclosure_type enclosure);

} // namespace tuneloft
