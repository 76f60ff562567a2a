/*
 * Asks for a driver's parameters on the console, either all in turn for a new driver or one menu
 * field at a time, and prints them. Fractional numbers pass through take_number, which touches its
 * target only when the typed value can be shown. Where a Q value is derived from others, the
 * results are first worked out aside and then stored together or not at all.
 */
#include "drivers/driver_parameters.hpp"

#include "engine/driver_formulas.hpp"
#include "engine/showable_value.hpp"
#include "engine/units.hpp"
#include "platform/console/console.hpp"
#include "support/console_input.hpp"

#include <cmath>

namespace tuneloft {

namespace {

// Reads a number as typed. A line that is no number leaves `value` as it
// was, without a word; a number too large to show or write back is refused
// with a message, and the result is then false.
bool take_number(double& value) {
    // Reading into a copy keeps a refused number away from the caller's field.
    double typed = value;
    // This counts as success: the caller carries on with the value it already had.
    if (!read_double(typed))
        return true;
    if (!is_showable(typed)) {
        message_and_key("The number must lie between -100000000 and 100000000.\n\r");
        return false;
    }
    value = typed;
    return true;
}

// False, with a message, for a derived Q too large to show or write back.
bool derived_q_fits(const char* name, double value) {
    if (is_showable(value))
        return true;
    cprintf("Sorry, that gives a %s too large to store.\n\r", name);
    any_key();
    return false;
}

// A value that may be given in a metric unit by answering zero first.
void read_with_metric(const char* hint, const char* prompt, const char* metric_prompt,
                      double divisor, double& field) {
    cprintf("%s", hint);
    cprintf("%s", prompt);
    // Starting from the stored value means that an answer that is no number keeps it.
    double value = field;
    if (!take_number(value))
        return;
    // A field that was already zero also gets here when the answer is no number, so the metric
    // question follows then too.
    if (value == 0) {
        cprintf("%s", metric_prompt);
        if (!take_number(value))
            return;
        // A unit smaller than the record's: the converted value is smaller
        // than the typed one, so it can be stored too.
        value = value / divisor;
    }
    // Nothing is stored before this point, so a refusal at either question leaves the field alone.
    // Answering zero and then 12.7 mm stores 0.5 inches.
    field = value;
}

void read_piston_size(driver& d) {
    read_with_metric("If you have the piston diameter in cm, enter a zero now.\n\r",
                     "Piston diameter (inches)? ", "Piston Diameter (cm)? ", cm_per_inch, d.size);
}

void read_vas(driver& d) {
    read_with_metric("If you have the Vas in liters, enter a zero now.\n\r", "Vas (cubic feet)? ",
                     "Vas (liters)? ", liters_per_cubic_foot, d.vas);
}

void read_xmax(driver& d) {
    read_with_metric("If you have the Xmax in mm, enter a zero now.\n\r", "Xmax (inches)? ",
                     "Xmax (mm)? ", mm_per_inch, d.xmax);
}

// Qes or Qms as typed, and Qts from the two.
void read_q_and_total(const char* prompt, double driver::*typed_q, driver& d) {
    // typed_q selects the member to fill, which lets Qes and Qms share this code.
    cprintf("%s", prompt);
    // The typed Q and the new Qts change in a copy, so a Qts that is refused also discards the Q
    // that led to it.
    driver changed = d;
    if (!take_number(changed.*typed_q))
        return;
    // Runs even when the answer was no number, so a Qts typed in by hand is then replaced by the
    // one computed from the stored pair.
    changed.qts = total_q(changed.qes, changed.qms);
    if (derived_q_fits("Qts", changed.qts))
        d = changed;
}

// Qes and Qms from the sensitivity, or from Qes = 1.1 Qts without one.
void derive_from_qts(driver& d) {
    // Needs qts, fs and vas in the record already, so get_specs calls this only after it has asked
    // for all three.
    cprintf("Tuneloft will use the sensitivity calculate the Qes, if you do not know\n\r");
    cprintf("the sensitivity, enter a zero and Tuneloft will assume a Qes 1.1 times\n\r");
    cprintf("the Qts.\n\r");
    cprintf("Sens? ");
    // Stays zero when the answer is no number, which then takes the same branch as a typed zero.
    double sens = 0;
    if (!take_number(sens))
        return;
    double qes = 0;
    if (sens != 0) {
        qes = electrical_q_from_sensitivity(sens, d.fs, d.vas);
    } else {
        cprintf("Assuming Qes 1.1 times the Qts for calculations.\n\r");
        qes = electrical_q_from_total(d.qts);
    }
    if (!derived_q_fits("Qes", qes))
        return;
    double qms = mechanical_q(d.qts, qes);
    if (!derived_q_fits("Qms", qms))
        return;
    // Stored only after both values passed, so a refused Qms cannot leave a new Qes beside an old
    // Qms.
    d.qes = qes;
    d.qms = qms;
}

// The keys in brackets must match the cases of change_field, and the number of rows must match the
// cursor position in change_driver.
void show_change_menu(const driver& d) {
    clrscr();
    cprintf("[1] Manufacturer: %s\n\r", d.brand);
    cprintf("[2] Model: %s\n\r", d.model);
    cprintf("[3] Notes: %s\n\r", d.name);
    cprintf("[4] Piston Size: %.1lf inches\n\r", d.size);
    cprintf("[5] Qes: %.2lf\n\r", d.qes);
    cprintf("[6] Qms: %.2lf\n\r", d.qms);
    cprintf("[7] Qts: %.2lf\n\r", d.qts);
    cprintf("[8] Vas: %.2lf cubic feet\n\r", d.vas);
    cprintf("[9] Fs: %.2lf hz\n\r", d.fs);
    cprintf("[A] DC resistance: %.2lf ohms\n\r", d.re);
    cprintf("[B] Xmax: %.2lf inches\n\r", d.xmax);
    cprintf("[C] Thermal Rating: %d watts\n\r\n\r", d.rms);
    cprintf("What do you want to change? [Return to Exit]\n\r");
}

// A key without a case changes nothing; change_driver just draws the menu again.
void change_field(int key, driver& d) {
    switch (key) {
    case '1':
        cprintf("Manufacturer? ");
        read_text_field(d.brand, sizeof d.brand);
        break;
    case '2':
        cprintf("Model? ");
        read_text_field(d.model, sizeof d.model);
        break;
    case '3':
        cprintf("Notes (max 40 characters)? ");
        read_text_field(d.name, sizeof d.name);
        break;
    case '4':
        read_piston_size(d);
        break;
    case '5':
        read_q_and_total("Qes? ", &driver::qes, d);
        break;
    case '6':
        read_q_and_total("Qms? ", &driver::qms, d);
        break;
    case '7':
        cprintf("Qts? ");
        // Stored as typed, with no effect on Qes and Qms. The result can be ignored because a
        // refused number leaves the field as it was.
        take_number(d.qts);
        break;
    case '8':
        read_vas(d);
        break;
    case '9':
        cprintf("Fs? ");
        take_number(d.fs);
        break;
    case 'A':
    case 'a':
        cprintf("DC resistance (Re)? ");
        take_number(d.re);
        break;
    case 'B':
    case 'b':
        read_xmax(d);
        break;
    case 'C':
    case 'c':
        cprintf("Thermal rating (watts Rms)? ");
        read_int(d.rms);
        break;
    default:
        break;
    }
}

} // namespace

void get_specs(driver& piston) {
    clrscr();
    cprintf("Manufacturer? ");
    read_text_field(piston.brand, sizeof piston.brand);
    cprintf("Model? ");
    read_text_field(piston.model, sizeof piston.model);
    cprintf("Notes (max 40 characters)? ");
    read_text_field(piston.name, sizeof piston.name);
    read_piston_size(piston);
    cprintf("If you only have the Qts enter zero now.\n\r");
    cprintf("Qes? ");
    take_number(piston.qes);
    // Decided once, before qes can change, because the answer also controls whether the Q values
    // are derived further down.
    bool only_qts = piston.qes == 0;
    if (only_qts) {
        // Qms stays at zero unless derive_from_qts later stores a pair.
        piston.qms = 0;
        cprintf("Qts? ");
        take_number(piston.qts);
    } else {
        read_q_and_total("Qms? ", &driver::qms, piston);
    }
    read_vas(piston);
    cprintf("Fs? ");
    take_number(piston.fs);
    // Has to wait until Vas and Fs are entered, since the sensitivity formula takes both.
    if (only_qts)
        derive_from_qts(piston);
    cprintf("Thermal rating (watts Rms)? ");
    read_int(piston.rms);
    cprintf("DC resistance (Re)? ");
    take_number(piston.re);
    read_xmax(piston);
}

// Works on the caller's record directly, so an accepted field is changed at once and Return leaves
// the menu without undoing anything.
void change_driver(driver& d1) {
    for (;;) {
        show_change_menu(d1);
        int key = menu_getche();
        // Twelve fields, an empty row and the question take rows 1 to 14, so the echoed key lands
        // on row 15. The two blanks wipe it before the next prompt; a row added to the menu moves
        // this position.
        gotoxy(1, 15);
        cprintf("  \n\r");
        if (key == key_enter)
            return;
        change_field(key, d1);
    }
}

void see_driver_specs(driver d1) {
    clrscr();
    cprintf("Manufacturer: %s\n\r", d1.brand);
    cprintf("Model: %s\n\r", d1.model);
    cprintf("Notes: %s\n\r", d1.name);
    cprintf("Piston Size: %.1lf inches\n\r", d1.size);
    cprintf("Qes: %.2lf\n\r", d1.qes);
    cprintf("Qms: %.2lf\n\r", d1.qms);
    cprintf("Qts: %.2lf\n\r", d1.qts);
    cprintf("Vas: %.2lf cubic feet\n\r", d1.vas);
    cprintf("Fs: %.2lf hz\n\r", d1.fs);
    cprintf("DC resistance: %.2lf ohms\n\r", d1.re);
    // The rounding is for display only: an Xmax of 0.236 shows as 0.24 while the record keeps its
    // digits.
    cprintf("Xmax: %.2lf inches\n\r", d1.xmax);
    cprintf("Thermal Rating: %d watts\n\r", d1.rms);
}

} // namespace tuneloft
