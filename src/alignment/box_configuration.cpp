/*
 * Asks for the arrangement, the wiring and the box type in turn, one key each, then passes the
 * answers to configure in a single call. The design is only read until that call, so the questions
 * all see it as it was.
 */
#include "alignment/box_configuration.hpp"

#include "engine/alignments.hpp"
#include "graphics/help_diagrams.hpp"
#include "platform/console/console.hpp"
#include "support/console_input.hpp"

namespace tuneloft {

namespace {

box_type choose_arrangement() {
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
            // Continues the for loop, not the switch, so the menu is drawn afresh over the help.
            continue;
        case 'I':
        case 'i':
            return box_type::isobaric;
        case 'P':
        case 'p':
            return box_type::push_pull;
        case 'T':
        case 't':
            return box_type::side_by_side;
        default:
            return box_type::single;
        }
    }
}

wiring_type choose_wiring() {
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
            return wiring_type::series;
        // Any key but H and S means parallel, including P.
        default:
            return wiring_type::parallel;
        }
    }
}

enclosure_type choose_enclosure(const box& t) {
    // Taken from the driver alone; it words the advice and the default shown in the prompt.
    bool recommend_closed = recommended_enclosure(t.s) == enclosure_type::closed;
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
        return enclosure_type::closed;
    case 'P':
    case 'p':
        return enclosure_type::ported;
    // The same recommendation as the prompt named, so an unlisted key does what the screen
    // promised.
    default:
        return recommended_enclosure(t.s);
    }
}

} // namespace

void box_configuration(box& t) {
    window(1, 1, 80, 25);
    box_type arrangement = choose_arrangement();
    // A single driver has nothing to wire together, so the question is skipped and the design's
    // present wiring is handed on unchanged.
    wiring_type wiring = t.wiring;
    if (arrangement != box_type::single)
        wiring = choose_wiring();
    configure(t, arrangement, wiring, choose_enclosure(t));
}

} // namespace tuneloft
