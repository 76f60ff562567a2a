// A driver fitted to its measured impedance, as a front-end reads, shows and
// keeps it: the measurement files read and refused in words, the fit in free
// air and, with a second measurement (a known mass on the cone, or a known
// closed box) or a given Mms or Vas, the moving mass, force factor,
// compliance and Vas; then the report's text, its JSON, the fitted model's
// impedance as ZMA, a plot of measurement and fit together, and the driver
// as a record with its extras (voice coil, Bl, Mms, Sd) for a kept design
// or a data file.
#pragma once

#include "design_file/saved_design.hpp"
#include "designs/driver_import.hpp"
#include "designs/plot_drawing.hpp"
#include "engine/driver_mechanics.hpp"
#include "engine/impedance_fit.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tuneloft {

struct measurement_file {
    std::string name; // as given, for the messages
    impedance_measurement measurement;
};

// The measurement a file holds; refused_input naming the file (and its line)
// for one that is none, command_failure when it cannot be read.
measurement_file read_measurement_file(const std::string& filename);

enum class second_measurement { none, added_mass, closed_box };

struct fit_request {
    measurement_file free_air;
    double re_ohm = 0; // a meter's DC resistance; 0: fitted
    second_measurement method = second_measurement::none;
    measurement_file second; // with the mass on the cone, or in the box
    double added_mass_kg = 0;
    double box_volume_m3 = 0;
    // Without a second measurement; 0 for none given.
    double mms_kg = 0;
    double vas_m3 = 0;
    double sd_m2 = 0; // the piston's area; 0: not given
};

struct driver_fit {
    fit_request request;
    fit_result free_air;
    std::optional<fit_result> second;
    // Known with a second measurement, or with Mms, or with Vas and Sd.
    std::optional<driver_mechanics> mechanics;
    // Said in one line each: a fit on the magnitude alone is less certain.
    std::vector<std::string> warnings;
};

// Fits the request's measurements; refused_input in one line for any
// measurement the model cannot follow and for impossible inputs (two ways to
// the mass, a mass that did not lower fs, a box that did not raise it).
driver_fit fit_driver(const fit_request& request);

// The report: fs, Re, the Q values, Le and the coil's own parameters, the
// mechanical values where known, and the fit's rms error.
std::string fit_text(const driver_fit& f);
// The keys fs_hz, re_ohm, qes, qms, qts, bl_tm, mms_g, cms_mm_per_n,
// rms_kg_s, vas_l, sd_cm2, le_mh (null where not known), the coil's
// vc_k_ohm_sn and vc_n, fit_error_percent, and how the fit was made.
nlohmann::ordered_json fit_json(const driver_fit& f);
// The fitted model's impedance on the measurement's frequencies.
std::string fit_zma_text(const driver_fit& f);
// The measurement and the fitted model as two curves of an impedance and a
// phase panel (the phase only of the model when the measurement has none).
plot_contents fit_plot(const driver_fit& f);

// What names a fitted driver and what no measurement gives.
struct fitted_names {
    std::string brand, model, notes; // UTF-8
    double xmax_mm = 0;              // 0: not known
    double power_w = 0;              // 0: not known
};

struct fitted_driver {
    driver s{};
    driver_extras extras;
    std::vector<std::string> notes; // what the record's checks changed (a text cut)
};

// The fitted driver as a record (Vas in cubic feet, the piston's diameter
// as its size), checked as an import checks a row, with its coil, Bl, Mms and
// Sd as extras. refused_input when the record cannot be made: without Vas
// and Sd (a second measurement, --mms or --vas, and the piston), or for a
// value the record cannot hold.
fitted_driver fitted_driver_of(const driver_fit& f, const fitted_names& names);

// A kept design of the fitted driver in its recommended box.
saved_design fitted_design(const fitted_driver& d);

} // namespace tuneloft
