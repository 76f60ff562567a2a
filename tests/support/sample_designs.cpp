/*
 * Supplies drivers and boxes with known or repeatable values. make_driver fills a record from a
 * few parameters, and make_design runs such a record through the engine's configuration and
 * response; the ten-inch example is set field by field instead.
 */
#include "support/sample_designs.hpp"

#include "engine/alignments.hpp"
#include "engine/response.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tuneloft::testing {

namespace {

// Cuts the text to N - 1 characters so that the terminating zero still fits.
template <std::size_t N> void copy_text(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace

driver make_driver(std::string_view brand, std::string_view model, double qts, double fs,
                   double vas, double re, std::int16_t rms) {
    driver d{};
    copy_text(d.brand, brand);
    copy_text(d.model, model);
    copy_text(d.name, "test driver");
    d.qts = qts;
    // These factors keep 1/Qts = 1/Qes + 1/Qms, since 1/1.1 + 1/11 = 1.
    d.qes = qts * 1.1;
    d.qms = qts * 11;
    d.fs = fs;
    d.vas = vas;
    d.re = re;
    d.rms = rms;
    d.size = 10;
    d.xmax = 0.25;
    return d;
}

box make_design(const driver& d, box_type arrangement, enclosure_type enclosure,
                wiring_type wiring) {
    box t{};
    t.s = d;
    configure(t, arrangement, wiring, enclosure);
    t.amp_rms = d.rms;
    // Comes last, because the response depends on the configured box and on amp_rms.
    compute_response(t);
    return t;
}

driver random_consistent_driver(std::mt19937& random) {
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    driver d{};
    d.fs = uniform(15, 90);
    d.qts = uniform(0.2, 1.0);
    // Qes stays above Qts, so Qms is positive and finite: a factor of 1.02 gives 51 times Qts, 1.8
    // gives 2.25 times.
    d.qes = d.qts * uniform(1.02, 1.8);
    d.qms = 1 / (1 / d.qts - 1 / d.qes);
    d.vas = uniform(0.1, 12);
    d.re = uniform(2, 16);
    d.size = uniform(3, 18);
    d.xmax = uniform(0.05, 0.8);
    return d;
}

driver ten_inch_example_driver() {
    driver d{};
    d.fs = 30;
    d.qts = 0.3;
    d.qes = 0.33;
    d.qms = 1 / (1 / 0.3 - 1 / 0.33);
    d.vas = 2;
    d.re = 6;
    d.size = 10;
    d.xmax = 0.25;
    d.rms = 100;
    return d;
}

box ten_inch_ported_example() {
    box t{};
    t.s = ten_inch_example_driver();
    t.vas = 2;
    t.vb = 0.9472383;
    t.fb = 37.2358623;
    t.qloss = 7;
    t.enclosure = enclosure_type::ported;
    t.design_type = box_type::single;
    t.amp_rms = 100;
    return t;
}

} // namespace tuneloft::testing
