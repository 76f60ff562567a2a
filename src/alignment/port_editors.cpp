#include "alignment/port_editors.hpp"

#include "engine/design_edits.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

// Reads a length in inches; the refusal of what was typed, or nullptr.
const char* read_dimension(const char* prompt, double& value) {
    cprintf("%s", prompt);
    if (!read_double(value))
        value = 0;
    switch (check_duct_dimension(value)) {
    case edit_refusal::none:
        return nullptr;
    case edit_refusal::too_large:
        return "The duct size must be less than 100000000 inches.\n\r";
    default:
        return "The duct size must be a number above zero.\n\r";
    }
}

const char* frequency_refusal(edit_refusal refusal) {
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

// Reads the duct's shape and size and sizes the duct: the refusal, or
// nullptr. Any key but C and R checks a duct the design already has.
const char* read_and_size_duct(box& t, int ducts) {
    cprintf("What type of duct?\n\r");
    cprintf("[C] Circular\n\r");
    cprintf("[R] Rectangular\n\r");
    int ans = menu_getch();
    clrscr();
    edit_refusal sized = edit_refusal::none;
    if (ans == 'C' || ans == 'c') {
        double diameter = 0;
        if (const char* refusal = read_dimension("Duct diameter (inches)? ", diameter))
            return refusal;
        sized = size_duct(t, circular_ducts_area(diameter, ducts));
    } else if (ans == 'R' || ans == 'r') {
        double width = 0;
        double height = 0;
        const char* refusal = read_dimension("Duct width (inches)? ", width);
        if (refusal == nullptr)
            refusal = read_dimension("Duct height (inches)? ", height);
        if (refusal != nullptr)
            return refusal;
        sized = size_duct(t, rectangular_ducts_area(width, height, ducts));
    } else if (is_true(t.duct)) {
        sized = resize_existing_duct(t);
    }
    return sized == edit_refusal::none ? nullptr
                                       : "Sorry, that duct gives a size too large to show.\n\r";
}

} // namespace

void drop_a_negative_duct(box& t) {
    if (drop_negative_duct(t))
        message_and_key("Duct needs to be bigger.\n\r");
}

void change_port_frequency() {
    box& t = current_design();
    clrscr();
    cprintf("New port frequency? ");
    double frequency = 0;
    if (!read_double(frequency))
        frequency = 0;
    if (edit_refusal refusal = retune(t, frequency); refusal != edit_refusal::none) {
        message_and_key(frequency_refusal(refusal));
        return;
    }
    drop_a_negative_duct(t);
    calculate_response(t);
}

void calculate_port_size() {
    box& t = current_design();
    clrscr();
    cprintf("How many ducts? ");
    std::int16_t ducts = 0;
    if (!read_int(ducts) || check_duct_count(ducts) != edit_refusal::none) {
        message_and_key("The number of ducts must be a whole number above zero.\n\r");
        return;
    }
    if (const char* refusal = read_and_size_duct(t, ducts)) {
        message_and_key(refusal);
        return;
    }
    drop_a_negative_duct(t);
}

} // namespace tuneloft
