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

// The 10-inch example of the references: fs 30 Hz, Qts 0.3 from Qes 0.33
// and the Qms that gives it, Vas 2 cubic feet, Re 6 ohms, Xmax 0.25 inch,
// 100 W.
driver ten_inch_example_driver();
// That driver alone in its aligned ported box (0.9472383 cubic feet tuned
// to 37.2358623 Hz, Q loss 7) at 100 W; no duct, no response computed.
box ten_inch_ported_example();

// The sample file's Nordwave NW-10, an 8.1-inch woofer (fs 28.4 Hz, Qts
// 0.325, Vas 2.65 cubic feet), in a design record of one driver with its
// Vas, nothing else set: what the solver's and the circuits' fingerprints
// and benchmarks start from. Inline, so that each engine's build of a
// fingerprint computes with its own.
inline box nordwave_woofer_record() {
    box t{};
    t.s.qes = 0.35;
    t.s.qms = 4.49;
    t.s.qts = 0.325;
    t.s.vas = 2.65;
    t.s.fs = 28.4;
    t.s.xmax = 0.254;
    t.s.re = 5.81;
    t.s.size = 8.1;
    t.vas = t.s.vas;
    return t;
}

} // namespace tuneloft::testing
