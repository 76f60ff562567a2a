/*
 * Picks the fixed sentence for a refused edit, with one function for each kind of quantity edited.
 * The returned pointers refer to string constants, so callers neither free them nor need to copy
 * them. Where a switch has a default, refusals it does not list share that sentence, so a new
 * edit_refusal value is worded by the default until it gets its own case.
 */
#include "engine/edit_texts.hpp"

namespace tuneloft {

// The unit matters only for the too_large sentence.
const char* volume_refusal_text(edit_refusal refusal, bool in_liters) {
    switch (refusal) {
    case edit_refusal::too_large:
        return in_liters ? "The box volume must be less than 100000000 liters.\n\r"
                         : "The box volume must be less than 100000000 cubic feet.\n\r";
    case edit_refusal::results_too_large:
        return "Sorry, that box volume gives a design too large to show.\n\r";
    case edit_refusal::response_lost:
        return "Sorry, that box volume gives a response that cannot be computed.\n\r";
    default:
        return invalid_volume_text;
    }
}

// The default also answers for edit_refusal::none, so call this only once an edit has been
// refused.
const char* system_q_refusal_text(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::not_above_driver_q:
        return "Sorry, it must be larger than the driver's Q.\n\r";
    case edit_refusal::too_large:
        return "The system Q must be less than 100000000.\n\r";
    case edit_refusal::results_too_large:
        return "Sorry, that system Q gives a design too large to show.\n\r";
    default:
        return "Sorry, that system Q gives a response that cannot be computed.\n\r";
    }
}

const char* qloss_refusal_text(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::below_three:
        return "Accuracy is lost for Qloss less than three.\n\r";
    case edit_refusal::too_large:
        return "The Q loss must be less than 100000000.\n\r";
    default:
        return "Sorry, that Q loss gives a response that cannot be computed.\n\r";
    }
}

// Here response_lost has its own case, and the default speaks of a value that is not above zero.
const char* port_frequency_refusal_text(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::too_large:
        return "The port frequency must be less than 100000000 hz.\n\r";
    case edit_refusal::results_too_large:
        return "Sorry, that port frequency gives a duct too long to show.\n\r";
    case edit_refusal::response_lost:
        return "Sorry, that port frequency gives a response that cannot be computed.\n\r";
    default:
        return "The port frequency must be a number above zero.\n\r";
    }
}

// Unlike the others this may be called for an accepted value, so test the result for nullptr
// before printing it.
const char* duct_dimension_refusal_text(edit_refusal refusal) {
    switch (refusal) {
    case edit_refusal::none:
        return nullptr;
    case edit_refusal::too_large:
        return "The duct size must be less than 100000000 inches.\n\r";
    default:
        return "The duct size must be a number above zero.\n\r";
    }
}

// The minimum is worded for the whole amplifier, 2 watts for any arrangement but single; every
// other refusal gets the upper limit, worded per driver.
const char* power_refusal_text(edit_refusal refusal, box_type arrangement) {
    if (refusal == edit_refusal::below_one_watt)
        return arrangement == box_type::single
                   ? "The amplifier power must be at least 1 watt.\n\r"
                   : "The amplifier power must be at least 2 watts.\n\r";
    return "The amplifier power can be at most 32767 watts for each driver.\n\r";
}

} // namespace tuneloft
