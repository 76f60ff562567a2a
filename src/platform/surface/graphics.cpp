/*
 * Keeps one graphics screen for the whole process and draws into its in-memory surface. initgraph
 * checks the mode, asks the active backend whether graphics can be shown and clears the surface;
 * the shape and text calls then draw in the current colour. Being open and being shown are
 * separate, so the picture can be read even where no backend displays it. closegraph leaves the
 * picture and the texts as they are, and the next successful mode check in initgraph clears them.
 */
#include "platform/surface/graphics.hpp"

#include "platform/backend.hpp"
#include "platform/surface/graphics_state.hpp"
#include "platform/surface/surface.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tuneloft {

const bgi_driver_image EGAVGA_driver{"EGAVGA"};

namespace {

struct graphics_module {
    surface screen;
    bool open = false;
    bool shown = false;
    int colour = 15;
    int result = gr_ok;
    std::string problem;
    std::vector<graphics_text> texts;
};

// A screen that redraws its texts in a loop must not grow the record without
// end: a repeated text moves to the end, and past this many the oldest go.
constexpr std::size_t most_texts_kept = 1024;

// Equality covers position, bytes and colour, so the same words in another colour are a separate
// entry. At 1024 entries a new text pushes out the front one, while a repeat replaces its old
// entry and the count stays the same.
void record_text(std::vector<graphics_text>& texts, graphics_text text) {
    auto same = std::find(texts.begin(), texts.end(), text);
    if (same != texts.end())
        texts.erase(same);
    else if (texts.size() >= most_texts_kept)
        texts.erase(texts.begin());
    texts.push_back(std::move(text));
}

graphics_module& state() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static graphics_module module;
    return module;
}

int height_of(int graphdriver, int graphmode) {
    if (graphdriver == vga_driver && graphmode == vga_high_mode)
        return 480;
    if (graphdriver == ega_driver && graphmode == ega_high_mode)
        return 350;
    // Driver and mode must match as a pair: 3 with 1 gives 350, but 9 with 1 ends here, and
    // initgraph takes 0 as an invalid mode.
    return 0;
}

} // namespace

int registerbgidriver(const bgi_driver_image&) {
    state().problem = active_backend().graphics_problem();
    state().result = state().problem.empty() ? gr_ok : gr_not_detected;
    return state().result;
}

void initgraph(int* graphdriver, int* graphmode, const char*) {
    graphics_module& g = state();
    int height = height_of(*graphdriver, *graphmode);
    // An unknown mode changes only the result and the problem; a screen that was already open
    // keeps its picture, texts and colour.
    if (height == 0) {
        g.result = gr_invalid_mode;
        g.problem = "no such graphics mode";
        return;
    }
    g.problem = active_backend().graphics_problem();
    g.result = g.problem.empty() ? gr_ok : gr_not_detected;
    // The surface is drawn even where it cannot be shown, so that snapshots
    // still keep the picture.
    reset_surface(g.screen, height);
    g.texts.clear();
    g.open = true;
    g.shown = g.result == gr_ok;
    g.colour = 15;
}

int graphresult() {
    return state().result;
}

const char* grapherrormsg(int code) {
    if (code == gr_ok)
        return "no error";
    // The stored reason wins over the code passed in. The pointer refers to the module's own
    // string, so it holds only until the problem is next changed.
    if (!state().problem.empty())
        return state().problem.c_str();
    return code == gr_invalid_mode ? "no such graphics mode" : "graphics hardware not detected";
}

void closegraph() {
    if (!state().open)
        return;
    // Both flags drop before the backend is told, so a backend that asks for the shown surface
    // during the call gets null.
    state().open = false;
    state().shown = false;
    active_backend().graphics_closed();
}

void setcolor(int colour) {
    // Wraps into the palette: 16 becomes 0 and 17 becomes 1.
    state().colour = colour & 15;
}

void line(int x1, int y1, int x2, int y2) {
    draw_line(state().screen, x1, y1, x2, y2, state().colour);
}

void rectangle(int left, int top, int right, int bottom) {
    draw_rectangle(state().screen, left, top, right, bottom, state().colour);
}

void circle(int x, int y, int radius) {
    draw_circle(state().screen, x, y, radius, state().colour);
}

void arc(int x, int y, int first_angle, int last_angle, int radius) {
    draw_arc(state().screen, x, y, first_angle, last_angle, radius, state().colour);
}

void putpixel(int x, int y, int colour) {
    plot_pixel(state().screen, x, y, colour);
}

void outtextxy(int x, int y, const char* text) {
    std::string bytes = text == nullptr ? "" : text;
    // Drawing comes before recording, because the record takes the bytes by move. A null or empty
    // text leaves no entry.
    draw_text(state().screen, x, y, bytes, state().colour);
    if (!bytes.empty())
        record_text(state().texts, graphics_text{x, y, std::move(bytes), state().colour});
}

bool graphics_screen_open() {
    return state().open;
}

const surface* shown_graphics_surface() {
    return state().shown ? &state().screen : nullptr;
}

const surface& graphics_surface() {
    return state().screen;
}

const std::vector<graphics_text>& graphics_texts() {
    return state().texts;
}

void reset_graphics() {
    graphics_module& g = state();
    g.open = false;
    g.shown = false;
    g.colour = 15;
    g.result = gr_ok;
    g.problem.clear();
    g.texts.clear();
    reset_surface(g.screen, 480);
}

} // namespace tuneloft
