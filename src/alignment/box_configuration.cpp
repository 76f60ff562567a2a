#include "alignment/box_configuration.hpp"

#include "alignment/alignments.hpp"
#include "graphics/help_diagrams.hpp"
#include "platform/console.hpp"
#include "support/console_input.hpp"
#include "workbench/design_values.hpp"

namespace tuneloft {

namespace {

// Drivers with a total Q above this are offered a closed box first.
constexpr double closed_box_qts = 0.38;

void choose_arrangement(box& t) {
    for (;;) {
        clrscr();
        cprintf("[O] One driver in box\n\r");
        cprintf("[T] Two drivers in box\n\r");
        cprintf("[I] Isobaric, Two drivers in box wired out of phase\n\r");
        cprintf("[P] Push/pull, Two drivers in box wired out of phase\n\r");
        cprintf("[H] Help\n\r\n\r");
        cprintf("Please enter the setup you would like to try (Default is single).\n\r");
        switch (menu_getche()) {
        case 'H':
        case 'h':
            configuration_help();
            continue;
        case 'I':
        case 'i':
            t.vas = t.s.vas / 2;
            t.design_type = box_type::isobaric;
            return;
        case 'P':
        case 'p':
            t.vas = t.s.vas * 2;
            t.design_type = box_type::push_pull;
            return;
        case 'T':
        case 't':
            t.vas = t.s.vas * 2;
            t.design_type = box_type::side_by_side;
            return;
        default:
            t.vas = t.s.vas;
            t.design_type = box_type::single;
            return;
        }
    }
}

void choose_wiring(box& t) {
    for (;;) {
        clrscr();
        cprintf("[P] Parallel\n\r");
        cprintf("[S] Series\n\r");
        cprintf("[H] Help\n\r\n\r");
        cprintf("How are you wiring the speakers?\n\r");
        switch (menu_getche()) {
        case 'H':
        case 'h':
            wiring_help();
            continue;
        case 'S':
        case 's':
            t.wiring = wiring_type::series;
            return;
        default:
            t.wiring = wiring_type::parallel;
            return;
        }
    }
}

bool choose_closed_box(const box& t) {
    bool recommend_closed = t.s.qts > closed_box_qts;
    clrscr();
    if (recommend_closed)
        cprintf(
            "I recommend trying a closed box (2nd order) first for a total Q over 0.38.\n\r\n\r");
    else
        cprintf("I recommend trying a ported box (4th order) first for a total Q not over "
                "0.38.\n\r\n\r");
    cprintf("Do you want to build a closed box or a ported box [C,P] (Default is ");
    cprintf(recommend_closed ? "Closed)?\n\r" : "Ported)?\n\r");
    switch (menu_getche()) {
    case 'C':
    case 'c':
        return true;
    case 'P':
    case 'p':
        return false;
    default:
        return recommend_closed;
    }
}

} // namespace

void box_configuration(box& t) {
    window(1, 1, 80, 25);
    choose_arrangement(t);
    if (t.design_type != box_type::single)
        choose_wiring(t);
    if (choose_closed_box(t))
        closed_alignment(t);
    else
        ported_alignment(t);
    t.change = boolean::false_;
    t.qloss = t.enclosure == enclosure_type::ported ? 7 : 10000;
    clear_non_finite_values(t);
}

} // namespace tuneloft
