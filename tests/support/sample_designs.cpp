#include "support/sample_designs.hpp"

#include "engine/alignments.hpp"
#include "engine/response.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tuneloft::testing {

namespace {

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
    compute_response(t);
    return t;
}

} // namespace tuneloft::testing
