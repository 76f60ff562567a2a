#include "alignment/port_editors.hpp"

#include "alignment/duct_formula.hpp"
#include "platform/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "support/showable_value.hpp"
#include "workbench/design_values.hpp"
#include "workbench/workspace.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

constexpr const char* too_short_duct = "Duct needs to be bigger.\n\r";

// Reads a length in inches; the refusal of what was typed, or nullptr.
const char* read_dimension(const char* prompt, double& value) {
    cprintf("%s", prompt);
    if (!read_double(value) || !(value > 0))
        return "The duct size must be a number above zero.\n\r";
    if (!is_showable(value))
        return "The duct size must be less than 100000000 inches.\n\r";
    return nullptr;
}

// The design tuned to `frequency`, its duct, if any, lengthened to match.
box retuned(box t, double frequency) {
    t.fb = frequency;
    if (is_true(t.duct))
        t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    return t;
}

// Reads the duct's shape and size into `t`; false when they were refused.
bool read_duct(box& t, std::int16_t ducts) {
    cprintf("What type of duct?\n\r");
    cprintf("[C] Circular\n\r");
    cprintf("[R] Rectangular\n\r");
    int ans = menu_getch();
    clrscr();
    if (ans == 'C' || ans == 'c') {
        double diameter = 0;
        if (const char* refusal = read_dimension("Duct diameter (inches)? ", diameter)) {
            message_and_key(refusal);
            return false;
        }
        t.duct_area = (std::numbers::pi / 4) * std::pow(diameter, 2) * ducts;
        t.duct = boolean::true_;
    } else if (ans == 'R' || ans == 'r') {
        double width = 0;
        double height = 0;
        const char* refusal = read_dimension("Duct width (inches)? ", width);
        if (refusal == nullptr)
            refusal = read_dimension("Duct height (inches)? ", height);
        if (refusal != nullptr) {
            message_and_key(refusal);
            return false;
        }
        t.duct_area = height * width * ducts;
        t.duct = boolean::true_;
    }
    return true;
}

} // namespace

void drop_a_negative_duct(box& t) {
    if (is_true(t.duct) && t.duct_length < 0) {
        t.duct = boolean::false_;
        message_and_key(too_short_duct);
    }
}

void change_port_frequency() {
    box& t = current_design();
    clrscr();
    cprintf("New port frequency? ");
    double frequency = 0;
    if (!read_double(frequency) || !(frequency > 0)) {
        message_and_key("The port frequency must be a number above zero.\n\r");
        return;
    }
    if (!is_showable(frequency)) {
        message_and_key("The port frequency must be less than 100000000 hz.\n\r");
        return;
    }
    box changed = retuned(t, frequency);
    if (!changed_values_showable(t, changed)) {
        message_and_key("Sorry, that port frequency gives a duct too long to show.\n\r");
        return;
    }
    if (response_lost(t, changed)) {
        message_and_key("Sorry, that port frequency gives a response that cannot be computed.\n\r");
        return;
    }
    t = changed;
    drop_a_negative_duct(t);
    calculate_response(t);
}

void calculate_port_size() {
    box& t = current_design();
    clrscr();
    cprintf("How many ducts? ");
    std::int16_t ducts = 0;
    if (!read_int(ducts) || ducts <= 0) {
        message_and_key("The number of ducts must be a whole number above zero.\n\r");
        return;
    }
    box changed = t;
    if (!read_duct(changed, ducts))
        return;
    if (!is_true(changed.duct))
        return;
    changed.duct_length = duct_length_for(changed.duct_area, changed.fb, changed.vb);
    if (!changed_values_showable(t, changed)) {
        message_and_key("Sorry, that duct gives a size too large to show.\n\r");
        return;
    }
    t = changed;
    drop_a_negative_duct(t);
}

} // namespace tuneloft
