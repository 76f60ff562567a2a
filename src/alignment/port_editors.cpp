/*
 * Edits the port tuning and the duct of the current design from typed answers. Each editor stops
 * at the first refusal, shows its text and waits for a key. Once an edit is accepted, the duct
 * length is checked for a negative value, and a retune also recalculates the response.
 */
#include "alignment/port_editors.hpp"

#include "engine/design_edits.hpp"
#include "engine/edit_texts.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

// Reads a length in inches; the refusal of what was typed, or nullptr.
const char* read_dimension(const char* prompt, double& value) {
    cprintf("%s", prompt);
    // Text that is no number becomes 0, so one check yields the refusal for bad text and bad sizes
    // alike.
    if (!read_double(value))
        value = 0;
    return duct_dimension_refusal_text(check_duct_dimension(value));
}

// Reads the duct's shape and size and sizes the duct: the refusal, or
// nullptr. Any key but C and R checks a duct the design already has.
const char* read_and_size_duct(box& t, int ducts) {
    cprintf("What type of duct?\n\r");
    cprintf("[C] Circular\n\r");
    cprintf("[R] Rectangular\n\r");
    int ans = menu_getch();
    clrscr();
    // Stays at none when another key is pressed and the design has no duct: nothing is sized and
    // no refusal is shown.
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
        // The height is asked for only once the width is accepted, so the first refusal is the one
        // reported.
        if (refusal == nullptr)
            refusal = read_dimension("Duct height (inches)? ", height);
        if (refusal != nullptr)
            return refusal;
        sized = size_duct(t, rectangular_ducts_area(width, height, ducts));
    } else if (is_true(t.duct)) {
        sized = resize_existing_duct(t);
    }
    return sized == edit_refusal::none ? nullptr : duct_size_refusal_text;
}

} // namespace

void drop_a_negative_duct(box& t) {
    if (drop_negative_duct(t))
        message_and_key(duct_too_short_text);
}

void change_port_frequency() {
    box& t = current_design();
    clrscr();
    cprintf("New port frequency? ");
    double frequency = 0;
    if (!read_double(frequency))
        frequency = 0;
    if (edit_refusal refusal = retune(t, frequency); refusal != edit_refusal::none) {
        message_and_key(port_frequency_refusal_text(refusal));
        return;
    }
    // Retuning changes the length the duct needs, so the check runs before the response is
    // recalculated.
    drop_a_negative_duct(t);
    calculate_response(t);
}

void calculate_port_size() {
    box& t = current_design();
    clrscr();
    cprintf("How many ducts? ");
    std::int16_t ducts = 0;
    // The count is checked only after a successful read, and before any question about shape,
    // since both area calculations take it.
    if (!read_int(ducts) || check_duct_count(ducts) != edit_refusal::none) {
        message_and_key(duct_count_refusal_text);
        return;
    }
    if (const char* refusal = read_and_size_duct(t, ducts)) {
        message_and_key(refusal);
        return;
    }
    drop_a_negative_duct(t);
}

} // namespace tuneloft
