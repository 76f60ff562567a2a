#include "alignment/port_editors.hpp"

#include "alignment/duct_formula.hpp"
#include "platform/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/design_values.hpp"
#include "workbench/workspace.hpp"

#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

constexpr const char* invalid_dimension = "The duct size must be a number above zero.\n\r";

// A typed length in inches, above zero.
bool read_dimension(const char* prompt, double& value) {
    cprintf("%s", prompt);
    return read_double(value) && value > 0;
}

void check_duct_length(box& t) {
    t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    clear_non_finite_values(t);
    if (t.duct_length < 0) {
        t.duct = boolean::false_;
        message_and_key("Duct needs to be bigger.\n\r");
    }
}

} // namespace

void change_port_frequency() {
    box& t = current_design();
    clrscr();
    cprintf("New port frequency? ");
    double frequency = 0;
    if (!read_double(frequency) || !(frequency > 0)) {
        message_and_key("The port frequency must be a number above zero.\n\r");
        return;
    }
    t.fb = frequency;
    if (is_true(t.duct))
        t.duct_length = duct_length_for(t.duct_area, t.fb, t.vb);
    clear_non_finite_values(t);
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
    cprintf("What type of duct?\n\r");
    cprintf("[C] Circular\n\r");
    cprintf("[R] Rectangular\n\r");
    int ans = menu_getch();
    clrscr();
    if (ans == 'C' || ans == 'c') {
        double diameter = 0;
        if (!read_dimension("Duct diameter (inches)? ", diameter)) {
            message_and_key(invalid_dimension);
            return;
        }
        t.duct_area = (std::numbers::pi / 4) * std::pow(diameter, 2) * ducts;
        t.duct = boolean::true_;
    } else if (ans == 'R' || ans == 'r') {
        double width = 0;
        double height = 0;
        if (!read_dimension("Duct width (inches)? ", width) ||
            !read_dimension("Duct height (inches)? ", height)) {
            message_and_key(invalid_dimension);
            return;
        }
        t.duct_area = height * width * ducts;
        t.duct = boolean::true_;
    }
    if (is_true(t.duct))
        check_duct_length(t);
}

} // namespace tuneloft
