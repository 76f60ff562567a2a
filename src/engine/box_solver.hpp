// The box that gives a driver the deepest bass a builder's limits allow,
// held to a level.
//
// Every box is computed with the lumped circuit at the amplifier's voltage.
// At each frequency of the grid the drive is turned down, as far as needed,
// to keep the cone's peak excursion within Xmax, the air's peak speed in the
// ducts within the largest port velocity and passive radiators within
// theirs (the circuit is linear, so the voltage is scaled by
// min(1, xmax / x, vmax / v)).
//
// The level held is the reference: a level asked for, or else the same
// driver's passband level (with the same voltage, arrangement and
// high-pass), limited by the excursion a closed box of ten times its Vas has
// at the upper frequency. A box's figure is
// the lowest frequency from which, up to the upper frequency, its limited
// SPL stays within the window: no more than 3 dB below the reference, and
// no more than 3 dB above the larger of the reference and the box's own
// level at the upper frequency. So a box that plays louder than the
// reference throughout (a bandpass box's gain, a level asked for below what
// the driver gives) is held to the floor only, while a hump more than 3 dB
// above its own passband ends the range as a dip does, since a builder hears
// it as boom. A box more than 3 dB below the reference at the upper
// frequency holds no range at all. Where the level leaves the window between
// two grid frequencies, the figure is the crossing, interpolated linearly in
// dB over the logarithm of the frequency; a box that stays within it down to
// the grid's lowest frequency has that frequency as its figure. The boxes
// returned have their crossing found again on the circuit itself, between
// the same two grid frequencies, so that their figure is their design's.
//
// The search: a coarse grid over the box's volume (log spaced from a
// twentieth of the driver's Vas, or a quarter of the largest volume when that
// is smaller, up to the largest volume), its tuning (log spaced from half to
// twice the driver's fs; a bandpass box's front chamber to three times) and,
// for a bandpass box, the front chamber's share (a tenth to ten times the
// rear chamber); Vas and fs are those of the circuit's driver. From the best
// boxes found a pattern search (each coordinate a step either way, the step
// halved where neither is better) finds the lowest figure. The winner is
// then the smallest box whose figure is as low (within solver_equal_figures):
// the volume is bisected between one that reaches as low and one that does
// not, with the other coordinates searched again at each volume.
//
// The boxes are evaluated on `threads` threads at once; the search is the
// same for any number of them, so the result does not depend on it.
#pragma once

#include "engine/box_circuit.hpp"
#include "engine/drive_limits.hpp"

#include <limits>
#include <optional>
#include <vector>

namespace tuneloft {

inline constexpr double solver_default_upper_hz = 100;
inline constexpr double solver_lowest_upper_hz = 20;
inline constexpr double solver_highest_upper_hz = 500;
inline constexpr double solver_window_db = 3;
// The reference's closed box, in times the driver's Vas (reference_level_db
// in drive_limits.hpp).
inline constexpr double solver_reference_vas_multiple = reference_vas_multiple;
// Two figures closer than this share of the lower one are the same, and the
// smaller box of the two is the better: a figure is read from a grid of 24
// points an octave, and nothing finer than 0.1% tells two boxes apart.
inline constexpr double solver_equal_figures = 1e-3;

// The solver's grid: 24 points an octave from 10 Hz up to the upper
// frequency, which ends it. Nothing above it enters a figure; the ducts are
// sized and the drive limited on the grid alone.
inline constexpr double solver_lowest_hz = level_grid_hz;
std::vector<double> solver_frequencies(double upper_hz = solver_default_upper_hz,
                                       int points_per_octave = level_grid_points_per_octave);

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
    double upper_hz = solver_default_upper_hz; // one of the frequencies
    // The level to hold, dB SPL; NaN for the closed box of ten times Vas.
    double reference_spl_db = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> frequencies = solver_frequencies();
    int runners_up = 4; // at most
    unsigned threads = 1;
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
    double upper_spl_db = 0; // the box's own limited SPL at the upper frequency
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
    highpass_invalid,        // an order above 4, or no corner above zero
    reference_level_invalid, // a level asked for that is not a finite number
    frequencies_invalid,     // not rising, not all above zero, or the upper
                             // frequency not among them above the first
};

// Why a solved request has no winner.
enum class no_box_reason {
    none,
    duct_too_long,   // every box needs a longer duct than allowed
    duct_below_zero, // every box's duct would come out shorter than zero
    below_reference, // no box comes within the window's floor at the upper frequency
    no_output,       // no box gives a finite level at the upper frequency
};

struct solver_result {
    solver_refusal refusal = solver_refusal::none;
    no_box_reason no_box = no_box_reason::none;
    double reference_spl_db = std::numeric_limits<double>::quiet_NaN(); // the level held
    double reference_box_m3 = 0; // the closed reference box; 0 for a level asked for
    std::optional<solved_box> winner;
    // Smaller boxes that give up some bass: each the smallest box found for
    // a higher figure than the box before it, and at least 10% smaller.
    std::vector<solved_box> runners_up;
    int boxes_tried = 0; // within the largest volume, fitting or not
};

solver_result solve_box(const solver_request& request);

// The figure of a box from its limited levels on `frequencies`, as the
// solver defines it (above): infinity where the level at `upper` (an index
// of `frequencies`) is below the window's floor or is not finite.
double solver_figure_hz(const std::vector<double>& frequencies,
                        const std::vector<double>& limited_db, std::size_t upper,
                        double reference_spl_db);

} // namespace tuneloft
