/*
 * Runs the interactive design screen as a loop: draw the report, draw the menu below it, read one
 * key, act on it, then hand the designs to the directory keeper. The drawing and the commands
 * share the one workspace, where `v` is the index of the current design and -1 when there is none.
 * Commands that index the current design therefore first check that the count is above zero.
 * Leaving ends the loop, after which build_box gives the directory back.
 */
#include "workbench/build_box.hpp"

#include "alignment/box_configuration.hpp"
#include "alignment/port_editors.hpp"
#include "alignment/volume_editors.hpp"
#include "drivers/chooser.hpp"
#include "drivers/driver_parameters.hpp"
#include "engine/design_edits.hpp"
#include "engine/design_report.hpp"
#include "graphics/display_mode.hpp"
#include "graphics/plot_screens.hpp"
#include "platform/console/console.hpp"
#include "response/calculate_response.hpp"
#include "support/console_input.hpp"
#include "workbench/design_dir.hpp"
#include "workbench/power_editors.hpp"
#include "workbench/workspace.hpp"

#include <string>
#include <vector>

namespace tuneloft {

namespace {

constexpr int yellow = 14;
constexpr int white = 15;

void print_design(const box& t) {
    std::vector<std::string> lines = design_report(t);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        textcolor(i == 0 ? white : yellow);
        cprintf("%s\n\r", lines[i].c_str());
    }
}

// Clears the full screen, so it has to run before print_menu, which redraws only from row 11 down.
void print_report() {
    const design_workspace& w = workspace();
    window(1, 1, 80, 25);
    textcolor(yellow);
    clrscr();
    cprintf("Number of enclosures: ");
    textcolor(white);
    cprintf("%d               ", w.count);
    textcolor(yellow);
    cprintf("Current enclosure: ");
    textcolor(white);
    // The index counts from 0 and the screen from 1: `v` of 2 is shown as 3.
    if (w.v == -1)
        cprintf("None\n\r");
    else
        cprintf("%d\n\r", w.v + 1);
    textcolor(yellow);
    if (w.count > 0)
        print_design(w.t[w.v]);
}

void print_menu() {
    const design_workspace& w = workspace();
    textcolor(yellow);
    window(1, 11, 80, 25);
    clrscr();
    if (w.count > 0) {
        cprintf("[V] View driver specs\n\r");
        cprintf("[L] Low Power Response Curve\n\r");
        cprintf("[H] High Power Spl Plot\n\r");
        cprintf("[W] Watts vs. Spl\n\r");
        cprintf("\n\r\n\r[D] Delete design\n\r");
    }
    cprintf("[G] Get speaker\n\r");
    if (w.count > 0)
        cprintf("[1,2,3,or 4] Changes current enclosure\n\r");
    cprintf("[T] Toggle graphics mode");
    print_mode();
    cprintf("[Esc] Return to main menu\n\r");
    // With no designs `v` is -1, so the enclosure test below would index outside the array.
    if (w.count == 0)
        return;
    // Starting at column 41 keeps this clear off the commands just printed in the left half.
    window(41, 11, 80, 25);
    clrscr();
    cprintf("[B] Box size\n\r");
    cprintf("[E] Enclosure type\n\r");
    cprintf("[A] Amplifier power\n\r");
    if (w.t[w.v].enclosure == enclosure_type::ported) {
        cprintf("[Q] Change Q loss\n\r");
        cprintf("[F] Frequency of port\n\r");
        cprintf("[S] Specify Port size\n\r");
    } else {
        cprintf("[Q] Change system Q\n\r");
    }
}

void delete_design() {
    design_workspace& w = workspace();
    clrscr();
    cprintf("Please enter the design you want to delete.\n\r");
    std::int16_t del = 0;
    // When no number is read, the designs stay as they are.
    if (read_int(del))
        remove_design(w.t, w.count, w.v, del);
}

// True when the user confirms leaving; Esc counts as yes. The warning says
// whether the designs are lost or where they are kept.
bool confirm_leaving() {
    clrscr();
    textcolor(white);
    cprintf("%s\n\r", leaving_warning().c_str());
    cprintf("Are you sure you want to quit[Y,N]? ");
    textcolor(yellow);
    int answer = menu_getche();
    return answer == 'Y' || answer == 'y' || answer == key_escape;
}

bool is_ported(const box& t) {
    return t.enclosure == enclosure_type::ported;
}

// Acts on one command key; false when the workbench is left.
bool act_on_key(int key) {
    design_workspace& w = workspace();
    bool any = w.count > 0;
    switch (key) {
    case '1':
    case '2':
    case '3':
    case '4':
        // Key '3' needs at least three designs and selects index 2; a digit beyond the count is
        // ignored.
        if (w.count >= key - '0')
            w.v = static_cast<std::int16_t>(key - '1');
        break;
    case 'G':
    case 'g':
        // The slot at index `count` is the first free one; with every slot taken there is none,
        // and the key does nothing.
        if (w.count < design_slots)
            get_driver_from_file(w.t[w.count], w.v, w.count);
        break;
    case 'V':
    case 'v':
        if (any) {
            clrscr();
            see_driver_specs(w.t[w.v].s);
            any_key();
        }
        break;
    case 'L':
    case 'l':
        if (any)
            response_curve();
        break;
    case 'H':
    case 'h':
        if (any)
            spl_curve();
        break;
    case 'W':
    case 'w':
        if (any)
            watts_vs_spl();
        break;
    case 'D':
    case 'd':
        if (any)
            delete_design();
        break;
    case 'B':
    case 'b':
        if (any)
            change_box_volume();
        break;
    case 'E':
    case 'e':
        if (any) {
            box_configuration(w.t[w.v]);
            // Recalculated straight after the configuration step, so that the response follows the
            // box as it now stands.
            calculate_response(w.t[w.v]);
        }
        break;
    case 'A':
    case 'a':
        if (any)
            change_input_power();
        break;
    case 'Q':
    case 'q':
        if (any) {
            // One key serves two editors, chosen by enclosure just as print_menu words its [Q]
            // line.
            if (is_ported(w.t[w.v]))
                change_qloss();
            else
                change_system_q();
        }
        break;
    case 'F':
    case 'f':
        if (any && is_ported(w.t[w.v]))
            change_port_frequency();
        break;
    case 'S':
    case 's':
        if (any && is_ported(w.t[w.v]))
            calculate_port_size();
        break;
    case 'T':
    case 't':
        change_graphics_mode();
        break;
    case key_escape:
        // A confirmed exit turns into false, which ends the loop in run_workbench.
        return !confirm_leaving();
    default:
        break;
    }
    return true;
}

// What the kept designs have to say, under the workbench's report, then a
// key.
void show_design_dir_lines(const std::vector<std::string>& lines) {
    print_report();
    textcolor(yellow);
    window(1, 11, 80, 25);
    clrscr();
    for (const std::string& line : lines)
        cprintf("%s\n\r", line.c_str());
    any_key();
}

} // namespace

void build_box() {
    window(1, 1, 80, 25);
    clrscr();
    design_workspace& w = workspace();
    // open_design_dir appends at `count`, so designs left from an earlier visit would otherwise
    // stay in front of those it loads.
    w.count = 0;
    w.v = -1;
    if (std::vector<std::string> lines = open_design_dir(w); !lines.empty())
        show_design_dir_lines(lines);
    run_workbench();
    close_design_dir();
}

void run_workbench() {
    for (;;) {
        print_report();
        print_menu();
        int key = menu_getch();
        // print_menu can end with only the right half selected; this restores the full width, so a
        // command's clear wipes both menu columns and spares the report.
        window(1, 11, 80, 25);
        if (!act_on_key(key))
            return;
        // Runs after every key that does not leave, changed designs or not; an empty line means
        // there is nothing to show.
        if (std::string line = keep_designs(workspace()); !line.empty())
            show_design_dir_lines({line});
    }
}

} // namespace tuneloft
