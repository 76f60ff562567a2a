// libFuzzer target for the kept design's reader: any bytes as a kept
// design file. The reader must stay within its bounds on any input (the
// sanitizers check the accesses and the stack; nesting and size are bounded
// before the parse), every refusal must be one line without a control
// character a terminal would act on, and a design that loads must save
// again to the same bytes: its text loads to the same design, and saving
// that gives the same text.
#include "design_file/saved_design.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool shows_safely(const std::string& line) {
    for (char c : line) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return false;
    }
    return !line.empty();
}

bool same_numbers(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof *a) == 0);
}

bool same_design(const tuneloft::saved_design& a, const tuneloft::saved_design& b) {
    const tuneloft::design_edit_values& x = a.edits;
    const tuneloft::design_edit_values& y = b.edits;
    return std::memcmp(&a.s, &b.s, sizeof a.s) == 0 &&
           std::memcmp(&a.extras, &b.extras, sizeof a.extras) == 0 &&
           a.arrangement == b.arrangement && a.wiring == b.wiring && a.enclosure == b.enclosure &&
           a.other == b.other && same_numbers(x.volume_ft3, y.volume_ft3) &&
           same_numbers(x.volume_l, y.volume_l) && same_numbers(x.qtc, y.qtc) &&
           same_numbers(x.qloss, y.qloss) && same_numbers(x.tuning_hz, y.tuning_hz) &&
           same_numbers(x.duct_area_in2, y.duct_area_in2) &&
           same_numbers(x.duct_count, y.duct_count) && same_numbers(x.power_w, y.power_w) &&
           same_numbers(a.rear_l, b.rear_l) && same_numbers(a.front_l, b.front_l) &&
           a.radiator.has_value() == b.radiator.has_value() &&
           a.highpass.has_value() == b.highpass.has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<tuneloft::saved_design> design = tuneloft::parse_saved_design(text, error);
    if (!design) {
        require(shows_safely(error));
        return 0;
    }
    for (double v : {design->s.fs, design->s.qes, design->s.qms, design->s.qts, design->s.vas,
                     design->s.re, design->s.size})
        require(std::isfinite(v) && v > 0);
    require(design->s.xmax >= 0);
    std::string saved = tuneloft::saved_design_text(*design);
    std::optional<tuneloft::saved_design> again = tuneloft::parse_saved_design(saved, error);
    require(again.has_value());
    require(same_design(*design, *again));
    require(tuneloft::saved_design_text(*again) == saved);
    return 0;
}
