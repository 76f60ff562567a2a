#include "platform/surface/surface.hpp"

#include "platform/surface/font8x8.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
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

// The fingerprint is XXH64 (Yann Collet's 64-bit hash) of the pixels packed
// two to a byte. A pixel is a palette index below 16, so the packing loses
// nothing, and it halves the multiplies; the four lanes take a word each and
// their multiplies overlap. Words are read little-endian, so the value is the
// same on every machine.
constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ULL;
// Pixels whose packed bytes make one stripe of the four lanes' words.
constexpr std::size_t stripe_pixels = 64;

// Compilers make this one load on a little-endian machine.
std::uint64_t word_at(const std::uint8_t* p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = (w << 8) | p[i];
    return w;
}

// Sixteen pixels in one word: byte i holds pixel i in its low half and
// pixel 8 + i in its high half.
std::uint64_t packed_at(const std::uint8_t* p) {
    return (word_at(p) & 0x0F0F0F0F0F0F0F0FULL) | (word_at(p + 8) & 0x0F0F0F0F0F0F0F0FULL) << 4;
}

std::uint64_t lane_round(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * prime2, 31) * prime1;
}

std::uint64_t merge_lane(std::uint64_t h, std::uint64_t lane) {
    return (h ^ lane_round(0, lane)) * prime1 + prime4;
}

// `pixels` is a whole number of stripes.
std::uint64_t fingerprint_of(const std::uint8_t* p, std::size_t pixels, std::uint64_t seed) {
    std::uint64_t v1 = seed + prime1 + prime2;
    std::uint64_t v2 = seed + prime2;
    std::uint64_t v3 = seed;
    std::uint64_t v4 = seed - prime1;
    for (const std::uint8_t* end = p + pixels; p != end; p += stripe_pixels) {
        v1 = lane_round(v1, packed_at(p));
        v2 = lane_round(v2, packed_at(p + 16));
        v3 = lane_round(v3, packed_at(p + 32));
        v4 = lane_round(v4, packed_at(p + 48));
    }
    std::uint64_t h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    for (std::uint64_t lane : {v1, v2, v3, v4})
        h = merge_lane(h, lane);
    h += pixels / 2;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

// An arc's angles brought into 0 to below 360 once, not at every point.
struct angle_span {
    double from;
    double to;
    bool whole_circle;
};

angle_span span_of(int first, int last) {
    double from = std::fmod(static_cast<double>(first), 360.0);
    double to = std::fmod(static_cast<double>(last), 360.0);
    if (from < 0.0)
        from += 360.0;
    if (to < 0.0)
        to += 360.0;
    return angle_span{from, to, last - first >= 360};
}

bool angle_within(double a, const angle_span& span) {
    if (span.whole_circle)
        return true;
    if (span.from <= span.to)
        return a >= span.from && a <= span.to;
    return a >= span.from || a <= span.to;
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
    angle_span span = span_of(first_angle, last_angle);
    auto plot_if_inside = [&](int dx, int dy) {
        if (angle_within(angle_of(dx, dy), span))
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
    // Rows are stored one after another, so the visible pixels are one run
    // of whole stripes.
    static_assert(surface_width % stripe_pixels == 0);
    int rows = std::clamp(s.height, 0, surface_max_height);
    return fingerprint_of(&s.pixels[0][0], static_cast<std::size_t>(rows) * surface_width,
                          static_cast<std::uint64_t>(rows));
}

} // namespace tuneloft
