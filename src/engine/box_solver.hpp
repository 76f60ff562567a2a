// The box that gives a driver the deepest bass a builder's limits allow.
//
// Every box is computed with the lumped circuit at the amplifier's voltage.
// At each frequency of the grid the drive is turned down, as far as needed,
// to keep the cone within Xmax, the air in the ducts within the largest port
// velocity and passive radiators within theirs (the circuit is linear, so the
// voltage is scaled by min(1, xmax / x, vmax / v)). A box's figure is the
// lowest grid frequency f such that at every grid frequency from f up to
// 100 Hz this limited SPL stays within 3 dB of the limited SPL at 100 Hz,
// below it or above it: a hump more than 3 dB above the 100 Hz level ends
// the range as a dip does, since a builder hears it as boom.
//
// The search: a coarse grid over the box's volumes (log spaced from a
// twentieth of the driver's Vas, or a quarter of the largest volume when that
// is smaller, up to the largest volume) and tunings (log spaced from half to
// twice the driver's fs; a bandpass box's front chamber to three times), then
// finer grids around the best boxes found; Vas and fs are those of the
// circuit's driver. The lowest figure wins, ties going to the smaller box
// (all chambers together).
#pragma once

#include "engine/box_circuit.hpp"

#include <limits>
#include <optional>
#include <vector>

namespace tuneloft {

inline constexpr double solver_reference_hz = 100;
inline constexpr double solver_window_db = 3;

// The grid of frequency_grid(from_hz, to_hz, points_per_octave) with
// 100 Hz added where it falls between two of its points.
std::vector<double> solver_frequencies(double from_hz = 10, double to_hz = 200,
                                       int points_per_octave = 24);

// The ducts of a ported box or of a bandpass box's front chamber: `count`
// round ducts of `diameter_m` each. A diameter of 0 asks the solver to find
// it for each box: the narrowest ducts whose air speed stays within the
// limit wherever the excursion limit leaves the drive; where those would
// come out shorter than zero, the ducts of zero length (wider); where they
// would be longer than the largest length, the longest ducts allowed
// (narrower, and the port then limits the drive).
struct solver_duct {
    int count = 1;
    double diameter_m = 0;
};

struct solver_limits {
    double max_volume_m3 = 0; // all chambers together
    double max_port_velocity_m_s = default_port_velocity_limit_m_s;
    double max_duct_length_m = std::numeric_limits<double>::infinity(); // none by default
    double xmax_mm = 0;                                                 // the driver's
};

// What to solve. The circuit gives the kind of box, the driver, the voltage
// at the amplifier's power, the level offset, the impedance factor, the
// high-pass, the Q loss and, for passive radiators, the radiators (a
// radiator's xmax_mm of 0 means its excursion is not limited); its volumes,
// tuning and port area are the solver's. For a passive-radiator box with a
// Q loss, the loss is taken at the radiators' tuning of each volume.
struct solver_request {
    box_circuit circuit;
    solver_limits limits;
    solver_duct duct;
    std::vector<double> frequencies = solver_frequencies();
    int runners_up = 4; // at most
};

// One box the solver found, with its figures at the limited drive.
struct solved_box {
    box_circuit circuit;  // the request's, with this box's volumes, tuning and port area
    double volume_m3 = 0; // all chambers together
    double tuning_hz = 0; // the port's or the radiators'; 0 for a closed box
    int duct_count = 0;   // 0 without ducts
    double duct_diameter_m = 0;
    double duct_length_m = 0; // from duct_length_for
    double figure_hz = 0;
    double reference_spl_db = 0; // the limited SPL at 100 Hz
    double peak_excursion_mm = 0;
    double peak_port_velocity_m_s = std::numeric_limits<double>::quiet_NaN(); // NaN without ducts
    double peak_radiator_excursion_mm = std::numeric_limits<double>::quiet_NaN();
};

// Why a request was not solved; the caller words it.
enum class solver_refusal {
    none,
    max_volume_not_positive,        // not a finite number above zero
    power_not_positive,             // the circuit's voltage is not above zero
    xmax_not_positive,              // the driver's Xmax is not known
    driver_incomplete,              // its masses, springs or resistances are not usable
    radiator_incomplete,            // a passive box without usable radiators
    max_port_velocity_not_positive, // boxes with ducts only
    max_duct_length_not_positive,   // boxes with ducts only; infinity is no limit
    duct_count_below_one,
    duct_diameter_negative,
    highpass_invalid,    // an order above 4, or no corner above zero
    frequencies_invalid, // not rising, not all above zero, or without 100 Hz
};

// Why a solved request has no winner.
enum class no_box_reason {
    none,
    duct_too_long,   // every box needs a longer duct than allowed
    duct_below_zero, // every box's duct would come out shorter than zero
    no_output,       // no box gives a finite level at 100 Hz
};

struct solver_result {
    solver_refusal refusal = solver_refusal::none;
    no_box_reason no_box = no_box_reason::none;
    std::optional<solved_box> winner;
    // Smaller boxes that give up some bass: each the smallest box found for
    // a higher figure than the box before it, and at least 10% smaller.
    std::vector<solved_box> runners_up;
    int boxes_tried = 0; // within the largest volume, fitting or not
};

solver_result solve_box(const solver_request& request);

} // namespace tuneloft
