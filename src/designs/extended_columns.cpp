/*
 * Keeps one constant table of a design's quantities and looks rows up in it by quantity or by the
 * word a user types. Each row carries two plain function pointers, one that reads the value at a
 * grid point and one that tells whether the design has the quantity, so a caller asks the second
 * before it uses the first.
 */
#include "designs/extended_columns.hpp"

#include "designs/plain_text.hpp"

#include <algorithm>
#include <string>

namespace tuneloft {

namespace {

// With the member as a template argument, each instance is an ordinary function whose address fits
// extended_column::value.
template <double extended_point::*Field> double point_value(const design_result& d, std::size_t i) {
    return d.extended[i].*Field;
}

template <double limited_level::*Field>
double limited_value(const design_result& d, std::size_t i) {
    return d.limited[i].*Field;
}

double radiator_value(const design_result& d, std::size_t i) {
    // The vector is empty in a design without radiators, where any index is out of range, so
    // with_radiators has to be asked first.
    return d.radiator_excursion_mm[i];
}

bool always(const design_result&) {
    return true;
}

bool with_radiators(const design_result& d) {
    return !d.radiator_excursion_mm.empty();
}

constexpr extended_column columns[] = {
    {"frequency_hz", std::nullopt, "frequency", "Frequency", "Hz",
     point_value<&extended_point::frequency_hz>, always},
    {"response_db", plot_quantity::response, "response", "Response", "dB",
     point_value<&extended_point::response_db>, always},
    {"phase_deg", plot_quantity::phase, "phase", "Phase", "deg",
     point_value<&extended_point::phase_deg>, always},
    {"group_delay_ms", plot_quantity::group_delay, "group-delay", "Group delay", "ms",
     point_value<&extended_point::group_delay_ms>, always},
    {"spl_db", plot_quantity::spl, "spl", "SPL", "dB SPL", point_value<&extended_point::spl_db>,
     always},
    {"max_spl_db", plot_quantity::max_spl, "max-spl", "SPL within the limits", "dB SPL",
     limited_value<&limited_level::spl_db>, always},
    {"max_power_w", plot_quantity::max_power, "max-power", "Power within the limits", "W",
     limited_value<&limited_level::power_w>, always},
    {"excursion_mm", plot_quantity::excursion, "excursion", "Peak cone excursion", "mm",
     point_value<&extended_point::excursion_mm>, always},
    {"port_velocity_m_s", plot_quantity::port_velocity, "port-velocity", "Peak port air speed",
     "m/s", point_value<&extended_point::port_velocity_m_s>, has_port_speeds},
    {"radiator_excursion_mm", plot_quantity::radiator_excursion, "radiator-excursion",
     "Peak radiator excursion", "mm", radiator_value, with_radiators},
    {"impedance_ohm", plot_quantity::impedance, "impedance", "Impedance", "ohm",
     point_value<&extended_point::impedance_ohm>, always},
    {"impedance_phase_deg", plot_quantity::impedance_phase, "impedance-phase", "Impedance phase",
     "deg", point_value<&extended_point::impedance_phase_deg>, always},
};

std::string word_form(std::string_view word) {
    std::string w = lower_case(word);
    std::replace(w.begin(), w.end(), '_', '-');
    return w;
}

} // namespace

std::span<const extended_column> extended_columns() {
    return columns;
}

const extended_column& column_of(plot_quantity q) {
    for (const extended_column& c : columns)
        if (c.quantity == q)
            return c;
    // Reached only by a quantity without a row; it then gets the response, so that row has to stay
    // second in the table.
    return columns[1];
}

const extended_column* column_named(std::string_view word) {
    std::string wanted = word_form(word);
    // The frequency row has no quantity and is passed over, so "frequency" gives null. Only the
    // asked word is converted ("Max_SPL" to "max-spl"): the table's words are already in lower
    // case with dashes.
    for (const extended_column& c : columns)
        if (c.quantity && wanted == c.word)
            return &c;
    return nullptr;
}

} // namespace tuneloft
