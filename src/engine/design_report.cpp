/*
 * Puts a design into words, reading its stored values and changing none. design_report opens with
 * the driver and arrangement, adds the box lines that fit the enclosure, then the cut-off, and
 * ends with the texts of amplifier_lines, the last of which carries load_text. Only the load and
 * the total power are worked out here, so after an edit the response must be computed before the
 * report is made.
 */
#include "engine/design_report.hpp"

#include "engine/design_edits.hpp"
#include "engine/formatted_text.hpp"

namespace tuneloft {

namespace {

const char* arrangement_text(box_type type) {
    switch (type) {
    case box_type::single:
        return "Single driver configuration.";
    case box_type::isobaric:
        return "Double driver isobaric configuration.";
    case box_type::push_pull:
        return "Double driver push/pull configuration.";
    case box_type::side_by_side:
        return "Double driver side by side configuration.";
    }
    return "";
}

} // namespace

std::string load_text(const box& t) {
    int ohms = nominal_load_ohms(t, false);
    return formatted("%d %s.", ohms, ohms == 1 ? "ohm" : "ohms");
}

std::string driver_line(const box& t) {
    return formatted("%s %s %s", t.s.brand, t.s.model, t.s.name);
}

std::string arrangement_line(const box& t) {
    return arrangement_text(t.design_type);
}

std::vector<std::string> amplifier_lines(const box& t) {
    if (t.design_type == box_type::single)
        return {formatted("The amplifier is supplying %d watts at ", t.amp_rms) + load_text(t)};
    // amp_rms is one driver's share: 50 reports 50 watts to each driver and a total of 100.
    return {formatted("The amplifier is supplying %d watts to each driver for a", t.amp_rms),
            formatted(" total of %d watts at ", 2 * t.amp_rms) + load_text(t)};
}

std::vector<std::string> design_report(const box& t) {
    std::vector<std::string> lines{driver_line(t), arrangement_line(t)};
    if (is_true(t.change))
        lines.push_back(formatted("The box volume is %.2lf cubic feet.", t.vb));
    else
        lines.push_back(formatted("The optimum box volume is %.2lf cubic feet.", t.vb));
    if (t.enclosure == enclosure_type::ported) {
        lines.push_back(formatted("The box frequency is %.1lf hz.", t.fb));
        // drop_negative_duct leaves the old area and length stored, so the flag decides here, not
        // the numbers.
        if (is_true(t.duct))
            lines.push_back(formatted("The duct is %.2lf square inches by %.2lf inches long.",
                                      t.duct_area, t.duct_length));
    } else {
        lines.push_back(formatted("The system Q is %.1lf.", t.qtc));
    }
    lines.push_back(formatted(
        "The cut off frequency is %.1lf hz at a slope of - %.1lf decibels/octave.", t.f3, t.slope));
    // The returned vector lives until the loop ends, so its strings can be moved out.
    for (std::string& line : amplifier_lines(t))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace tuneloft
