/*
 * Lays out a plot as a legend above a grid of panels, one quantity to a panel, and draws it with
 * cairo either into a file's bytes or onto a caller's context in a screen look. plot_file makes
 * the surface, has draw_plot fill it and then finishes the stream; draw_plot chooses the look's
 * measures, draws the legend to learn its height and gives each panel a cell of what remains. A
 * panel settles its value range, ticks, label widths and frame in that order, since the scales
 * that place grid and curves depend on them all. In the screen looks texts are not drawn but
 * collected by the painter and returned with position and colour.
 */
#include "designs/plot_drawing.hpp"

#include "designs/failures.hpp"
#include "designs/plain_text.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"
#include "platform/console/cp437.hpp"
#include "platform/surface/surface.hpp"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace tuneloft {

namespace {

// A record's text for a legend: a control byte in caret notation, as the
// command line's text shows it.
std::string field_text(const char* field, std::size_t size) {
    // strnlen stops at the field's size, so a field filled to its last byte without a terminator
    // is still read within bounds. Trimming comes first, so that a tab or line end at either end
    // is dropped before control bytes are turned into visible text.
    return shown_cp437_bytes(trimmed(std::string_view(field, strnlen(field, size))));
}

// Compares the drives as the text that would be shown, so two that differ only beyond the printed
// digits count as the same. With no designs the loop body does not run and front() is not called.
bool drives_differ(const plot_contents& c) {
    for (const design_result& d : c.designs)
        if (drive_text(d.built.drive) != drive_text(c.designs.front().built.drive))
            return true;
    return false;
}

// Levels have no natural zero, so range_of shows a window below their peak, where other quantities
// have zero as their floor.
bool is_level(plot_quantity q) {
    return q == plot_quantity::response || q == plot_quantity::spl || q == plot_quantity::max_spl;
}

// Angles get a fixed scale of -180 to 180 degrees and a curve that breaks where the value wraps.
bool is_angle(plot_quantity q) {
    return q == plot_quantity::phase || q == plot_quantity::impedance_phase;
}

// Values beyond this are drawn at the panel's edge; they only set the range
// up to it, so that an absurd design leaves the scale of the others usable
// and cairo's fixed-point coordinates never overflow.
constexpr double value_limit = 1e9;
// The response and SPL panels show this much below their highest value.
constexpr double level_window_db = 50;

// ---- Looks --------------------------------------------------------------

struct shade {
    double r = 0, g = 0, b = 0;
    // Only palette_shade sets this; it travels with the collected texts of the screen looks. A
    // shade from hex_shade leaves it 0, which the file look does not read.
    std::uint8_t index = 0; // the palette colour of the screen looks
};

shade hex_shade(unsigned v) {
    // Splits 0xRRGGBB into its bytes: 0x1f77b4 gives 31, 119 and 180, each divided by 255 into
    // cairo's 0 to 1 range.
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, 0};
}

shade palette_shade(int i) {
    const rgb& c = palette[static_cast<std::size_t>(i)];
    return {c.r / 255.0, c.g / 255.0, c.b / 255.0, static_cast<std::uint8_t>(i)};
}

// All the measures in which the looks differ, so that the layout code is shared. char_width keeps
// its default of 8 in the file look, where title_note and draw_panel still use it as a spacing.
struct look_style {
    plot_look look = plot_look::file;
    double font = 13;      // file look: the font's size
    double char_width = 8; // screen looks: one character
    double line = 18;      // height of a line of text
    double margin = 12;
    double gap_x = 18, gap_y = 10; // between panels
    double title_gap = 4;
    double tick_gap = 5;
    double curve_width = 1.6;
    double swatch = 34; // the legend's line before each entry
    double entry_gap = 20;
    bool grid_lines = true;
    bool minor_lines = true;
    shade background, frame, grid, minor_grid, text, title;
    std::array<shade, most_plotted_designs> series;
};

look_style style_of(plot_look look, double width, double height) {
    look_style s;
    s.look = look;
    if (look == plot_look::file) {
        // The tighter side decides, so text fits both ways: 1200 by 900 gives a scale of 1 and a
        // 13 unit font, while 600 by 900 gives 0.5, whose 6.5 is raised to the smallest font, 7.
        double scale = std::clamp(std::min(width / 1200, height / 900), 0.25, 4.0);
        s.font = std::clamp(13 * scale, 7.0, 52.0);
        s.line = s.font * 1.45;
        s.margin = s.font;
        s.gap_x = s.font * 2;
        s.gap_y = s.font * 0.9;
        s.title_gap = s.font * 0.35;
        s.tick_gap = s.font * 0.4;
        s.curve_width = std::max(1.0, 1.7 * scale);
        s.swatch = s.font * 2.6;
        s.entry_gap = s.font * 1.6;
        s.background = hex_shade(0xffffff);
        s.frame = hex_shade(0x404040);
        s.grid = hex_shade(0xcccccc);
        s.minor_grid = hex_shade(0xebebeb);
        s.text = hex_shade(0x202020);
        s.title = hex_shade(0x000000);
        constexpr unsigned file_series[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e,
                                            0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};
        // The loop runs over the size of `series`, not of the colour list, so most_plotted_designs
        // may not exceed the eight colours listed here and in screen_series.
        for (std::size_t i = 0; i < s.series.size(); ++i)
            s.series[i] = hex_shade(file_series[i]);
        return s;
    }
    // On the screen's black, in its colours, as the program's own plots.
    s.background = palette_shade(0);
    s.frame = palette_shade(7);
    s.grid = palette_shade(8);
    s.minor_grid = palette_shade(8);
    s.text = palette_shade(7);
    s.title = palette_shade(15);
    constexpr int screen_series[] = {14, 11, 10, 13, 12, 9, 15, 6};
    for (std::size_t i = 0; i < s.series.size(); ++i)
        s.series[i] = palette_shade(screen_series[i]);
    s.curve_width = 1;
    // The minor grid has the same palette colour as the grid here, so minor lines could not be
    // told from the labelled ones.
    s.minor_lines = false;
    if (look == plot_look::screen_pixels) {
        s.char_width = 8;
        s.line = 10;
        s.margin = 4;
        s.gap_x = 16;
        s.gap_y = 4;
        s.title_gap = 2;
        s.tick_gap = 3;
        s.swatch = 16;
        s.entry_gap = 16;
    } else {
        // Character cells of 2x4 dots; grid lines would only blur the curves.
        s.char_width = 2;
        s.line = 4;
        s.margin = 0;
        s.gap_x = 4;
        s.gap_y = 0;
        s.title_gap = 0;
        s.tick_gap = 0;
        s.swatch = 0;
        s.entry_gap = 6;
        s.grid_lines = false;
    }
    return s;
}

// ---- Drawing --------------------------------------------------------------

struct rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// Wraps the cairo context with the look's rules for measuring, snapping and placing text, so that
// the drawing functions mostly need not ask which look is in use. It holds the style by reference
// and does not own the context; both must outlive it.
class painter {
  public:
    painter(cairo_t* cr, const look_style& style) : cr_(cr), s_(style) {}

    const look_style& style() const { return s_; }
    cairo_t* context() const { return cr_; }
    // Moves the list out, so it is to be called once, after the last text has been placed.
    std::vector<plot_text> taken_texts() { return std::move(texts_); }

    // Screen looks keep to whole pixels and, for symbols, to whole cells.
    double snap_x(double x) const {
        if (s_.look == plot_look::file)
            return x;
        // A symbol cell is 2 dots wide, so x = 7.3 is 3.65 cells, rounds to 4 and becomes 8. In
        // the pixel look the unit is 1 and this is plain rounding.
        double unit = s_.look == plot_look::screen_symbols ? s_.char_width : 1;
        return std::round(x / unit) * unit;
    }
    double snap_y(double y) const {
        if (s_.look == plot_look::file)
            return y;
        double unit = s_.look == plot_look::screen_symbols ? s_.line : 1;
        return std::round(y / unit) * unit;
    }

    double width_of(std::string_view bytes, bool bold = false) {
        // In the screen looks one byte is one character of fixed width, so no font is needed. The
        // file look measures the converted text and takes the advance, not the inked width, so
        // that blanks count too.
        if (s_.look != plot_look::file)
            return s_.char_width * static_cast<double>(bytes.size());
        use_font(bold);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, cp437_to_utf8(bytes).c_str(), &extents);
        return extents.x_advance;
    }

    // A line of text whose line box starts at `top`.
    void text(double x, double top, std::string_view bytes, const shade& colour,
              bool bold = false) {
        if (bytes.empty())
            return;
        if (s_.look == plot_look::screen_pixels) {
            // Centres the glyph in its line: with a line of 10 and a glyph of 8, one pixel stays
            // free above and below.
            constexpr int glyph = 8;
            texts_.push_back({static_cast<int>(std::lround(x)),
                              static_cast<int>(std::lround(top + (s_.line - glyph) / 2)),
                              std::string(bytes), colour.index});
            return;
        }
        if (s_.look == plot_look::screen_symbols) {
            // Rounds to a whole cell even if the caller has not snapped, since a character cannot
            // sit between two cells.
            texts_.push_back({static_cast<int>(std::round(x / s_.char_width) * s_.char_width),
                              static_cast<int>(std::round(top / s_.line) * s_.line),
                              std::string(bytes), colour.index});
            return;
        }
        use_font(bold);
        cairo_font_extents_t font;
        cairo_font_extents(cr_, &font);
        // Centres the font's full height in the line box. With a line of 18, an ascent of 12 and a
        // descent of 3, the baseline lies 1.5 + 12 = 13.5 below `top`.
        double baseline = top + (s_.line - (font.ascent + font.descent)) / 2 + font.ascent;
        set_colour(colour);
        cairo_move_to(cr_, x, baseline);
        cairo_show_text(cr_, cp437_to_utf8(bytes).c_str());
        // cairo_show_text leaves a current point after the last glyph; clearing it keeps it out of
        // the next path.
        cairo_new_path(cr_);
    }
    void text_right(double right, double top, std::string_view bytes, const shade& colour) {
        text(right - width_of(bytes), top, bytes, colour);
    }
    void text_centred(double centre, double top, std::string_view bytes, const shade& colour) {
        text(centre - width_of(bytes) / 2, top, bytes, colour);
    }
    // Upwards, centred on the point; the file look's axis labels.
    void vertical_text(double centre_x, double centre_y, std::string_view bytes,
                       const shade& colour) {
        if (s_.look != plot_look::file)
            return;
        double w = width_of(bytes);
        cairo_save(cr_);
        cairo_translate(cr_, centre_x, centre_y);
        // After this quarter turn the text's x axis runs up the page, so the centring below is the
        // same arithmetic as for level text. The save and restore around it keep the turn from
        // reaching later drawing.
        cairo_rotate(cr_, -std::numbers::pi / 2);
        text(-w / 2, -s_.line / 2, bytes, colour);
        cairo_restore(cr_);
    }

    // Pixel centres in the screen looks, so that thin lines stay one pixel.
    double crisp(double v) const { return s_.look == plot_look::file ? v : std::floor(v) + 0.5; }

    void line(double x1, double y1, double x2, double y2, const shade& colour, double width) {
        set_colour(colour);
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        cairo_stroke(cr_);
    }

    void set_colour(const shade& colour) {
        cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    }

  private:
    // Called before each measurement and each drawing of text, because the context holds one font
    // at a time and bold titles alternate with plain labels.
    void use_font(bool bold) {
        cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, s_.font);
    }

    cairo_t* cr_;
    const look_style& s_;
    std::vector<plot_text> texts_;
};

// ---- Scales ---------------------------------------------------------------

struct value_range {
    double lo = 0;
    double hi = 1;
};

double limited(double v) {
    return std::clamp(v, -value_limit, value_limit);
}

double xmax_mm_of(const design_result& d) {
    return d.built.t.s.xmax * mm_per_inch;
}

// range_of and draw_xmax share this test, so the scale is widened only for a line that is then
// drawn; a zero, negative or non-finite Xmax does neither.
bool draws_xmax(double xmax_mm) {
    return std::isfinite(xmax_mm) && xmax_mm > 0;
}

// Finds the span of values a panel must show, over the designs that have the quantity. Non-finite
// samples are left out and the rest held to value_limit, so the result is finite and, after the
// padding below, has hi above lo.
value_range range_of(const plot_contents& c, plot_quantity q) {
    if (is_angle(q))
        return {-180, 180};
    double lo = INFINITY, hi = -INFINITY;
    auto take = [&](double v) {
        if (!std::isfinite(v))
            return;
        v = limited(v);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    const extended_column& column = column_of(q);
    for (const design_result& d : c.designs) {
        if (!panel_shows(d, q))
            continue;
        for (std::size_t i = 0; i < d.extended.size(); ++i)
            take(column.value(d, i));
        if (q == plot_quantity::excursion && draws_xmax(xmax_mm_of(d)))
            take(xmax_mm_of(d));
    }
    // Still true of the starting infinities when no value was taken, so an empty panel gets a
    // plain 0 to 1 scale.
    if (!(lo <= hi))
        return {0, 1};
    bool level = is_level(q);
    // With a peak of 92 dB and a lowest value of 30 dB, the panel starts at 42; a curve that falls
    // no lower than 60 starts at 60. Other quantities reach down to zero, or below it for negative
    // values.
    if (level)
        lo = std::max(lo, hi - level_window_db);
    else
        lo = std::min(lo, 0.0);
    // A flat curve would give a zero span, and ticks_of takes the logarithm of the span. A level
    // constant at 90 is padded by 9 to 81 to 99; an all-zero excursion becomes 0 to 0.1.
    if (!(hi - lo > 1e-9 * std::max(1.0, std::abs(hi)))) {
        double pad = 0.1 * std::max(1.0, std::abs(hi));
        if (level || lo < 0)
            lo -= pad;
        hi += pad;
    }
    return {lo, hi};
}

// The scale a panel really uses: ticks_of moves lo and hi outward to whole steps, so the frame's
// top and bottom fall on grid lines.
struct value_ticks {
    double lo = 0;
    double hi = 1;
    double step = 1;
    // Counted, not stepped until past `hi`, so that rounding never adds
    // or loses a line.
    std::vector<double> values() const {
        std::vector<double> v;
        // From -180 to 180 in steps of 45 the count is 8, which gives nine values with both ends
        // included. The clamp bounds the list at 51 values.
        long count = std::lround((hi - lo) / step);
        for (long k = 0; k <= std::clamp(count, 0L, 50L); ++k)
            v.push_back(lo + static_cast<double>(k) * step);
        return v;
    }
};

// Chooses a step of 1, 2 or 5 times a power of ten, aiming at `most` intervals. For 42 to 92 and 5
// intervals the raw step is 10, so the scale runs from 40 to 100 in tens; rounding outward made
// that six intervals, one more than asked. The span must be above zero, which range_of ensures.
value_ticks ticks_of(const value_range& r, plot_quantity q, int most) {
    most = std::max(most, 1);
    // Decimal steps such as 50 would miss 180, so angles take steps that divide the half turn.
    if (is_angle(q))
        return {-180, 180, most >= 8 ? 45.0 : most >= 4 ? 90.0 : 180.0};
    double raw = (r.hi - r.lo) / most;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when 5 is still too small: a raw step of 7 has magnitude 1 and gets 10. The tiny
    // tolerances here and below keep a value already on a step from being pushed to the next one
    // by rounding.
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw * (1 - 1e-9)) {
            step = m * magnitude;
            break;
        }
    return {std::floor(r.lo / step + 1e-9) * step, std::ceil(r.hi / step - 1e-9) * step, step};
}

std::string tick_label(double v, double step) {
    // Adding steps to a negative `lo` can miss zero by a rounding error, which would print as
    // "-0".
    if (std::abs(v) < step * 1e-6)
        v = 0;
    if (std::abs(v) >= 1e6)
        return formatted("%.6g", v);
    // Enough decimals to tell neighbouring ticks apart: a step of 0.2 needs one, 0.05 needs two.
    // The 1e-9 keeps a step of 0.1 from getting a second decimal through rounding.
    int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return formatted("%.*f", std::clamp(decimals, 0, 9), v);
}

struct frequency_tick {
    double hz;
    bool labelled;
};

// 1, 2 and 5 of each decade labelled, the other whole multiples as minor
// lines; a range too narrow for two labels labels them all.
std::vector<frequency_tick> frequency_ticks(double from_hz, double to_hz) {
    std::vector<frequency_tick> ticks;
    // Written as negated comparisons so that a NaN bound also ends here, before any logarithm;
    // callers must accept an empty list.
    if (!(from_hz > 0) || !(to_hz > from_hz) || !std::isfinite(to_hz))
        return ticks;
    int labelled = 0;
    // Starts at the power of ten at or below `from_hz`. For 10 to 200 Hz the labelled ticks are
    // 10, 20, 50, 100 and 200, with 30, 40 and 60 to 90 between them as minor ones. From 60 to 90
    // Hz none would be labelled, so all four are.
    for (double decade = std::pow(10.0, std::floor(std::log10(from_hz)));
         decade <= to_hz && ticks.size() < 200; decade *= 10)
        for (int m = 1; m <= 9; ++m) {
            double hz = m * decade;
            if (hz < from_hz * (1 - 1e-9) || hz > to_hz * (1 + 1e-9))
                continue;
            bool major = m == 1 || m == 2 || m == 5;
            labelled += major;
            ticks.push_back({hz, major});
        }
    if (labelled < 2)
        for (frequency_tick& t : ticks)
            t.labelled = true;
    return ticks;
}

// Whole and broken thousands are shortened alike: 20 stays "20", 1000 becomes "1k" and 1500
// becomes "1.5k".
std::string frequency_label(double hz) {
    return hz >= 1000 ? formatted("%gk", hz / 1000) : formatted("%g", hz);
}

// Value to position within a plot's frame. Positions are held to a band
// around the frame: the clip hides what lies beyond, and cairo is never
// handed coordinates out of its range.
struct axes {
    rect frame;
    // Half a pixel in the screen looks, so that values at the ends of the scale fall on the centre
    // of the frame's edge pixels instead of on their boundary.
    double inset = 0;
    double log_from = 0, log_to = 1;
    double lo = 0, hi = 1;

    double x_of(double hz) const {
        // Equal ratios take equal widths: on a scale from 10 to 1000 Hz, 100 Hz lies at t = 0.5.
        // The limits are stored as logarithms already, so both ends must be above zero.
        double t = (std::log(hz) - log_from) / (log_to - log_from);
        double x = frame.left + inset + t * (frame.width() - 2 * inset);
        return std::clamp(x, frame.left - frame.width(), frame.right + frame.width());
    }
    double y_of(double v) const {
        // Measured from `hi`, because y grows downwards on the surface.
        double t = (hi - v) / (hi - lo);
        double y = frame.top + inset + t * (frame.height() - 2 * inset);
        // std::clamp would let a NaN through to cairo, so it is sent to the frame's bottom first.
        if (std::isnan(y))
            y = frame.bottom;
        return std::clamp(y, frame.top - frame.height(), frame.bottom + frame.height());
    }
};

// Builds the whole curve as one path and strokes it once. `open` tells whether the last sample can
// be joined to the next; after a gap the next good sample starts a new piece with a move, so
// missing values are not bridged.
void draw_curve(painter& p, const design_result& d, plot_quantity q, const axes& a,
                const shade& colour) {
    cairo_t* cr = p.context();
    const extended_column& column = column_of(q);
    cairo_new_path(cr);
    bool open = false;
    double last = 0;
    for (std::size_t i = 0; i < d.extended.size(); ++i) {
        double v = column.value(d, i);
        double hz = d.extended[i].frequency_hz;
        if (!std::isfinite(v) || !std::isfinite(hz) || hz <= 0) {
            open = false;
            continue;
        }
        // The phase wraps at +-180 degrees: no line across the jump.
        if (is_angle(q) && open && std::abs(v - last) > 180)
            open = false;
        double x = a.x_of(hz);
        double y = a.y_of(v);
        if (open)
            cairo_line_to(cr, x, y);
        else
            cairo_move_to(cr, x, y);
        open = true;
        last = v;
    }
    p.set_colour(colour);
    cairo_set_line_width(cr, p.style().curve_width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void draw_xmax(painter& p, const design_result& d, const axes& a, const shade& colour) {
    double xmax = xmax_mm_of(d);
    if (!draws_xmax(xmax))
        return;
    const look_style& s = p.style();
    // Dashes grow with the line in the file look: a curve width of 1.7 gives 10.2 drawn and 6.8
    // free.
    double dash[] = {s.look == plot_look::file ? 6 * s.curve_width : 4.0,
                     s.look == plot_look::file ? 4 * s.curve_width : 3.0};
    cairo_set_dash(p.context(), dash, 2, 0);
    double y = p.crisp(a.y_of(xmax));
    p.line(a.frame.left, y, a.frame.right, y, colour, s.curve_width);
    // The dash pattern stays set on the context, and the design's solid curve is drawn next.
    cairo_set_dash(p.context(), nullptr, 0, 0);
}

bool any_shown(const plot_contents& c, plot_quantity q) {
    return std::any_of(c.designs.begin(), c.designs.end(),
                       [q](const design_result& d) { return panel_shows(d, q); });
}

void draw_grid(painter& p, const axes& a, const value_ticks& ticks,
               const std::vector<frequency_tick>& xs) {
    const look_style& s = p.style();
    if (!s.grid_lines)
        return;
    double width = s.look == plot_look::file ? std::max(0.5, s.curve_width * 0.5) : 1;
    for (const frequency_tick& t : xs) {
        if (!t.labelled && !s.minor_lines)
            continue;
        double x = p.crisp(a.x_of(t.hz));
        p.line(x, a.frame.top, x, a.frame.bottom, t.labelled ? s.grid : s.minor_grid, width);
    }
    for (double v : ticks.values()) {
        double y = p.crisp(a.y_of(v));
        p.line(a.frame.left, y, a.frame.right, y, s.grid, width);
    }
}

void draw_frame(painter& p, const rect& f) {
    const look_style& s = p.style();
    p.set_colour(s.frame);
    cairo_t* cr = p.context();
    if (s.look == plot_look::file) {
        cairo_set_line_width(cr, std::max(0.8, s.curve_width * 0.6));
        cairo_rectangle(cr, f.left, f.top, f.width(), f.height());
    } else {
        cairo_set_line_width(cr, 1);
        // A line one pixel wide is centred on its path, so the path is moved in by half a pixel to
        // cover exactly the frame's outermost pixels: for edges 10 and 50 it runs at 10.5 and
        // 49.5.
        cairo_rectangle(cr, f.left + 0.5, f.top + 0.5, f.width() - 1, f.height() - 1);
    }
    cairo_stroke(cr);
}

void label_frequencies(painter& p, const axes& a, const std::vector<frequency_tick>& xs,
                       const rect& cell) {
    const look_style& s = p.style();
    double top = a.frame.bottom + s.tick_gap;
    // Minus infinity lets the first label pass the overlap test, and later shows that no label was
    // drawn.
    double last_right = -INFINITY;
    double space = s.look == plot_look::file ? s.font * 0.5 : s.char_width;
    for (const frequency_tick& t : xs) {
        if (!t.labelled)
            continue;
        std::string label = frequency_label(t.hz);
        double w = p.width_of(label);
        double left = p.snap_x(a.x_of(t.hz) - w / 2);
        // Labels are placed from left to right, and one that would touch its predecessor or stick
        // out too far past the cell is dropped; its grid line remains.
        if (left < last_right + space || left + w > cell.right + space)
            continue;
        p.text(left, top, label, s.text);
        last_right = left + w;
    }
    if (s.look == plot_look::file) {
        p.text_centred((a.frame.left + a.frame.right) / 2, top + s.line, "Frequency (Hz)", s.text);
    } else if (std::isfinite(last_right) && last_right + space + p.width_of("Hz") <= cell.right) {
        p.text(last_right + space, top, "Hz", s.text);
    }
}

// A note at the right of the title row, where the title leaves room.
void title_note(painter& p, const rect& cell, double title_width, std::string_view note) {
    const look_style& s = p.style();
    double w = p.width_of(note);
    if (title_width + 2 * s.char_width + w <= cell.width())
        p.text(p.snap_x(cell.right - w), cell.top, note, s.text);
}

// Each design's curve in its colour, within the frame.
void draw_curves(painter& p, const plot_contents& c, plot_quantity q, const axes& a) {
    const look_style& s = p.style();
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_rectangle(cr, a.frame.left, a.frame.top, a.frame.width(), a.frame.height());
    cairo_clip(cr);
    for (std::size_t i = 0; i < c.designs.size(); ++i) {
        // Taken from the design's place in the list, not from the count of curves drawn, so a
        // design hidden in this panel does not shift the colours of those after it and the legend
        // matches every panel.
        const shade& colour = s.series[i % s.series.size()];
        if (!panel_shows(c.designs[i], q))
            continue;
        if (q == plot_quantity::excursion)
            draw_xmax(p, c.designs[i], a, colour);
        draw_curve(p, c.designs[i], q, a, colour);
    }
    cairo_restore(cr);
}

// Works from the height to the width: the frame's height sets how many ticks fit, the tick labels'
// widths set its left edge, and the last frequency label sets its right edge. A cell too small for
// a useful frame keeps its title and nothing below it.
void draw_panel(painter& p, const plot_contents& c, plot_quantity q, const rect& cell) {
    const look_style& s = p.style();
    bool file = s.look == plot_look::file;
    std::string title = panel_title(c, q);
    p.text(cell.left, cell.top, title, s.title, true);
    double title_width = p.width_of(title, true);
    if (q == plot_quantity::excursion)
        title_note(p, cell, title_width, file ? "dashed lines: Xmax" : "dashed: Xmax");

    rect frame;
    frame.top = p.snap_y(cell.top + s.line + s.title_gap);
    // Leaves room below for the frequency labels, and in the file look for a second line that
    // names the axis.
    frame.bottom = p.snap_y(cell.bottom - s.tick_gap - s.line * (file ? 2 : 1));
    if (frame.height() < std::max(3.0, s.line))
        return;
    value_range range = range_of(c, q);
    // Allows two text lines for each interval: a frame 216 high with lines of 18 gets 6, and the
    // clamp holds the result between 2 and 10.
    int most = std::clamp(static_cast<int>(frame.height() / (2 * s.line)), 2, 10);
    value_ticks ticks = ticks_of(range, q, most);
    std::vector<std::string> labels;
    double label_width = 0;
    std::vector<double> tick_values = ticks.values();
    for (double v : tick_values) {
        labels.push_back(tick_label(v, ticks.step));
        label_width = std::max(label_width, p.width_of(labels.back()));
    }
    double from_hz = c.from_hz, to_hz = c.to_hz;
    // Without a usable frequency range the panel falls back to 10 to 200 Hz, so the logarithms
    // below stay defined and the grid can still be drawn.
    if (!(from_hz > 0) || !(to_hz > from_hz) || !std::isfinite(to_hz)) {
        from_hz = 10;
        to_hz = 200;
    }
    std::vector<frequency_tick> xs = frequency_ticks(from_hz, to_hz);
    // Labels are centred on their ticks, so half of the last one may reach past the frame.
    double right_room = xs.empty() ? 0 : p.width_of(frequency_label(xs.back().hz)) / 2;
    frame.left = p.snap_x(cell.left + (file ? s.line : 0) + label_width + s.tick_gap);
    frame.right = p.snap_x(cell.right - std::max(right_room, file ? s.font * 0.5 : 0.0));
    if (frame.width() < std::max(3.0, 4 * s.char_width))
        return;

    axes a{frame, file ? 0.0 : 0.5, std::log(from_hz), std::log(to_hz), ticks.lo, ticks.hi};
    // The order is the stacking: the curves cover the grid, and the frame covers the curve ends
    // that touch its edge.
    draw_grid(p, a, ticks, xs);
    draw_curves(p, c, q, a);
    draw_frame(p, frame);
    if (!any_shown(c, q))
        p.text_centred(p.snap_x((frame.left + frame.right) / 2),
                       p.snap_y((frame.top + frame.bottom - s.line) / 2), "no design has a duct",
                       s.text);
    for (std::size_t k = 0; k < tick_values.size(); ++k)
        p.text_right(frame.left - s.tick_gap, p.snap_y(a.y_of(tick_values[k]) - s.line / 2),
                     labels[k], s.text);
    label_frequencies(p, a, xs, cell);
    if (file)
        p.vertical_text(cell.left + s.line / 2, (frame.top + frame.bottom) / 2, column_of(q).unit,
                        s.text);
}

// The entries flow in rows across the top; gives the height they take.
double draw_legend(painter& p, const plot_contents& c, double width) {
    const look_style& s = p.style();
    std::vector<std::string> entries = legend_entries(c);
    double x = s.margin, y = s.margin;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const shade& colour = s.series[i % s.series.size()];
        double w = s.swatch + p.width_of(entries[i]);
        // Only a row that already has an entry is broken, so an entry wider than the plot stays on
        // the row it starts instead of leaving an empty one above it.
        if (x > s.margin && x + w > width - s.margin) {
            x = s.margin;
            y += s.line;
        }
        if (s.swatch > 0) {
            double mid = p.crisp(y + s.line / 2);
            double length = s.swatch - (s.look == plot_look::file ? s.font * 0.5 : 4);
            p.line(x, mid, x + length, mid, colour,
                   s.curve_width * (s.look == plot_look::file ? 1.5 : 1));
        }
        // The file look shows the colour in the line before the entry; the screen looks colour the
        // words too, which is the only key in the symbols look, whose swatch is 0.
        p.text(x + s.swatch, y, entries[i], s.look == plot_look::file ? s.text : colour);
        x += w + s.entry_gap;
    }
    return entries.empty() ? y : y + s.line;
}

// ---- Files ----------------------------------------------------------------

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct surface_closer {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct context_closer {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct font_options_closer {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

// A cairo object keeps its first error and ignores later calls, so one check after a run of
// drawing finds a failure anywhere in it.
void refuse_status(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw command_failure(std::string("the plot could not be drawn (") +
                              cairo_status_to_string(status) + ")");
}

// Works through the input once, so the ampersand of an added entity is not escaped again. Quotes
// stay as they are, which suits text between tags but not attribute values.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::string plot_heading(const plot_contents& c) {
    if (!c.heading.empty())
        return c.heading;
    std::size_t n = c.designs.size();
    return formatted("Tuneloft plot of %zu design%s", n, n == 1 ? "" : "s");
}

// cairo draws texts as glyph outlines; a title and description name the
// panels and designs in words, for readers, search and screen readers.
// cairo names an SVG file's drawing by its surface's number in the
// process (surface1 for the first one drawn); named as the first, the same
// plot is the same file whichever process draws it, and however many it
// drew before.
void number_the_drawing_first(std::string& svg) {
    constexpr std::string_view group = "<g id=\"surface";
    std::size_t at = svg.find(group);
    if (at == std::string::npos)
        return;
    // Only the digits between the prefix and the closing quote are replaced, so "surface12"
    // becomes "surface1" and the rest of the tag stays.
    std::size_t digits = at + group.size();
    std::size_t end = svg.find('"', digits);
    if (end != std::string::npos)
        svg.replace(digits, end - digits, "1");
}

// Inserts the words directly after the opening svg tag, so that they describe the drawing as a
// whole. If that tag is not found, the text is returned unchanged.
std::string described_svg(const std::string& svg, const plot_contents& c) {
    std::size_t start = svg.find("<svg");
    std::size_t end = start == std::string::npos ? start : svg.find('>', start);
    if (end == std::string::npos)
        return svg;
    std::string description;
    for (plot_quantity q : c.quantities)
        description += "panel: " + cp437_to_utf8(panel_title(c, q)) + "\n";
    // Entries supplied by the caller name curves; those built from the designs name designs.
    for (const std::string& entry : legend_entries(c))
        description += (c.legend.empty() ? "design: " : "curve: ") + cp437_to_utf8(entry) + "\n";
    std::string words = "\n<title>" + xml_escaped(plot_heading(c)) + "</title>\n<desc>" +
                        xml_escaped(description) + "</desc>";
    std::string out = svg;
    out.insert(end + 1, words);
    number_the_drawing_first(out);
    return out;
}

std::string pdf_title(const plot_contents& c) {
    std::string title = plot_heading(c);
    std::vector<std::string> entries = legend_entries(c);
    for (std::size_t i = 0; i < entries.size(); ++i)
        title += (i == 0 ? ": " : "; ") + cp437_to_utf8(entries[i]);
    return title;
}

} // namespace

// Reads a comma-separated list and keeps the order in which the names first appear; a repeated
// name is dropped. The loop body runs before the end is tested, so an empty list is looked up as
// one empty name.
std::vector<plot_quantity> quantities_named(std::string_view list) {
    std::vector<plot_quantity> chosen;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        // On the last name `comma` is npos, and the huge count that follows is cut by substr to
        // the end of the list.
        std::string_view name = trimmed(list.substr(start, comma - start));
        const extended_column* found = column_named(name);
        if (found == nullptr)
            throw refused_input("--curves: \"" + std::string(name) + "\" is no curve; use " +
                                curve_words());
        if (std::find(chosen.begin(), chosen.end(), *found->quantity) == chosen.end())
            chosen.push_back(*found->quantity);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return chosen;
}

const char* quantity_word(plot_quantity q) {
    return column_of(q).word;
}

// Joins the words for the error text: three of them read "a, b or c". Columns without a quantity
// cannot be plotted and are left out.
std::string curve_words() {
    std::vector<const char*> words;
    for (const extended_column& column : extended_columns())
        if (column.quantity)
            words.push_back(column.word);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i]);
    return out;
}

bool panel_shows(const design_result& d, plot_quantity q) {
    return column_of(q).present(d);
}

// Looks for the dot only after the last slash, so a directory such as "run.v2/" lends no
// extension. "plot.PDF" is a pdf, while ".svg" is a name without an extension and gives nothing.
std::optional<plot_format> plot_format_of(std::string_view filename) {
    std::size_t slash = filename.rfind('/');
    std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    std::string extension = lower_case(base.substr(dot + 1));
    if (extension == "svg")
        return plot_format::svg;
    if (extension == "pdf")
        return plot_format::pdf;
    if (extension == "png")
        return plot_format::png;
    return std::nullopt;
}

output_kind output_kind_of(plot_format format) {
    switch (format) {
    case plot_format::pdf:
        return output_kind::pdf_plot;
    case plot_format::png:
        return output_kind::png_plot;
    case plot_format::svg:
        break;
    }
    return output_kind::svg_plot;
}

std::optional<plot_size> plot_size_of(std::string_view text) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    auto side = [](std::string_view digits) -> std::optional<int> {
        int v = 0;
        // from_chars stops at the first character that is no digit, so the end must be checked
        // too: in "800x600x2" the second side is "600x2", stops after 600 and is refused.
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            v < smallest_plot_side || v > largest_plot_side)
            return std::nullopt;
        return v;
    };
    std::optional<int> width = side(text.substr(0, x));
    std::optional<int> height = side(text.substr(x + 1));
    if (!width || !height)
        return std::nullopt;
    return plot_size{*width, *height};
}

// A legend given by the caller is used as it stands. Otherwise each entry joins brand, model,
// arrangement and box, and adds the drive only when the designs differ in it, since panel_title
// names a shared drive.
std::vector<std::string> legend_entries(const plot_contents& c) {
    if (!c.legend.empty())
        return c.legend;
    bool with_drive = drives_differ(c);
    std::vector<std::string> entries;
    for (const design_result& d : c.designs) {
        const box& t = d.built.t;
        std::string e = field_text(t.s.brand, sizeof t.s.brand);
        std::string model = field_text(t.s.model, sizeof t.s.model);
        if (!model.empty())
            e += (e.empty() ? "" : " ") + model;
        if (t.design_type != box_type::single)
            e += std::string(", ") + arrangement_word(t.design_type);
        e += ", " + box_summary(d);
        if (with_drive)
            e += ", " + drive_text(d.built.drive);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string panel_title(const plot_contents& c, plot_quantity q) {
    const extended_column& f = column_of(q);
    if (q == plot_quantity::spl) {
        if (c.designs.empty() || drives_differ(c))
            return "SPL at each design's drive (dB)";
        return "SPL at " + drive_text(c.designs.front().built.drive) + " (dB)";
    }
    return std::string(f.title) + " (" + f.unit + ")";
}

// The caller keeps the context and gets its state back through the save and restore. In the screen
// looks the caller must draw the returned texts itself; in the file look the list is empty.
std::vector<plot_text> draw_plot(cairo_t* cr, const plot_contents& c, double width, double height,
                                 plot_look look) {
    look_style s = style_of(look, width, height);
    painter p(cr, s);
    cairo_save(cr);
    // Smoothing would blend colours between neighbouring pixels, and the screen looks are meant to
    // keep to palette colours.
    cairo_set_antialias(cr,
                        look == plot_look::file ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    p.set_colour(s.background);
    cairo_paint(cr);
    double top = p.snap_y(draw_legend(p, c, width) + s.gap_y);
    int n = static_cast<int>(c.quantities.size());
    if (n > 0) {
        // A single panel takes the full width and more share two columns: five panels make (5 + 1)
        // / 2 = 3 rows, and the last one, i = 4, stands in column 0 of row 2.
        int columns = n == 1 ? 1 : 2;
        int rows = (n + columns - 1) / columns;
        double cell_width = (width - 2 * s.margin - s.gap_x * (columns - 1)) / columns;
        double cell_height = (height - s.margin - top - s.gap_y * (rows - 1)) / rows;
        // The size tests leave the panels out when legend and margins have used up the space, so
        // no cell has a negative size.
        for (int i = 0; i < n && cell_width > 0 && cell_height > 0; ++i) {
            int column = i % columns, row = i / columns;
            rect cell;
            // Each edge rounded from where it lies, so that rounding never
            // makes a panel overlap the next.
            double left = s.margin + column * (cell_width + s.gap_x);
            double cell_top = top + row * (cell_height + s.gap_y);
            cell.left = p.snap_x(left);
            cell.right = p.snap_x(left + cell_width);
            cell.top = p.snap_y(cell_top);
            cell.bottom = p.snap_y(cell_top + cell_height);
            draw_panel(p, c, c.quantities[static_cast<std::size_t>(i)], cell);
        }
    }
    cairo_restore(cr);
    return p.taken_texts();
}

std::string plot_file(const plot_contents& c, plot_format format, plot_size size) {
    // Declared before the surface so that it is destroyed after it: an SVG or PDF surface may
    // still write here while it closes, also when an exception unwinds.
    std::string bytes;
    std::unique_ptr<cairo_surface_t, surface_closer> surface;
    switch (format) {
    case plot_format::svg:
        surface.reset(
            cairo_svg_surface_create_for_stream(append_to_string, &bytes, size.width, size.height));
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PT);
        break;
    case plot_format::pdf:
        surface.reset(
            cairo_pdf_surface_create_for_stream(append_to_string, &bytes, size.width, size.height));
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                       pdf_title(c).c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "tuneloft-cli");
        break;
    case plot_format::png:
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height));
        break;
    }
    // cairo reports a failed creation through the surface's status, not through a null pointer.
    refuse_status(cairo_surface_status(surface.get()));
    {
        std::unique_ptr<cairo_t, context_closer> cr(cairo_create(surface.get()));
        // The text's rendering fixed here, not left to the surface: cairo
        // resolves a font once for the process, with the options of the
        // first surface that asks, so that a PNG drawn after an SVG would
        // otherwise differ from one drawn first.
        std::unique_ptr<cairo_font_options_t, font_options_closer> text(
            cairo_font_options_create());
        cairo_font_options_set_antialias(text.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(text.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(text.get(), CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr.get(), text.get());
        draw_plot(cr.get(), c, size.width, size.height, plot_look::file);
        refuse_status(cairo_status(cr.get()));
    }
    if (format == plot_format::png)
        refuse_status(cairo_surface_write_to_png_stream(surface.get(), append_to_string, &bytes));
    // SVG and PDF surfaces write out their last parts here, so `bytes` is complete only after this
    // call. The status is checked once more because a failure may first show up at this point.
    cairo_surface_finish(surface.get());
    refuse_status(cairo_surface_status(surface.get()));
    surface.reset();
    return format == plot_format::svg ? described_svg(bytes, c) : bytes;
}

} // namespace tuneloft
