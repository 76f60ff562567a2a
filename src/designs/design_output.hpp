// What `design` prints for a design: the workbench's report (or the like
// for the other boxes) and a metric summary as text, every input and result
// as JSON, the extended quantities as CSV, and the frequency-response and
// impedance files crossover tools read (FRD: frequency, SPL in dB, phase in
// degrees; ZMA: frequency, ohms, phase in degrees); with the builder's
// numbers when asked.
#pragma once

#include "design_file/saved_design.hpp"
#include "designs/design_recipe.hpp"
#include "engine/box_builder.hpp"
#include "engine/drive_limits.hpp"
#include "engine/extended_response.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tuneloft {

// What the builder's numbers are asked with; defaults where not given.
struct build_request {
    std::optional<double> driver_displacement_m3; // all drivers; else from the piston
    double bracing_fraction = default_bracing_fraction;
    double panel_m = default_panel_m;
    box_ratio ratio = golden_ratio;
    double port_velocity_limit_m_s = default_port_velocity_limit_m_s;
};

struct build_numbers {
    build_request request;
    enclosure_plan plan;
    std::optional<cutout_checks> cutout; // where the record gives the piston's diameter
    int duct_count = 0;
    double duct_area_m2 = 0, duct_length_m = 0;
    double duct_diameter_m = 0; // one duct's, as a round one of its area
    std::optional<duct_checks> duct;
    std::vector<std::string> warnings; // the cut-out's, then the duct's
};

// A design with its extended quantities on a grid.
struct design_result {
    saved_design recipe;
    built_design built;
    std::vector<extended_point> extended;
    std::vector<double> radiator_excursion_mm; // passive radiators only
    // At each point the level and the power at the largest drive, up to the
    // amplifier's, that keeps the peaks within the limits.
    drive_limits limits;
    std::vector<limited_level> limited;
    // Where the small-signal response and the limited one rise through
    // -3 dB; NaN where they do not (a bandpass box has its passband instead).
    double minus3db_hz = 0;
    double limited_minus3db_hz = 0;
    double limited_reference_db = 0; // what the limited point is 3 dB below
    std::optional<build_numbers> build;
};

// `max_port_velocity_m_s` is the port's limit for the limited level and the
// builder's duct check.
design_result design_result_of(const saved_design& recipe, const std::vector<double>& grid,
                               const build_request* build = nullptr,
                               double max_port_velocity_m_s = default_port_velocity_limit_m_s);

// The peaks over the grid, each with its frequency.
struct peak {
    double value = 0;
    double frequency_hz = 0;
};
struct passband {
    double lower_hz = 0, upper_hz = 0; // -3 dB from the peak; NaN where not found
    peak spl_db;
    double gain_db = 0; // over the driver closed in the rear chamber, at the peak
};
struct design_summary {
    double volume_l = 0; // the box, or a bandpass box's rear chamber
    double front_l = 0;  // bandpass only
    peak excursion_mm;
    double xmax_mm = 0;
    peak max_spl_db;                       // the highest level within the limits
    std::optional<peak> port_velocity_m_s; // a port with its duct sized
    peak group_delay_ms;
    peak impedance_min_ohm;
    peak impedance_max_ohm;
    std::optional<passband> bandpass;
    std::optional<double> radiator_tuning_hz;
    std::optional<peak> radiator_excursion_mm;
    std::vector<std::string> warnings; // beyond the editors' (a radiator past its Xmax)
};
design_summary summary_of(const design_result& d);

// The report lines: the workbench's own for its two boxes, in UTF-8 as
// driver_text shows a record's texts.
std::vector<std::string> report_of(const design_result& d);
// "ported 44.7 l, 32.8 Hz" and the like, for legends and tables.
std::string box_summary(const design_result& d);
// True when any point has an air speed in a port.
bool has_port_speeds(const design_result& d);

std::string design_text(const design_result& d);
nlohmann::ordered_json design_json(const design_result& d);
// design_json(d).dump(2) and a line end, written faster: what `design --json`
// prints and the web API answers.
std::string design_json_text(const design_result& d);
std::string extended_csv(const design_result& d);
// The SPL and phase at the design's own drive, or at `amplifier_v` volts
// rms (2.83 V, as crossover tools expect, where no drive was asked for).
inline constexpr double frd_default_v = 2.83;
std::string frd_text(const design_result& d, std::optional<double> amplifier_v = std::nullopt);
std::string zma_text(const design_result& d);
// "460 W" or "2.83 V": what drives the extended quantities.
std::string drive_text(const design_drive& drive);

} // namespace tuneloft
