/*
 * Replaces infinities and NaNs in a design's fields with zero.
 */
#include "workbench/design_values.hpp"

#include <cmath>
#include <initializer_list>

namespace tuneloft {

namespace {

void keep_finite(double& value) {
    if (!std::isfinite(value))
        value = 0;
}

} // namespace

void clear_non_finite_values(box& t) {
    // Addresses, not values, so that keep_finite writes into the design itself.
    for (double* value : {&t.qloss, &t.fb, &t.vb, &t.f3, &t.duct_length, &t.duct_area, &t.fc,
                          &t.qtc, &t.vas, &t.slope})
        keep_finite(*value);
}

} // namespace tuneloft
