/*
 * Draws two sets of help pictures, enclosure arrangements and wirings, and pages through each set
 * a key at a time. Each picture function opens its own graphics screen, draws, waits for a key and
 * returns it; run_sequence then closes the screen and decides whether to go on. A picture called
 * on its own therefore leaves its screen open for the caller to close. The shape helpers draw in
 * the current colour, so setcolor has to come before them.
 */
#include "graphics/help_diagrams.hpp"

#include "graphics/display_mode.hpp"
#include "platform/console/console.hpp"
#include "platform/surface/graphics.hpp"
#include "support/console_input.hpp"

namespace tuneloft {

namespace {

constexpr int enclosure_colour = 9;
constexpr int positive_colour = 12;
constexpr int caption_colour = 14;
constexpr int negative_colour = 15;

using picture = char (*)();

// Shows the pictures in turn, closing each after its key; Esc skips the rest.
template <std::size_t n> void run_sequence(const picture (&pictures)[n]) {
    for (picture draw : pictures) {
        char key = draw();
        // Closing comes before the test for Esc, so the screen is also closed when the sequence is
        // cut short.
        closegraph();
        if (key == key_escape)
            return;
    }
}

// One key of any kind ends a picture: a key without a character code is read
// whole, so that its scan code is left neither to the next picture nor to
// the menu.
char wait_for_key() {
    return static_cast<char>(menu_getche());
}

// A loudspeaker seen from the front, centred at (cx, 200).
void draw_front_speaker(int cx) {
    for (int r : {90, 50, 45, 20, 96})
        circle(cx, 200, r);
    // The four small marks sit at radius 93, midway between the rim circles of 90 and 96.
    circle(cx + 93, 200, 1);
    circle(cx, 107, 1);
    circle(cx - 93, 200, 1);
    circle(cx, 293, 1);
    // Each arc spans 60 degrees (15 to 75, 105 to 165 and so on), which leaves 30-degree gaps
    // centred on the horizontal and vertical axes.
    for (int first : {15, 105, 195, 285}) {
        arc(cx, 200, first, first + 60, 60);
        arc(cx, 200, first, first + 60, 80);
    }
    // These eight strokes join the ends of the inner and outer arcs. At 15 degrees radius 60 gives
    // an offset of about (58, 15) and radius 80 about (77, 21), hence cx + 58, 185 to cx + 77,
    // 179.
    line(cx + 58, 185, cx + 77, 179);
    line(cx - 58, 185, cx - 77, 179);
    line(cx + 58, 215, cx + 77, 221);
    line(cx - 58, 215, cx - 77, 221);
    line(cx + 15, 258, cx + 21, 277);
    line(cx - 15, 258, cx - 21, 277);
    line(cx + 15, 142, cx + 21, 123);
    line(cx - 15, 142, cx - 21, 123);
    // The two terminals are centred near cx - 7 and cx + 7 and end at row 280. The wire tables
    // rely on this: their ends at row 281 are x = 193 and 207 for the left speaker, 393 and 407
    // for the right.
    rectangle(cx + 13, 265, cx + 2, 280);
    rectangle(cx - 13, 265, cx - 2, 280);
    // The caption colour stays set on return, so a caller must set the drawing colour again before
    // the next shape.
    setcolor(caption_colour);
    outtextxy(cx - 11, 270, "+");
    outtextxy(cx + 4, 270, "-");
}

// The terminals reach x = 61 and are centred on rows 315 and 335, which is where the wires start,
// at x = 62.
void draw_amplifier() {
    setcolor(enclosure_colour);
    rectangle(10, 300, 50, 350);
    rectangle(50, 310, 61, 320);
    rectangle(50, 330, 61, 340);
    setcolor(caption_colour);
    outtextxy(18, 305, "AMP");
    outtextxy(52, 312, "+");
    outtextxy(52, 332, "-");
}

struct wire {
    int x1, y1, x2, y2;
};

// A wiring picture: the common drawing, its caption at row 50, and the wires
// from the positive and the negative terminal.
template <std::size_t np, std::size_t nn>
char wiring_picture(int caption_x, const char* caption, const wire (&positive)[np],
                    const wire (&negative)[nn]) {
    go_graphics();
    draw_wiring_speakers();
    setcolor(caption_colour);
    outtextxy(caption_x, 50, caption);
    setcolor(positive_colour);
    for (const wire& w : positive)
        line(w.x1, w.y1, w.x2, w.y2);
    // The negative wires come second and so lie on top where they cross a positive one; such a
    // crossing is not a connection.
    setcolor(negative_colour);
    for (const wire& w : negative)
        line(w.x1, w.y1, w.x2, w.y2);
    return wait_for_key();
}

} // namespace

void configuration_help() {
    static const picture setups[] = {draw_standard_setup, draw_push_pull_setup,
                                     draw_isobaric_setup};
    run_sequence(setups);
}

void wiring_help() {
    static const picture wirings[] = {draw_parallel_inphase, draw_parallel_outphase,
                                      draw_series_inphase, draw_series_outphase};
    run_sequence(wirings);
}

// The point (x, y) is the top left corner; the box is 100 wide and 162 high, so its right wall,
// where many drivers are mounted, is at x + 100.
void draw_box(int x, int y) {
    line(x, y, x + 100, y);
    line(x, y, x, y + 162);
    line(x + 100, y, x + 100, y + 162);
    line(x, y + 162, x + 100, y + 162);
}

// Here x is the wall the cone's wide edge lies on, from y - 5 to y + 45, and the body extends 25
// to the right. On a box's right wall the driver thus stands outside, on its left wall inside.
void draw_lh_speaker(int x, int y) {
    line(x, y - 5, x + 15, y + 12);
    line(x, y + 45, x + 15, y + 28);
    line(x + 15, y + 10, x + 15, y + 30);
    line(x + 25, y + 10, x + 25, y + 30);
    line(x + 15, y + 10, x + 25, y + 10);
    line(x + 15, y + 30, x + 25, y + 30);
}

// The mirror image of draw_lh_speaker: the body extends to the left of x, so on a right wall it
// lies inside the box.
void draw_rh_speaker(int x, int y) {
    line(x, y - 5, x - 15, y + 12);
    line(x, y + 45, x - 15, y + 28);
    line(x - 15, y + 10, x - 15, y + 30);
    line(x - 25, y + 10, x - 25, y + 30);
    line(x - 15, y + 10, x - 25, y + 10);
    line(x - 15, y + 30, x - 25, y + 30);
}

char draw_standard_setup() {
    go_graphics();
    setcolor(enclosure_colour);
    draw_box(50, 50);
    draw_rh_speaker(150, 72);
    draw_rh_speaker(150, 150);
    draw_box(225, 50);
    draw_lh_speaker(325, 72);
    draw_lh_speaker(325, 150);
    draw_box(400, 50);
    draw_rh_speaker(400, 106);
    draw_lh_speaker(500, 106);
    setcolor(caption_colour);
    outtextxy(250, 25, "Standard setups");
    outtextxy(50, 250, "Wire in phase");
    outtextxy(225, 250, "Wire in phase");
    outtextxy(400, 250, "Wire in phase");
    return wait_for_key();
}

char draw_push_pull_setup() {
    go_graphics();
    setcolor(enclosure_colour);
    draw_box(50, 50);
    // In both boxes one driver's body is outside and the other's inside, so the cones face
    // opposite ways relative to the box.
    draw_lh_speaker(150, 72);
    draw_rh_speaker(150, 150);
    draw_box(225, 50);
    draw_rh_speaker(225, 150);
    draw_rh_speaker(325, 150);
    setcolor(caption_colour);
    outtextxy(245, 25, "Push pull setups");
    outtextxy(30, 250, "Wire out of phase");
    outtextxy(205, 250, "Wire out of phase");
    return wait_for_key();
}

char draw_isobaric_setup() {
    go_graphics();
    setcolor(enclosure_colour);
    draw_box(50, 50);
    // Both drivers share one place on the wall at x = 150, cone to cone, one body outside and one
    // inside.
    draw_lh_speaker(150, 150);
    draw_rh_speaker(150, 150);
    // An inner chamber against the right wall; the two drivers at its ends
    // enclose the air between them.
    draw_box(225, 50);
    // The chamber's rows 142 and 198 clear the drivers' span of 145 to 195 by 3 on each side.
    line(325, 142, 265, 142);
    line(325, 198, 265, 198);
    line(265, 142, 265, 198);
    draw_lh_speaker(265, 150);
    draw_rh_speaker(325, 150);
    draw_box(400, 50);
    line(500, 142, 440, 142);
    line(500, 198, 440, 198);
    line(440, 142, 440, 198);
    // Both drivers face the same way here, unlike the two pairs before, which is why this caption
    // says in phase.
    draw_rh_speaker(440, 150);
    draw_rh_speaker(500, 150);
    setcolor(caption_colour);
    outtextxy(250, 25, "Isobaric setups");
    outtextxy(30, 250, "Wire out of phase");
    outtextxy(205, 250, "Wire out of phase");
    outtextxy(400, 250, "Wire in phase");
    return wait_for_key();
}

void draw_wiring_speakers() {
    setcolor(enclosure_colour);
    draw_front_speaker(400);
    draw_amplifier();
    // Drawing the amplifier leaves the caption colour set; without this the left speaker would be
    // drawn in it.
    setcolor(enclosure_colour);
    draw_front_speaker(200);
}

char draw_parallel_inphase() {
    static const wire positive[] = {
        {62, 315, 393, 315}, {393, 315, 393, 281}, {193, 315, 193, 281}};
    static const wire negative[] = {
        {62, 335, 407, 335}, {407, 335, 407, 281}, {207, 335, 207, 281}};
    return wiring_picture(185, "Two speaker system in parallel", positive, negative);
}

// The right speaker's connections are swapped: positive runs to its minus terminal at 407 and
// negative to its plus terminal at 393.
char draw_parallel_outphase() {
    static const wire positive[] = {
        {62, 315, 407, 315}, {407, 315, 407, 281}, {193, 315, 193, 281}};
    static const wire negative[] = {
        {62, 335, 393, 335}, {393, 335, 393, 281}, {207, 335, 207, 281}};
    return wiring_picture(85, "Two speaker system in parallel 180 degrees out of phase", positive,
                          negative);
}

char draw_series_inphase() {
    // The path goes from the amplifier to the left plus (193), then from the left minus (207) to
    // the right plus (393). The link between the speakers is drawn in the positive colour too.
    static const wire positive[] = {{62, 315, 193, 315},
                                    {193, 315, 193, 281},
                                    {207, 281, 207, 315},
                                    {207, 315, 393, 315},
                                    {393, 315, 393, 281}};
    static const wire negative[] = {{62, 335, 407, 335}, {407, 335, 407, 281}};
    return wiring_picture(185, "Two speaker system in series", positive, negative);
}

char draw_series_outphase() {
    // The link from the left minus ends at the right minus (407), so the return wire leaves from
    // the right plus (393).
    static const wire positive[] = {{62, 315, 193, 315},
                                    {193, 315, 193, 281},
                                    {207, 281, 207, 315},
                                    {207, 315, 407, 315},
                                    {407, 315, 407, 281}};
    static const wire negative[] = {{62, 335, 393, 335}, {393, 335, 393, 281}};
    return wiring_picture(85, "Two speaker system in series, 180 degrees out of phase", positive,
                          negative);
}

} // namespace tuneloft
