#include "platform/surface/surface.hpp"

#include "platform/surface/font8x8.hpp"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace tuneloft {

namespace {

void plot_octants(surface& s, int cx, int cy, int dx, int dy, int colour) {
    plot_pixel(s, cx + dx, cy + dy, colour);
    plot_pixel(s, cx - dx, cy + dy, colour);
    plot_pixel(s, cx + dx, cy - dy, colour);
    plot_pixel(s, cx - dx, cy - dy, colour);
    plot_pixel(s, cx + dy, cy + dx, colour);
    plot_pixel(s, cx - dy, cy + dx, colour);
    plot_pixel(s, cx + dy, cy - dx, colour);
    plot_pixel(s, cx - dy, cy - dx, colour);
}

// Visits the points of one octant of the midpoint circle; the others follow
// by symmetry.
template <typename Visit> void midpoint_octant(int r, Visit visit) {
    int x = r;
    int y = 0;
    int err = 1 - r;
    while (x >= y) {
        visit(x, y);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

// Angle of a point relative to the centre, in degrees 0 to below 360,
// counter-clockwise with y growing downwards on the screen.
double angle_of(int dx, int dy) {
    double degrees =
        std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
    if (degrees < 0.0)
        degrees += 360.0;
    return degrees;
}

bool angle_within(double a, int first, int last) {
    double from = std::fmod(static_cast<double>(first), 360.0);
    double to = std::fmod(static_cast<double>(last), 360.0);
    if (from < 0.0)
        from += 360.0;
    if (to < 0.0)
        to += 360.0;
    if (last - first >= 360)
        return true;
    if (from <= to)
        return a >= from && a <= to;
    return a >= from || a <= to;
}

} // namespace

void reset_surface(surface& s, int height) {
    s.width = surface_width;
    s.height = (height > 0 && height <= surface_max_height) ? height : surface_max_height;
    for (auto& row : s.pixels)
        for (auto& p : row)
            p = 0;
}

void plot_pixel(surface& s, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height)
        return;
    s.pixels[y][x] = static_cast<std::uint8_t>(colour & 15);
}

std::uint8_t pixel_at(const surface& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height)
        return 0;
    return s.pixels[y][x];
}

void draw_line(surface& s, int x1, int y1, int x2, int y2, int colour) {
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot_pixel(s, x1, y1, colour);
        if (x1 == x2 && y1 == y2)
            return;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void draw_rectangle(surface& s, int left, int top, int right, int bottom, int colour) {
    draw_line(s, left, top, right, top, colour);
    draw_line(s, right, top, right, bottom, colour);
    draw_line(s, right, bottom, left, bottom, colour);
    draw_line(s, left, bottom, left, top, colour);
}

void draw_circle(surface& s, int x, int y, int r, int colour) {
    if (r < 0)
        return;
    midpoint_octant(r, [&](int dx, int dy) { plot_octants(s, x, y, dx, dy, colour); });
}

void draw_arc(surface& s, int x, int y, int first_angle, int last_angle, int r, int colour) {
    if (r < 0)
        return;
    auto plot_if_inside = [&](int dx, int dy) {
        if (angle_within(angle_of(dx, dy), first_angle, last_angle))
            plot_pixel(s, x + dx, y + dy, colour);
    };
    midpoint_octant(r, [&](int dx, int dy) {
        plot_if_inside(dx, dy);
        plot_if_inside(-dx, dy);
        plot_if_inside(dx, -dy);
        plot_if_inside(-dx, -dy);
        plot_if_inside(dy, dx);
        plot_if_inside(-dy, dx);
        plot_if_inside(dy, -dx);
        plot_if_inside(-dy, -dx);
    });
}

void draw_text(surface& s, int x, int y, std::string_view text, int colour) {
    for (char c : text) {
        const std::uint8_t* glyph = font8x8[static_cast<std::uint8_t>(c)];
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (glyph[row] & (0x80 >> column))
                    plot_pixel(s, x + column, y + row, colour);
        x += 8;
    }
}

std::uint64_t surface_hash(const surface& s) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ULL;
    };
    mix(static_cast<std::uint8_t>(s.height >> 8));
    mix(static_cast<std::uint8_t>(s.height & 0xFF));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            mix(s.pixels[y][x]);
    return h;
}

} // namespace tuneloft
