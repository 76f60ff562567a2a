#include "graphics/plot_screens.hpp"

#include "graphics/display_mode.hpp"
#include "graphics/plot_frame.hpp"
#include "platform/console/console.hpp"
#include "platform/surface/graphics.hpp"
#include "support/console_input.hpp"
#include "workbench/workspace.hpp"

namespace tuneloft {

namespace {

// The colour of each slot in the comparison plots.
constexpr int slot_colour[design_slots] = {10, 15, 13, 14};

// Nine labels, one per grid line, three rows above it so that the text is
// centred on the line.
using level_labels = const char* const[9];

constexpr level_labels response_labels = {"+ 12 db", "+ 9  db", "+ 6  db", "+ 3  db", "  0  db",
                                          "- 3  db", "- 6  db", "- 9  db", "- 12 db"};
constexpr level_labels spl_labels = {"127 db", "124 db", "121 db", "118 db", "115 db",
                                     "112 db", "109 db", "106 db", "103 db"};
constexpr level_labels watt_labels = {"510 watts", "450 watts", "390 watts",
                                      "330 watts", "270 watts", "210 watts",
                                      "150 watts", "90  watts", "30  watts"};

constexpr int db_label_x = 413;
constexpr int watt_label_x = 500;

void write_labels(const level_labels& labels, int x) {
    for (int i = 0; i < 9; ++i)
        outtextxy(x, 27 + 30 * i, labels[i]);
}

// Only slots holding a design are drawn: a slot at or above the count holds
// nothing, or a deleted design.
bool holds_design(int slot) {
    const design_workspace& w = workspace();
    return slot >= 0 && slot < w.count && w.count <= design_slots;
}

using plotter = void (*)(const curve&, int);
using curve_of = const curve& (*)(const box&);

// A comparison plot: every design in its slot's colour, the highest slot
// first so that design 1 lies on top; a digit brings that design to the top
// again until Esc.
void comparison_plot(const level_labels& labels, plotter plot, curve_of array) {
    go_graphics();
    draw_graph();
    setcolor(11);
    write_labels(labels, db_label_x);
    setcolor(12);
    outtextxy(200, 340, "1, 2, 3, or 4 to redraw plot");

    design_workspace& w = workspace();
    for (int s = w.count - 1; s >= 0; --s) {
        if (!holds_design(s))
            continue;
        plot(array(w.t[s]), slot_colour[s]);
        enclosure_graphics(w.t[s], slot_colour[s], s);
    }

    // A key without a character code is read whole, so that its scan code is
    // never taken for Esc or a digit.
    int ans = ' ';
    while (ans != key_escape) {
        ans = menu_getche();
        int slot = ans - '1';
        if (ans >= '1' && ans <= '4' && holds_design(slot))
            plot(array(w.t[slot]), slot_colour[slot]);
    }
    closegraph();
}

} // namespace

void response_curve() {
    comparison_plot(response_labels, draw_curve,
                    [](const box& b) -> const curve& { return b.response; });
}

void spl_curve() {
    comparison_plot(spl_labels, spl_draw_curve,
                    [](const box& b) -> const curve& { return b.maxresponse; });
}

void watts_vs_spl() {
    go_graphics();
    draw_graph();
    setcolor(11);
    write_labels(spl_labels, db_label_x);
    setcolor(15);
    write_labels(watt_labels, watt_label_x);

    design_workspace& w = workspace();
    if (holds_design(w.v)) {
        const box& current = w.t[w.v];
        spl_draw_curve(current.maxresponse, 11);
        enclosure_graphics(current, 15, w.v);
        watt_draw_curve(current.maxpower, 15);
    }
    keypress();
    closegraph();
}

} // namespace tuneloft
