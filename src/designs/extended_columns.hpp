// The extended quantities of a design as columns, each once: its key (in
// JSON and CSV), its word in `plot --curves`, its panel's title and unit,
// and its value at a point of the design's grid. The JSON, the CSV, the
// plots and the help texts all walk this one table, so they cannot drift.
#pragma once

#include "designs/design_output.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace tuneloft {

enum class plot_quantity {
    response,
    phase,
    group_delay,
    spl,
    max_spl,
    max_power,
    excursion,
    port_velocity,
    radiator_excursion,
    impedance,
    impedance_phase,
};

struct extended_column {
    const char* key; // "excursion_mm"
    // Not a panel of its own (the frequency, the axis of every panel): none.
    std::optional<plot_quantity> quantity;
    const char* word;  // "excursion"
    const char* title; // "Peak cone excursion"
    const char* unit;  // "mm"
    double (*value)(const design_result& d, std::size_t point);
    // Whether the design has the quantity at all (the air speed only in a
    // port with its duct sized); without it the column is null or empty.
    bool (*present)(const design_result& d);
};

std::span<const extended_column> extended_columns();
// The column of a panel's quantity.
const extended_column& column_of(plot_quantity q);
// The column whose word is `word`; "-" and "_" count alike ("max_spl").
const extended_column* column_named(std::string_view word);

} // namespace tuneloft
