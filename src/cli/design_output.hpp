// What `design` prints for a design: the workbench's report and a metric
// summary as text, every input and result as JSON, the extended quantities
// as CSV, and the frequency-response and impedance files crossover tools
// read (FRD: frequency, SPL in dB, phase in degrees; ZMA: frequency, ohms,
// phase in degrees).
#pragma once

#include "cli/design_recipe.hpp"
#include "design_file/saved_design.hpp"
#include "engine/extended_response.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tuneloft {

// A design with its extended quantities on a grid.
struct design_result {
    saved_design recipe;
    built_design built;
    std::vector<extended_point> extended;
};

design_result design_result_of(const saved_design& recipe, const std::vector<double>& grid);

// The peaks over the grid, each with its frequency.
struct peak {
    double value = 0;
    double frequency_hz = 0;
};
struct design_summary {
    double volume_l = 0;
    peak excursion_mm;
    double xmax_mm = 0;
    std::optional<peak> port_velocity_m_s; // ported with a duct
    peak group_delay_ms;
    peak impedance_min_ohm;
    peak impedance_max_ohm;
};
design_summary summary_of(const design_result& d);

std::string design_text(const design_result& d);
nlohmann::ordered_json design_json(const design_result& d);
std::string extended_csv(const design_result& d);
std::string frd_text(const design_result& d);
std::string zma_text(const design_result& d);

} // namespace tuneloft
