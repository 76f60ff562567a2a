// Drivers and designs of known values for the tests of the design engine;
// only the engine is used, so the engine's own tests share them.
#pragma once

#include "engine/records.hpp"

#include <random>
#include <string_view>

namespace tuneloft::testing {

// A driver with the given name and parameters; the texts are cut to fit.
driver make_driver(std::string_view brand, std::string_view model, double qts, double fs,
                   double vas, double re = 6.0, std::int16_t rms = 100);

// The driver put in a box with the arrangement and wiring, configured as a
// closed or ported box as the configuration dialog does it, and its response
// computed with amp_rms = s.rms.
box make_design(const driver& d, box_type arrangement, enclosure_type enclosure,
                wiring_type wiring = wiring_type::parallel);

// A random driver of realistic parameters whose total Q is consistent with
// its electrical and mechanical Q (fs, Qts, Qes, Vas, Re, size and Xmax
// drawn in that order).
driver random_consistent_driver(std::mt19937& random);

} // namespace tuneloft::testing
