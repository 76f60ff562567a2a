// The editors' formulas as functions of their inputs: a new box volume, system
// Q, Q loss, port tuning, duct and amplifier power for a design. Each checks
// the value as its editor must (an edit whose results could not be shown or
// computed is refused), and on success changes the design; recomputing its
// response is left to the caller, which may show that it is at work first.
#pragma once

#include "engine/records.hpp"

namespace tuneloft {

// Why an edit was refused; `none` when it was made.
enum class edit_refusal {
    none,
    not_positive,        // the value must be above zero
    not_above_driver_q,  // a system Q must be larger than the driver's Qts
    below_three,         // a Q loss below 3 loses accuracy
    below_one_watt,      // each driver's share must be at least one watt
    above_largest_share, // each driver's share must fit amp_rms
    too_large,           // the value itself could not be shown again
    results_too_large,   // what follows from it could not be shown again
    response_lost,       // the response could no longer be computed
};

// "change_box_volume": the box of `volume` cubic feet; a ported box is
// retuned (and its duct lengthened), a closed one gets its resonance and Q.
edit_refusal resize_box(box& t, double volume);
// The same volume given in liters.
edit_refusal resize_box_in_liters(box& t, double liters);

// "change_system_q": the closed box whose system Q is `qtc`.
edit_refusal set_system_q(box& t, double qtc);

// "change_qloss": the box loss Q of a ported design, 3 or more.
edit_refusal set_qloss(box& t, double qloss);

// "change_port_frequency": the port tuned to `fb`, a duct lengthened to it.
edit_refusal retune(box& t, double fb);

// The number of ducts, a whole number above zero.
edit_refusal check_duct_count(int ducts);
// A duct dimension (diameter, width or height, inches) as typed.
edit_refusal check_duct_dimension(double inches);
// The total cross-section of `ducts` circular or rectangular ducts.
double circular_ducts_area(double diameter, int ducts);
double rectangular_ducts_area(double width, double height, int ducts);
// "calculate_port_size": a duct of total cross-section `area`, its length
// for the box's volume and tuning.
edit_refusal size_duct(box& t, double area);
// Checks the length of the design's duct again (its cross-section kept).
edit_refusal resize_existing_duct(box& t);

// The duct length that tunes `vb` cubic feet to `fb` Hz through a total
// cross-section of `area` square inches, in inches:
// duct_tuning_factor area / (fb^2 vb) - duct_end_correction sqrt(area).
inline constexpr double duct_tuning_factor = 2691;
inline constexpr double duct_end_correction = 0.88;
double duct_length_for(double area, double fb, double vb);
// A duct whose length came out below zero is dropped (duct = false; its
// area and length stay stored but are no longer shown); true when it was.
bool drop_negative_duct(box& t);

// "change_input_power": the amplifier's total output `watts`; each of two
// drivers gets half of it, whatever the wiring. The warning above the
// driver's rating is the caller's.
edit_refusal set_amplifier_power(box& t, double watts);

// The amplifier power a new design starts with, for each driver: the
// driver's thermal rating, a quarter of it (in whole watts) for two drivers
// in series.
std::int16_t starting_amp_rms(const box& t);

// A design as a new one starts from a driver: configured for the
// arrangement, wiring and box, its starting power set and its response
// computed.
box new_design(const driver& d, box_type arrangement, wiring_type wiring, enclosure_type enclosure);

// The nominal load the amplifier sees, from the driver's DC resistance
// scaled for the wiring of two drivers; a value on a limit belongs to the
// lower class. Ohms: 4 or 8 for one driver (2, 4 or 8 where the power prompt
// tells a third class apart), 1, 2 or 4 for two in parallel, 4, 8 or 16 in
// series.
int nominal_load_ohms(const box& t, bool with_two_ohm_single_class);

// "Delete design": design number `number` (1 to count) of `slots` goes,
// later designs move down one slot, and the current design `v` follows its
// design (or the one before the deleted last). False, and nothing changes,
// for a number that is no design.
bool remove_design(box* slots, std::int16_t& count, std::int16_t& v, int number);

} // namespace tuneloft
