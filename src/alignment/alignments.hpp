// The first alignment of a box for the driver of a design: the textbook
// second-order closed box and fourth-order vented box.
#pragma once

#include "workbench/records.hpp"

namespace tuneloft {

// qtc, vb, fc, f3 and enclosure from s.qts, s.fs and the arrangement's vas.
void closed_alignment(box& t);
// vb, fb, f3, duct and enclosure; powers of Qts taken as exp(k nat_log(Qts)).
void ported_alignment(box& t);

} // namespace tuneloft
