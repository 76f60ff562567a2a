/*
 * Computes the tuning length less an end correction, going negative when the correction is larger.
 */
#include "alignment/duct_formula.hpp"

#include <cmath>

namespace tuneloft {

double duct_length_for(double area, double fb, double vb) {
    double tuning_term = 2691 * area / (std::pow(fb, 2) * vb);
    return tuning_term - 0.88 * std::sqrt(area);
}

} // namespace tuneloft
