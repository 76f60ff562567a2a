// The words of the editors' refusals and warnings, as the 80x25 program shows
// them (with its "\n\r" line ends). The editors show them in their window;
// tuneloft-cli shows the same words, on a line of their own.
#pragma once

#include "engine/design_edits.hpp"
#include "engine/records.hpp"

namespace tuneloft {

inline constexpr const char* invalid_volume_text = "\n\rInvalid box volume.\n\r";
inline constexpr const char* system_q_not_a_number_text = "The system Q must be a number.\n\r";
inline constexpr const char* qloss_not_a_number_text = "The Q loss must be a number.\n\r";
inline constexpr const char* power_not_a_number_text = "The amplifier power must be a number.\n\r";
inline constexpr const char* duct_count_refusal_text =
    "The number of ducts must be a whole number above zero.\n\r";
inline constexpr const char* duct_size_refusal_text =
    "Sorry, that duct gives a size too large to show.\n\r";
inline constexpr const char* duct_too_short_text = "Duct needs to be bigger.\n\r";
// The warning after a power above the driver's rating, in two lines.
inline constexpr const char* over_rating_warning_text =
    "Warning: Running a driver at more than it's rated power may cause\n\r";
inline constexpr const char* over_rating_damage_text = "damage to the driver!\n\r";

// What the user reads for each refusal of an edit.
const char* volume_refusal_text(edit_refusal refusal, bool in_liters);
const char* system_q_refusal_text(edit_refusal refusal);
const char* qloss_refusal_text(edit_refusal refusal);
const char* port_frequency_refusal_text(edit_refusal refusal);
// nullptr for a dimension that was taken.
const char* duct_dimension_refusal_text(edit_refusal refusal);
const char* power_refusal_text(edit_refusal refusal, box_type arrangement);

} // namespace tuneloft
