/*
 * Sorts a design's DC resistance into a load class, by thresholds that differ with the wiring.
 */
#include "workbench/amplifier_load.hpp"

namespace tuneloft {

int nominal_load_ohms(const box& t, bool with_two_ohm_single_class) {
    if (t.design_type == box_type::single) {
        if (with_two_ohm_single_class && t.s.re <= 2)
            return 2;
        return t.s.re <= 4 ? 4 : 8;
    }
    if (t.wiring == wiring_type::series) {
        double load = t.s.re * 2;
        return load <= 4 ? 4 : load <= 8 ? 8 : 16;
    }
    // Two drivers of 6.4 ohms give 3.2, so class 4.
    double load = t.s.re / 2;
    return load <= 1 ? 1 : load <= 2 ? 2 : 4;
}

} // namespace tuneloft
