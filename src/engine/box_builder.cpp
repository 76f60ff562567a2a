/*
 * Turns net volumes into a box that can be cut from panels, and checks whether drivers and ducts
 * fit it. plan_enclosure adds the contents and bracing to the net volume, shapes the space to the
 * ratio, and derives the outer size and cut list; check_cutouts works on that plan, while
 * check_duct takes the inner depth as an input. All three refuse bad input first and results that
 * are not finite afterwards, and a refusal carries no figures. Sizes are in metres, and the fit
 * tests compare the rounded values that the warnings print.
 */
#include "engine/box_builder.hpp"

#include "engine/formatted_text.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tuneloft {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double mm_per_metre = 1000;
constexpr double inches_per_metre = 1 / metres_per_inch;
constexpr double cm2_per_m2 = 1e4;
constexpr double square_inches_per_m2 = inches_per_metre * inches_per_metre;
// End corrections of a pipe in radii: an unflanged end, a flanged end.
constexpr double free_end_correction = 0.61;
constexpr double flanged_end_correction = 0.85;

bool positive(double x) {
    // The isfinite test is there for infinity, which would pass the comparison; NaN fails both.
    return std::isfinite(x) && x > 0;
}

bool not_negative(double x) {
    return std::isfinite(x) && x >= 0;
}

// A needed area shown to `step` (0.1, 1, ...) without claiming less than it
// is. The small allowance keeps 412.0000001 from showing as 413.
double shown_up(double x, double step) {
    // 412.03 at a step of 0.1 is 4120.3 steps, which round up to 4121 and show as 412.1. The
    // allowance is counted in steps, so its size follows the step.
    return std::ceil(x / step - 1e-9) * step;
}

enclosure_refusal input_refusal(const enclosure_inputs& in) {
    // The first failing test decides the reason. Volumes are tested before the displacement is
    // compared with them, so that comparison works on a finite net volume.
    if (!positive(in.net_m3))
        return enclosure_refusal::net_volume_not_positive;
    // The front volume is tested only for a bandpass box, as plan_enclosure does not read it
    // otherwise.
    if (in.bandpass && !positive(in.front_net_m3))
        return enclosure_refusal::front_volume_not_positive;
    if (!not_negative(in.driver_displacement_m3))
        return enclosure_refusal::displacement_negative;
    if (in.driver_displacement_m3 > in.net_m3)
        return enclosure_refusal::displacement_above_net_volume;
    if (!not_negative(in.duct_area_m2) || !not_negative(in.duct_length_m))
        return enclosure_refusal::duct_negative;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well. 0
    // is accepted and 1 is not.
    if (!(in.bracing_fraction >= 0 && in.bracing_fraction < 1))
        return enclosure_refusal::bracing_out_of_range;
    if (!positive(in.panel_m))
        return enclosure_refusal::panel_not_positive;
    const box_ratio& r = in.ratio;
    if (!positive(r.width) || !positive(r.height) || !positive(r.depth))
        return enclosure_refusal::ratio_part_not_positive;
    return enclosure_refusal::none;
}

chamber_size chamber_of(double net_m3, double contents_m3, double bracing_fraction) {
    chamber_size c;
    c.net_m3 = net_m3;
    // Bracing is a share of the net volume, not of the gross: 0.050 net with 0.004 of contents and
    // 5% bracing gives 0.050 + 0.004 + 0.0025 = 0.0565. The depth is left for plan_enclosure to
    // fill in.
    c.gross_m3 = net_m3 + contents_m3 + net_m3 * bracing_fraction;
    return c;
}

// The inner space of `volume_m3` at the ratio. Cube roots taken one by one
// keep a ratio of extreme parts from overflowing or vanishing in a product.
box_size at_ratio(double volume_m3, const box_ratio& r) {
    // For 0.064 m3 at 1:2:4 the cube roots give 0.4 / 2 = 0.2, so the sides are 0.2, 0.4 and 0.8
    // m, which multiply back to 0.064.
    double scale =
        std::cbrt(volume_m3) / (std::cbrt(r.width) * std::cbrt(r.height) * std::cbrt(r.depth));
    return {scale * r.width, scale * r.height, scale * r.depth};
}

box_size grown(const box_size& inner, double panel_m) {
    // Each direction gains a panel at both ends: 0.400 m inside with 18 mm panels is 0.436 m
    // outside.
    return {inner.width_m + 2 * panel_m, inner.height_m + 2 * panel_m, inner.depth_m + 2 * panel_m};
}

std::vector<panel> cut_list(const box_size& inner, const box_size& outer, double t,
                            bool with_divider) {
    // Front and back cover the whole outer face. The sides stand between them at full outer
    // height, and top and bottom fit between the sides, so no panel overlaps another. Changing one
    // measure means changing those of the panels it meets.
    std::vector<panel> panels{
        {panel_kind::front_and_back, 2, outer.width_m, outer.height_m, t},
        {panel_kind::sides, 2, inner.depth_m, outer.height_m, t},
        {panel_kind::top_and_bottom, 2, inner.width_m, inner.depth_m, t},
    };
    // The divider sits inside the box, so it takes the inner width and height. The sides, top and
    // bottom run past it, since the inner depth already includes its thickness.
    if (with_divider)
        panels.push_back({panel_kind::divider, 1, inner.width_m, inner.height_m, t});
    return panels;
}

bool all_finite(const enclosure_plan& p) {
    for (double x : {p.chamber.gross_m3, p.chamber.depth_m, p.front_chamber.gross_m3,
                     p.front_chamber.depth_m, p.outer.width_m, p.outer.height_m, p.outer.depth_m})
        if (!std::isfinite(x))
            return false;
    // One product stands for all three measures: an infinite or NaN factor makes it non-finite,
    // even when another factor is zero. It also catches finite measures whose product overflows.
    for (const panel& q : p.panels)
        if (!std::isfinite(q.width_m * q.height_m * q.thickness_m))
            return false;
    return true;
}

double smallest_inner_side(const enclosure_plan& p) {
    // The chamber's depth is used and not the inner depth, because in a bandpass box the latter
    // spans both chambers and the divider.
    double smallest = std::min({p.inner.width_m, p.inner.height_m, p.chamber.depth_m});
    return p.bandpass ? std::min(smallest, p.front_chamber.depth_m) : smallest;
}

// A refused plan holds nothing but its reason.
enclosure_plan refused(enclosure_refusal refusal) {
    enclosure_plan p;
    p.refusal = refusal;
    return p;
}

duct_check_refusal input_refusal(const duct_check_inputs& in) {
    // check_duct divides the area by this count, so zero must not get past here.
    if (in.count < 1)
        return duct_check_refusal::count_not_positive;
    if (!positive(in.area_m2))
        return duct_check_refusal::area_not_positive;
    if (!positive(in.diameter_m))
        return duct_check_refusal::diameter_not_positive;
    if (!not_negative(in.length_m))
        return duct_check_refusal::length_negative;
    if (!positive(in.inner_depth_m))
        return duct_check_refusal::depth_not_positive;
    if (!not_negative(in.peak_velocity_m_s))
        return duct_check_refusal::velocity_negative;
    // A peak speed of zero has no frequency to go with it, so one is required only when the air
    // moves.
    if (in.peak_velocity_m_s > 0 && !positive(in.peak_frequency_hz))
        return duct_check_refusal::frequency_not_positive;
    if (!positive(in.velocity_limit_m_s))
        return duct_check_refusal::limit_not_positive;
    return duct_check_refusal::none;
}

std::string depth_warning(const duct_check_inputs& in, double needed_m) {
    bool many = in.count > 1;
    const char* place = in.front_chamber ? "front chamber" : "box";
    // The millimetres printed are the rounded values fits_within compared, so the two depths
    // always differ when this warning appears. The inches may still look alike: 500 and 501 mm
    // both show as 19.7.
    return formatted("The %s %s a depth of %.0f mm (%.1f in); the %s is %.0f mm (%.1f in) deep "
                     "inside: bend %s or make the %s deeper.",
                     many ? "ducts" : "duct", many ? "need" : "needs", shown_millimetres(needed_m),
                     shown_inches(needed_m), place, shown_millimetres(in.inner_depth_m),
                     shown_inches(in.inner_depth_m), many ? "them" : "it", place);
}

std::string velocity_warning(const duct_check_inputs& in, double area_needed_m2) {
    double speed = shown_speed(in.peak_velocity_m_s);
    // The needed area is rounded up and not to the nearest value, so a duct built to the printed
    // figure is not too small. Square inches get a finer step because one is about 6.45 cm2.
    double cm2 = shown_up(area_needed_m2 * cm2_per_m2, 0.1);
    double square_inches = shown_up(area_needed_m2 * square_inches_per_m2, 0.01);
    double limit = in.velocity_limit_m_s;
    if (in.count > 1)
        return formatted("The air in the ducts reaches %.1f m/s at %.0f Hz, more than %g m/s: the "
                         "ducts need at least %.1f cm2 (%.2f square inches) together to keep it "
                         "within %g m/s.",
                         speed, in.peak_frequency_hz, limit, cm2, square_inches, limit);
    return formatted("The air in the duct reaches %.1f m/s at %.0f Hz, more than %g m/s: a duct "
                     "area of at least %.1f cm2 (%.2f square inches) keeps it within %g m/s.",
                     speed, in.peak_frequency_hz, limit, cm2, square_inches, limit);
}

bool fits_within(double length_m, double room_m) {
    // Compared in whole millimetres: 300.4 mm fits a room of 300 mm, as both show as 300, while
    // 300.6 shows as 301 and does not.
    return shown_millimetres(length_m) <= shown_millimetres(room_m);
}

cutout_check_refusal input_refusal(const enclosure_plan& p, const cutout_check_inputs& in) {
    // Tested first, since a refused plan has no inner sizes to compare with.
    if (p.refusal != enclosure_refusal::none)
        return cutout_check_refusal::no_plan;
    if (!positive(in.piston_diameter_m))
        return cutout_check_refusal::diameter_not_positive;
    if (in.count != 1 && in.count != 2)
        return cutout_check_refusal::count_out_of_range;
    return cutout_check_refusal::none;
}

// "wider and shallower", "taller and shallower" or "wider, taller and
// shallower": how the box must change for the cut-outs to fit its face.
std::string how_to_grow(const box_size& face, bool shorter_short, bool longer_short) {
    // The flags speak of the shorter and the longer side, so they are mapped back to width and
    // height here. On a face 300 wide and 500 high, longer_short alone means taller. Equal sides
    // count the width as the shorter one.
    bool width_shorter = face.width_m <= face.height_m;
    bool wider = width_shorter ? shorter_short : longer_short;
    bool taller = width_shorter ? longer_short : shorter_short;
    if (wider && taller)
        return "wider, taller and shallower";
    // check_cutouts calls this only when at least one side is short, so not wider can only mean
    // taller.
    return wider ? "wider and shallower" : "taller and shallower";
}

std::string cutout_warning(const enclosure_plan& p, const cutout_check_inputs& in,
                           const cutout_checks& c, const std::string& change) {
    // In a bandpass box the cut-outs are made in the divider between the two chambers, so the
    // warning names that panel.
    const char* place = p.bandpass ? "divider" : "front";
    double w = p.inner.width_m, h = p.inner.height_m;
    std::string face =
        formatted("the %s is %.0f x %.0f mm (%.1f x %.1f in) inside", place, shown_millimetres(w),
                  shown_millimetres(h), shown_inches(w), shown_inches(h));
    if (in.count == 1)
        return formatted("The driver's cut-out of about %.0f mm (%.1f in) does not fit: %s; make "
                         "the box %s.",
                         shown_millimetres(c.diameter_m), shown_inches(c.diameter_m), face.c_str(),
                         change.c_str());
    return formatted("The two drivers' cut-outs of about %.0f mm (%.1f in), with their frames "
                     "side by side, take %.0f mm (%.1f in) in a row: %s; make the box %s.",
                     shown_millimetres(c.diameter_m), shown_inches(c.diameter_m),
                     shown_millimetres(c.row_m), shown_inches(c.row_m), face.c_str(),
                     change.c_str());
}

} // namespace

double shown_millimetres(double metres) {
    return std::round(metres * mm_per_metre);
}

double shown_inches(double metres) {
    // Scaling by 10 before rounding keeps one decimal: 0.5 m is 19.685 in and shows as 19.7.
    return std::round(metres * inches_per_metre * 10) / 10;
}

double shown_speed(double m_s) {
    return std::round(m_s * 10) / 10;
}

double driver_frame_diameter_m(double piston_diameter_m) {
    // The piston is a share of the nominal size, so dividing by that share gives the size back,
    // which stands for the frame's diameter.
    return piston_diameter_m / piston_share_of_nominal_size;
}

double driver_cutout_diameter_m(double piston_diameter_m) {
    return cutout_share_of_nominal_size * driver_frame_diameter_m(piston_diameter_m);
}

int baffle_cutouts(box_type arrangement) {
    switch (arrangement) {
    case box_type::side_by_side:
    case box_type::push_pull:
        return 2;
    case box_type::single:
    // The two drivers of an isobaric pair work through one opening, so they count once.
    case box_type::isobaric:
        return 1;
    }
    // Reached only by a value outside the listed cases.
    return 1;
}

const char* cutout_check_refusal_text(cutout_check_refusal refusal) {
    switch (refusal) {
    case cutout_check_refusal::none:
        return "";
    case cutout_check_refusal::diameter_not_positive:
        return "The driver's piston diameter must be a number above zero.";
    case cutout_check_refusal::count_out_of_range:
        return "The panel takes one or two drivers' cut-outs.";
    case cutout_check_refusal::no_plan:
        return "The box could not be planned.";
    case cutout_check_refusal::too_large:
        return "Sorry, that driver is too large to check.";
    }
    return "";
}

cutout_checks check_cutouts(const enclosure_plan& p, const cutout_check_inputs& in) {
    cutout_checks c;
    c.refusal = input_refusal(p, in);
    if (c.refusal != cutout_check_refusal::none)
        return c;
    c.count = in.count;
    c.diameter_m = driver_cutout_diameter_m(in.piston_diameter_m);
    // Two drivers side by side have their centres one frame apart, and half a cut-out reaches
    // beyond each centre. Frames of 200 mm with cut-outs of 180 mm therefore take 380 mm.
    c.row_m =
        in.count == 1 ? c.diameter_m : driver_frame_diameter_m(in.piston_diameter_m) + c.diameter_m;
    // The row contains the cut-out diameter for either count, so this one test covers both
    // figures.
    if (!std::isfinite(c.row_m)) {
        // A fresh result keeps the figures computed so far from going out with the refusal.
        cutout_checks none;
        none.refusal = cutout_check_refusal::too_large;
        return none;
    }
    // The row is laid along the longer side, so the shorter side has to hold just one cut-out. For
    // a single driver the row equals the cut-out, and the shorter side decides.
    double shorter = std::min(p.inner.width_m, p.inner.height_m);
    double longer = std::max(p.inner.width_m, p.inner.height_m);
    bool shorter_short = !fits_within(c.diameter_m, shorter);
    bool longer_short = !fits_within(c.row_m, longer);
    c.fits = !shorter_short && !longer_short;
    if (!c.fits)
        c.warnings.push_back(
            cutout_warning(p, in, c, how_to_grow(p.inner, shorter_short, longer_short)));
    return c;
}

double default_driver_displacement_m3(double piston_diameter_m) {
    double d = piston_diameter_m;
    double cone_depth = 0.4 * d;
    // The volume of a cone, a third of its base area times its depth. A 0.25 m piston gives a cone
    // 0.1 m deep and about 0.0016 m3, or 1.6 liters; twice the diameter gives eight times the
    // volume.
    return pi / 12 * d * d * cone_depth;
}

const char* enclosure_refusal_text(enclosure_refusal refusal) {
    switch (refusal) {
    case enclosure_refusal::none:
        return "";
    case enclosure_refusal::net_volume_not_positive:
        return "The net volume must be a number above zero.";
    case enclosure_refusal::front_volume_not_positive:
        return "The front chamber's net volume must be a number above zero.";
    case enclosure_refusal::displacement_negative:
        return "The driver displacement must be a number, zero or more.";
    case enclosure_refusal::displacement_above_net_volume:
        return "The driver displacement must not be more than the net volume.";
    case enclosure_refusal::duct_negative:
        return "The duct's area and length must be numbers, zero or more.";
    case enclosure_refusal::bracing_out_of_range:
        return "The bracing must be at least 0% and less than 100%.";
    case enclosure_refusal::panel_not_positive:
        return "The panel thickness must be a number above zero.";
    case enclosure_refusal::panel_too_thick:
        return "The panel thickness must be less than the box's smallest inner side.";
    case enclosure_refusal::ratio_part_not_positive:
        return "Each part of the ratio must be a number above zero.";
    case enclosure_refusal::too_large:
        return "Sorry, that box is too large to compute.";
    }
    return "";
}

const char* panel_name(panel_kind kind) {
    switch (kind) {
    case panel_kind::front_and_back:
        return "Front and back";
    case panel_kind::sides:
        return "Sides";
    case panel_kind::top_and_bottom:
        return "Top and bottom";
    case panel_kind::divider:
        return "Divider";
    }
    return "";
}

panel_measures in_millimetres(const panel& p) {
    // Left unrounded, unlike the shown values, so the caller chooses the precision.
    return {p.width_m * mm_per_metre, p.height_m * mm_per_metre, p.thickness_m * mm_per_metre};
}

panel_measures in_inches(const panel& p) {
    return {p.width_m * inches_per_metre, p.height_m * inches_per_metre,
            p.thickness_m * inches_per_metre};
}

enclosure_plan plan_enclosure(const enclosure_inputs& in) {
    if (enclosure_refusal refusal = input_refusal(in); refusal != enclosure_refusal::none)
        return refused(refusal);
    enclosure_plan p;
    // Zero when either the area or the length is zero, so a box without a duct adds nothing here.
    double duct_m3 = in.duct_area_m2 * in.duct_length_m;
    p.bandpass = in.bandpass;
    p.panel_m = in.panel_m;
    if (in.bandpass) {
        // The driver's displacement is charged to the rear chamber and the duct's volume to the
        // front one. A box that is not bandpass carries both in its only chamber.
        p.chamber = chamber_of(in.net_m3, in.driver_displacement_m3, in.bracing_fraction);
        p.front_chamber = chamber_of(in.front_net_m3, duct_m3, in.bracing_fraction);
    } else {
        p.chamber = chamber_of(in.net_m3, in.driver_displacement_m3 + duct_m3, in.bracing_fraction);
    }
    // Without bandpass the front chamber is still at its default, and the sum relies on that being
    // zero. The ratio shapes the space of the chambers alone, without the divider.
    box_size space = at_ratio(p.chamber.gross_m3 + p.front_chamber.gross_m3, in.ratio);
    p.inner = space;
    if (in.bandpass) {
        // Both chambers share this face, so the depth divides in proportion to their volumes.
        // Behind 0.1 m2, volumes of 0.03 and 0.01 m3 are 0.3 and 0.1 m deep, and an 18 mm divider
        // makes the inner depth 0.418 m.
        double face = space.width_m * space.height_m;
        p.chamber.depth_m = p.chamber.gross_m3 / face;
        p.front_chamber.depth_m = p.front_chamber.gross_m3 / face;
        p.inner.depth_m = p.chamber.depth_m + in.panel_m + p.front_chamber.depth_m;
    } else {
        p.chamber.depth_m = space.depth_m;
    }
    // Must follow the bandpass branch, which replaces the inner depth; otherwise the outer size
    // and the panels would miss the divider's thickness.
    p.outer = grown(p.inner, in.panel_m);
    p.panels = cut_list(p.inner, p.outer, in.panel_m, in.bandpass);
    // An extreme ratio can also shrink a side to zero, which is refused for the same reason as an
    // overflow.
    if (!all_finite(p) || !(smallest_inner_side(p) > 0))
        return refused(enclosure_refusal::too_large);
    // Tested only now because the smallest side is not known before the volume and the ratio are
    // worked out.
    if (!(in.panel_m < smallest_inner_side(p)))
        return refused(enclosure_refusal::panel_too_thick);
    return p;
}

double round_duct_diameter(double area_m2) {
    // The circle's area solved for its diameter: 0.007854 m2 gives 0.1 m.
    return std::sqrt(4 * area_m2 / pi);
}

const char* duct_check_refusal_text(duct_check_refusal refusal) {
    switch (refusal) {
    case duct_check_refusal::none:
        return "";
    case duct_check_refusal::count_not_positive:
        return "The number of ducts must be a whole number above zero.";
    case duct_check_refusal::area_not_positive:
        return "The duct area must be a number above zero.";
    case duct_check_refusal::diameter_not_positive:
        return "The duct diameter must be a number above zero.";
    case duct_check_refusal::length_negative:
        return "The duct length must be a number, zero or more.";
    case duct_check_refusal::depth_not_positive:
        return "The box's inner depth must be a number above zero.";
    case duct_check_refusal::velocity_negative:
        return "The air speed in the duct must be a number, zero or more.";
    case duct_check_refusal::frequency_not_positive:
        return "The frequency of the highest air speed must be a number above zero.";
    case duct_check_refusal::limit_not_positive:
        return "The air speed limit must be a number above zero.";
    case duct_check_refusal::too_large:
        return "Sorry, that duct is too large to check.";
    }
    return "";
}

duct_checks check_duct(const duct_check_inputs& in) {
    duct_checks c;
    c.refusal = input_refusal(in);
    if (c.refusal != duct_check_refusal::none)
        return c;
    // One diameter is added as free room at the duct's inner end, so a duct 300 mm long and 75 mm
    // wide needs 375 mm.
    c.depth_needed_m = in.length_m + in.diameter_m;
    c.fits = fits_within(c.depth_needed_m, in.inner_depth_m);
    // The area is that of all ducts together, so it is divided by the count to get the radius of
    // one.
    double radius = std::sqrt(in.area_m2 / in.count / pi);
    // The two ends add 0.61 + 0.85 = 1.46 radii. A duct of length zero thus still has an acoustic
    // length, which keeps the next division away from zero.
    double acoustic_length = in.length_m + (free_end_correction + flanged_end_correction) * radius;
    // The first resonance of a pipe open at both ends, where half a wavelength equals the acoustic
    // length.
    c.pipe_resonance_hz = speed_of_sound / (2 * acoustic_length);
    // The same air through more area moves more slowly in proportion: 50 cm2 at 20 m/s needs 100
    // cm2 for a limit of 10 m/s.
    c.area_needed_m2 = in.area_m2 * in.peak_velocity_m_s / in.velocity_limit_m_s;
    // The rounded speed is compared, so the warning cannot print a speed equal to the limit as
    // being above it. With a limit of 17, 17.04 shows as 17.0 and passes, while 17.06 shows as
    // 17.1 and warns.
    c.too_fast = shown_speed(in.peak_velocity_m_s) > in.velocity_limit_m_s;
    // Tested before the warnings are built, so no text is made from an overflowed figure.
    if (!std::isfinite(c.depth_needed_m) || !std::isfinite(c.area_needed_m2)) {
        duct_checks none;
        none.refusal = duct_check_refusal::too_large;
        return none;
    }
    if (!c.fits)
        c.warnings.push_back(depth_warning(in, c.depth_needed_m));
    if (c.too_fast)
        c.warnings.push_back(velocity_warning(in, c.area_needed_m2));
    return c;
}

port_velocity_peak peak_port_velocity(const std::vector<extended_point>& points) {
    port_velocity_peak peak;
    for (const extended_point& p : points) {
        // The negated test skips a NaN frequency along with zero and negative ones.
        if (!(p.frequency_hz > 0))
            continue;
        double v = p.port_velocity_m_s;
        // The first finite speed is taken whatever its size, and after that only a higher one, so
        // equal peaks keep the earlier point. With no usable point, found is never set here.
        if (std::isfinite(v) && (!peak.found || v > peak.velocity_m_s))
            peak = {true, v, p.frequency_hz};
    }
    return peak;
}

port_velocity_peak peak_port_velocity(const box_circuit& c,
                                      const std::vector<double>& frequencies) {
    std::vector<extended_point> points;
    points.reserve(frequencies.size());
    // Filtered before the circuit is evaluated, so circuit_quantities_at is never called with a
    // frequency of zero or below.
    for (double f : frequencies)
        if (f > 0)
            points.push_back(circuit_quantities_at(c, f).point);
    return peak_port_velocity(points);
}

} // namespace tuneloft
