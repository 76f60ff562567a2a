/*
 * Draws a fixed imitation of the response plot without using the design engine. The frame comes
 * first, then labels and hint, then a curve and a legend line for each design.
 */
#include "support/sample_plot.hpp"

#include "graphics/plot_frame.hpp"
#include "platform/surface/graphics.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace tuneloft::testing {

namespace {

constexpr int slot_colours[4] = {10, 15, 13, 14};
const char* const level_labels[9] = {"+ 12 db", "+ 9  db", "+ 6  db", "+ 3  db", "  0  db",
                                     "- 3  db", "- 6  db", "- 9  db", "- 12 db"};
const char* const arrangements[4] = {"Single", "Isobaric", "Push/Pull", "Double"};
const char* const boxes[4] = {"Closed", "Ported", "Closed", "Ported"};
const char* const brands[4] = {"Acme Audio", "Brindlewood", "Korvath Sound Works", "Tallmere"};
const char* const models[4] = {"W10-44", "BW-6520", "KS-206FR", "TM-17W"};

// A closed box's response in tenths of a decibel.
int response_tenths(double hertz, double cutoff) {
    double r = hertz / cutoff;
    double q = 0.707;
    double magnitude = r * r * r * r / ((1 - r * r) * (1 - r * r) + r * r / (q * q));
    return static_cast<int>(100.0 * std::log10(magnitude));
}

} // namespace

void draw_sample_plot(int designs) {
    draw_graph();
    setcolor(11);
    for (int i = 0; i < 9; ++i)
        outtextxy(413, 27 + 30 * i, level_labels[i]);
    setcolor(12);
    outtextxy(200, 340, "1, 2, 3, or 4 to redraw plot");
    // Runs from the last slot to the first, so design 1 ends up on top where curves cross.
    for (int slot = designs - 1; slot >= 0; --slot) {
        int colour = slot_colours[slot];
        // One point per hertz from 10 to 200. A tenth of a decibel is one pixel and 0 db is row
        // 150, so -30 lands on row 180.
        for (int i = 0; i <= 190; ++i)
            putpixel(frequency_x(10 + i), 150 - response_tenths(10 + i, 25.0 + 12.0 * slot),
                     colour);
        setcolor(colour);
        int y = 300 + 10 * slot;
        std::string label = std::to_string(slot + 1) + " -->";
        outtextxy(200, y, label.c_str());
        outtextxy(256, y, arrangements[slot]);
        outtextxy(337, y, boxes[slot]);
        outtextxy(400, y, brands[slot]);
        outtextxy(560, y, models[slot]);
    }
}

} // namespace tuneloft::testing
