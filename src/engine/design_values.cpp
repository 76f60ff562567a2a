#include "engine/design_values.hpp"

#include "engine/showable_value.hpp"

#include <array>
#include <cmath>

namespace tuneloft {

namespace {

// The design's own reals, those the alignment and the editors compute.
constexpr std::array<double box::*, 10> design_reals = {
    &box::qloss,     &box::fb, &box::vb,  &box::f3,  &box::duct_length,
    &box::duct_area, &box::fc, &box::qtc, &box::vas, &box::slope};

void keep_finite(double& value) {
    if (!std::isfinite(value))
        value = 0;
}

} // namespace

void clear_non_finite_values(box& t) {
    for (double box::*value : design_reals)
        keep_finite(t.*value);
}

bool changed_values_showable(const box& before, const box& after) {
    for (double box::*value : design_reals) {
        // A NaN differs from everything, itself included, so it is checked.
        bool changed = !(after.*value == before.*value);
        if (changed && !is_showable(after.*value))
            return false;
    }
    return true;
}

} // namespace tuneloft
