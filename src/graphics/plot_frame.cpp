#include "graphics/plot_frame.hpp"

#include "engine/math_routines.hpp"
#include "platform/surface/graphics.hpp"

#include <cmath>
#include <cstring>
#include <string>

namespace tuneloft {

namespace {

constexpr int top_line = 30;
constexpr int bottom_line = 270;
constexpr int grid_step = 30;
constexpr int left_edge = 10;
constexpr int right_edge = 400;

// For every frequency of the axis (10 Hz and up) the value is positive, so
// truncation is the integer part.
int x_of_log(double common_log) {
    return static_cast<int>(300 * common_log - 290);
}

// Rows are computed in int, so no stored value can overflow them; rows off
// the screen are dropped by putpixel.
template <typename Row> void plot_dots(const curve& t, int color, Row row_of) {
    for (int i = 0; i < curve_points; ++i)
        putpixel(frequency_x(10 + i), row_of(t[i]), color);
}

// A text field of a record, never read past its array even when it lacks its
// terminating null; at most size - 1 characters, as the field holds.
template <std::size_t size> std::string field_text(const char (&field)[size]) {
    std::size_t length = 0;
    while (length + 1 < size && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

const char* arrangement_name(box_type type) {
    switch (type) {
    case box_type::single:
        return "Single";
    case box_type::isobaric:
        return "Isobaric";
    case box_type::push_pull:
        return "Push/Pull";
    case box_type::side_by_side:
        return "Double";
    }
    return nullptr;
}

const char* enclosure_name(enclosure_type type) {
    switch (type) {
    case enclosure_type::closed:
        return "Closed";
    case enclosure_type::ported:
        return "Ported";
    case enclosure_type::bandpass:
        return "Bandpass";
    }
    return nullptr;
}

} // namespace

int frequency_x(int frequency) {
    return x_of_log(log_10(frequency));
}

void draw_graph() {
    setcolor(9);
    for (int f = 10; f <= 100; f += 10)
        line(x_of_log(std::log10(static_cast<double>(f))), bottom_line, frequency_x(f), top_line);
    line(right_edge, bottom_line, right_edge, top_line);
    for (int y = top_line; y <= bottom_line; y += grid_step)
        line(left_edge, y, right_edge, y);

    setcolor(11);
    outtextxy(0, 10, "10 hz");
    outtextxy(90, 10, "20 hz");
    outtextxy(210, 10, "50 hz");
    outtextxy(300, 10, "100 hz");
    outtextxy(390, 10, "200 hz");
    outtextxy(200, 290, "Design Type              Driver");

    setcolor(12);
    outtextxy(500, 10, "Esc to quit");
}

void draw_curve(const curve& t, int color) {
    plot_dots(t, color, [](int v) { return 150 - v; });
}

void spl_draw_curve(const curve& t, int color) {
    plot_dots(t, color, [](int v) { return 1300 - v; });
}

void watt_draw_curve(const curve& t, int color) {
    plot_dots(t, color, [](int v) { return 285 - v / 2; });
}

void enclosure_graphics(box t, int color, int num) {
    static const char* const slot_labels[] = {"1 -->", "2 -->", "3 -->", "4 -->"};
    setcolor(color);
    int y = 300 + 10 * num;
    if (num >= 0 && num <= 3)
        outtextxy(200, y, slot_labels[num]);
    if (const char* name = enclosure_name(t.enclosure))
        outtextxy(337, y, name);
    if (const char* name = arrangement_name(t.design_type))
        outtextxy(256, y, name);
    outtextxy(400, y, field_text(t.s.brand).c_str());
    outtextxy(560, y, field_text(t.s.model).c_str());
}

} // namespace tuneloft
