/*
 * Turns a design's recipe into results and writes them as report text, JSON, CSV and the FRD and
 * ZMA tables. Control starts in design_result_of, which builds the box, evaluates its circuit at
 * each grid frequency, refuses results that are not finite and only then works out the builder's
 * numbers. The writers take the finished design_result as const and add nothing to it; several go
 * through summary_of, which reduces the curves to peaks and warnings. The per-frequency vectors of
 * a design_result share one index, so entry i of each belongs to the same frequency. NaN stands
 * for "not known" throughout, and each output has its own way of leaving such a value out.
 */
#include "designs/design_output.hpp"

#include "designs/driver_source.hpp"
#include "designs/extended_columns.hpp"
#include "designs/failures.hpp"
#include "designs/json_text.hpp"
#include "designs/quantities.hpp"
#include "engine/design_report.hpp"
#include "engine/formatted_text.hpp"
#include "engine/units.hpp"
#include "platform/console/cp437.hpp"

#include <cmath>
#include <limits>

namespace tuneloft {

namespace {

using json = nlohmann::ordered_json;
// Test for this with std::isfinite or std::isnan: NaN compares unequal even to itself, so == would
// not find it.
constexpr double not_known = std::numeric_limits<double>::quiet_NaN();
constexpr double litres_per_cubic_metre = 1000;

// The highest finite value, or with `lowest` the lowest, and the frequency at the same index;
// `frequencies` must be at least as long as `values`. The comparison is strict, so of equal values
// the first stays: NaN, 3, 5, 5 at 10, 20, 30, 40 Hz gives 5 at 30 Hz. With no finite value both
// members stay NaN.
peak extreme(const std::vector<double>& frequencies, const std::vector<double>& values,
             bool lowest = false) {
    peak p{not_known, not_known};
    for (std::size_t i = 0; i < values.size(); ++i) {
        double v = values[i];
        if (!std::isfinite(v))
            continue;
        // The first finite value is taken by the isfinite test, not by comparison: p.value starts
        // as NaN, and any < or > against NaN is false.
        if (!std::isfinite(p.value) || (lowest ? v < p.value : v > p.value))
            p = {v, frequencies[i]};
    }
    return p;
}

// `field` is a pointer to a member of extended_point, so one function pulls out whichever curve is
// asked for. The order of the points is kept, which lets extreme pair the result with the
// frequencies taken the same way.
template <typename Field>
std::vector<double> values_of(const std::vector<extended_point>& points, Field field) {
    std::vector<double> v;
    v.reserve(points.size());
    for (const extended_point& p : points)
        v.push_back(p.*field);
    return v;
}

// A peak that was not found holds NaN in both members; the JSON library writes a number that is
// not finite as null, so no check is needed here.
json peak_json(const peak& p) {
    return json{{"value", p.value}, {"frequency_hz", p.frequency_hz}};
}

// Puts the null into the tree itself, so a caller that walks the tree instead of dumping it sees
// null too and not a NaN.
json number_or_null(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Ten significant digits; a value that is not known becomes an empty CSV field, not the text
// "nan".
std::string number_or_empty(double v) {
    return std::isfinite(v) ? formatted("%.10g", v) : std::string();
}

bool is_ported(const box& t) {
    return t.enclosure == enclosure_type::ported;
}

// Covers the workbench's ported box only. The duct of a bandpass box's front chamber is kept in
// d.built.front, so code that wants either one has to ask both.
bool has_duct(const box& t) {
    return is_ported(t) && is_true(t.duct);
}

other_box kind_of(const design_result& d) {
    return d.recipe.other;
}

// Whether the design is one of the workbench's two boxes.
bool is_workbench_box(const design_result& d) {
    return kind_of(d) == other_box::none;
}

double front_liters(const design_result& d) {
    return program_liters(d.built.circuit.front_m3);
}

// The drive is a parameter, not read from `d`, because frd_text may write its levels for another
// voltage than the design's own. The c_str() pointers belong to temporaries that live until the
// whole return expression is done, so they are valid while formatted reads them.
std::string header_line(const design_result& d, const char* what, const design_drive& drive) {
    return formatted("* Tuneloft %s: %s, %s, %s, %s\n", what, driver_label(d.built.t.s).c_str(),
                     arrangement_word(d.built.t.design_type), box_summary(d).c_str(),
                     drive_text(drive).c_str());
}

std::string drive_line(const design_drive& drive) {
    if (drive.by_voltage)
        return formatted("* Drive: %.4g V rms at the amplifier\n", drive.amplifier_v);
    return formatted("* Drive: %.4g W (%.4g V rms at the amplifier)\n", drive.power_w,
                     drive.amplifier_v);
}

// The limits the limited level keeps, from the driver, the radiators and the
// port's limit; an Xmax of 0 is not known and limits nothing.
drive_limits limits_of(const built_design& b, double max_port_velocity_m_s) {
    // The record keeps Xmax in inches while the limits are in millimetres: 0.25 in becomes 6.35
    // mm. The radiators' Xmax is already in millimetres in the circuit.
    drive_limits l;
    l.xmax_mm = b.t.s.xmax * mm_per_inch;
    l.port_velocity_m_s = max_port_velocity_m_s;
    l.radiator_xmax_mm = b.circuit.radiator.xmax_mm;
    return l;
}

// The band a bandpass box's passband is looked for in.
constexpr double passband_search_from_hz = 2;
// Both ends are used for the grid in passband_of and in the messages of passband_text, so changing
// them here keeps the two in step.
constexpr double passband_search_to_hz = 5000;

// The -3 dB points either side of the highest SPL, on a grid wide enough to
// find them, and the gain over the driver closed in the rear chamber. A
// point the band does not hold is not found (NaN); so are both where the
// level is highest at an end of the band, which holds no peak then.
passband passband_of(const design_result& d) {
    // The passband is searched on a grid of its own and not on the user's, which may be too narrow
    // to hold both edges. That makes this a full extra sweep of the circuit each time it is
    // called.
    const box_circuit& c = d.built.circuit;
    std::vector<double> grid = frequency_grid(passband_search_from_hz, passband_search_to_hz, 48);
    std::vector<double> spl;
    for (double f : grid)
        spl.push_back(circuit_quantities_at(c, f).point.spl_db);
    passband b;
    b.spl_db = extreme(grid, spl);
    b.lower_hz = b.upper_hz = not_known;
    std::size_t top = 0;
    // Comparing doubles for equality works because extreme copied the frequency out of this same
    // grid. If no level was finite the frequency is NaN, nothing matches, `top` ends at
    // grid.size() and `peak` below becomes false.
    while (top < grid.size() && grid[top] != b.spl_db.frequency_hz)
        ++top;
    double edge = b.spl_db.value - 3;
    // Interpolates between two neighbouring grid points, linear in dB over the logarithm of the
    // frequency. With an edge of 87 dB, 88 dB at 100 Hz inside and 86 dB at 104 Hz outside, t is
    // 0.5 and the result is the geometric mean, about 102 Hz. The divisor cannot be zero, as the
    // outside level is below the edge and the inside one is not.
    auto crossing = [&](std::size_t inside, std::size_t outside) {
        double t = (spl[inside] - edge) / (spl[inside] - spl[outside]);
        return std::exp(std::log(grid[inside]) +
                        t * (std::log(grid[outside]) - std::log(grid[inside])));
    };
    // A maximum at the first or last grid point may still be rising beyond the band, so it counts
    // as no peak and both loops below are skipped, leaving the edges NaN.
    bool peak = top > 0 && top + 1 < grid.size();
    // Walks outwards from the peak and stops at the first point below the edge, so the passband
    // ends at the nearest crossing on each side even if the level rises above the edge again
    // farther out.
    for (std::size_t i = top; peak && i > 0; --i)
        if (spl[i - 1] < edge) {
            b.lower_hz = crossing(i, i - 1);
            break;
        }
    for (std::size_t i = top; peak && i + 1 < grid.size(); ++i)
        if (spl[i + 1] < edge) {
            b.upper_hz = crossing(i, i + 1);
            break;
        }
    // A copy of the same circuit with only its kind changed, so driver, rear chamber and voltage
    // stay equal and the difference is due to the front chamber. The gain is taken at the peak's
    // frequency alone, not averaged over the passband.
    box_circuit closed = c;
    closed.kind = circuit_box::closed;
    b.gain_db = b.spl_db.value - circuit_quantities_at(closed, b.spl_db.frequency_hz).point.spl_db;
    return b;
}

// "25.9 Hz to 116.2 Hz, 4.1 dB above ...", with a point beyond the band
// searched said so.
std::string passband_text(const passband& b) {
    // Only when both edges are missing is there no passband to state. With one missing, the range
    // is open at that end: a NaN lower edge and an upper one of 116.2 Hz read "below 2 Hz to 116.2
    // Hz".
    if (std::isnan(b.lower_hz) && std::isnan(b.upper_hz))
        return formatted("none within %.0f Hz to %.0f Hz (the level is highest at %.0f Hz)",
                         passband_search_from_hz, passband_search_to_hz, b.spl_db.frequency_hz);
    std::string lower = std::isnan(b.lower_hz) ? formatted("below %.0f Hz", passband_search_from_hz)
                                               : formatted("%.1f Hz", b.lower_hz);
    std::string upper = std::isnan(b.upper_hz) ? formatted("above %.0f Hz", passband_search_to_hz)
                                               : formatted("%.1f Hz", b.upper_hz);
    return lower + " to " + upper +
           formatted(", %.1f dB above the driver closed in the rear chamber", b.gain_db);
}

// Needs a result whose extended points are already filled, since the duct check takes the peak air
// speed from them. Panels come first, because the cut-out and duct checks both measure against the
// plan. A refusal from any of the three leaves as refused_input, so the caller gets complete
// numbers or none.
build_numbers build_numbers_of(const design_result& d, const build_request& r) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    enclosure_inputs in;
    in.net_m3 = c.box_m3;
    in.bandpass = c.kind == circuit_box::bandpass4;
    in.front_net_m3 = c.front_m3;
    int drivers = driver_count(t);
    // A displacement the user gives is the total for all drivers and is taken as it is; only the
    // default, which is per driver, is multiplied by their number.
    in.driver_displacement_m3 = r.driver_displacement_m3.value_or(
        drivers * default_driver_displacement_m3(t.s.size * metres_per_inch));
    // An area of 0 means no duct from here on: neither branch sets it for a box without one, and
    // the duct check further down is skipped.
    double area_in2 = 0, length_in = 0;
    if (has_duct(t)) {
        area_in2 = t.duct_area;
        length_in = t.duct_length;
    } else if (d.built.front.duct) {
        area_in2 = d.built.front.area_in2;
        length_in = d.built.front.length_in;
    }
    // The area needs the length factor twice: 12.5 square inches become 12.5 x 0.0254 x 0.0254 =
    // 0.0080645 square metres.
    in.duct_area_m2 = area_in2 * metres_per_inch * metres_per_inch;
    in.duct_length_m = length_in * metres_per_inch;
    in.bracing_fraction = r.bracing_fraction;
    in.panel_m = r.panel_m;
    in.ratio = r.ratio;
    build_numbers b;
    // The request is kept with the numbers because build_text prints the panel thickness, bracing
    // and ratio that led to them.
    b.request = r;
    b.duct_area_m2 = in.duct_area_m2;
    b.duct_length_m = in.duct_length_m;
    b.plan = plan_enclosure(in);
    if (b.plan.refusal != enclosure_refusal::none)
        throw refused_input(enclosure_refusal_text(b.plan.refusal));
    // A record without a piston diameter has no cut-out to check.
    double piston_m = t.s.size * metres_per_inch;
    // When this is skipped b.cutout stays empty, which build_text takes as no line to print and
    // build_json as null. The test also turns away a size that is not finite.
    if (std::isfinite(piston_m) && piston_m > 0) {
        cutout_checks cutouts = check_cutouts(b.plan, {piston_m, baffle_cutouts(t.design_type)});
        if (cutouts.refusal != cutout_check_refusal::none)
            throw refused_input(cutout_check_refusal_text(cutouts.refusal));
        b.cutout = cutouts;
        // A plain assignment is enough as this is the first source of warnings; the duct's must be
        // appended after it, or they would replace these.
        b.warnings = cutouts.warnings;
    }
    if (in.duct_area_m2 > 0) {
        duct_check_inputs check;
        // The count is kept as an optional double among the edits; without one the whole area is a
        // single duct.
        check.count = static_cast<int>(d.recipe.edits.duct_count.value_or(1));
        b.duct_count = check.count;
        check.area_m2 = in.duct_area_m2;
        // The area is that of all ducts together, so each is sized from its share: two ducts
        // making 0.008 square metres are round ducts of 0.004 each.
        check.diameter_m = round_duct_diameter(in.duct_area_m2 / check.count);
        b.duct_diameter_m = check.diameter_m;
        check.length_m = in.duct_length_m;
        check.front_chamber = in.bandpass;
        // In a bandpass box the duct sits in the front chamber, so only that chamber's depth is
        // available to it and not the depth of the whole inside.
        check.inner_depth_m = in.bandpass ? b.plan.front_chamber.depth_m : b.plan.inner.depth_m;
        port_velocity_peak fastest = peak_port_velocity(d.extended);
        // Without a known air speed the check keeps the defaults of its inputs for speed and
        // frequency; `fastest` must not be read unless it was found.
        if (fastest.found) {
            check.peak_velocity_m_s = fastest.velocity_m_s;
            check.peak_frequency_hz = fastest.frequency_hz;
        }
        check.velocity_limit_m_s = r.port_velocity_limit_m_s;
        duct_checks checks = check_duct(check);
        if (checks.refusal != duct_check_refusal::none)
            throw refused_input(duct_check_refusal_text(checks.refusal));
        b.duct = checks;
        b.warnings.insert(b.warnings.end(), checks.warnings.begin(), checks.warnings.end());
    }
    return b;
}

// Lengths as the builder's warnings show them (whole millimetres, tenths of
// an inch), so that a size reads the same in every line.
std::string size_text(const box_size& s) {
    return formatted("%.0f x %.0f x %.0f mm (%.1f x %.1f x %.1f in)", shown_millimetres(s.width_m),
                     shown_millimetres(s.height_m), shown_millimetres(s.depth_m),
                     shown_inches(s.width_m), shown_inches(s.height_m), shown_inches(s.depth_m));
}

// The lines for chambers, cut-out and duct appear only where the plan or the checks have them.
// Sizes go through the shown_ functions so that they agree with those in the warnings printed at
// the end.
std::string build_text(const build_numbers& b) {
    const enclosure_plan& p = b.plan;
    const build_request& r = b.request;
    std::string out =
        formatted("\nThe box (%.0f mm panels, %.0f%% bracing, W:H:D %.4g:%.4g:%.4g):\n",
                  shown_millimetres(r.panel_m), r.bracing_fraction * 100, r.ratio.width,
                  r.ratio.height, r.ratio.depth);
    out += "  inside   " + size_text(p.inner) + "\n";
    out += "  outside  " + size_text(p.outer) + "\n";
    if (p.bandpass)
        out += formatted("  the rear chamber %.0f mm deep inside, the front chamber %.0f mm\n",
                         shown_millimetres(p.chamber.depth_m),
                         shown_millimetres(p.front_chamber.depth_m));
    out += formatted("  gross volume %.1f l inside\n",
                     (p.chamber.gross_m3 + p.front_chamber.gross_m3) * litres_per_cubic_metre);
    out += "Cut list:\n";
    for (const panel& x : p.panels)
        out += formatted("  %d x %-15s %6.0f x %6.0f mm  (%5.1f x %5.1f in), %.0f mm thick\n",
                         x.count, panel_name(x.kind), shown_millimetres(x.width_m),
                         shown_millimetres(x.height_m), shown_inches(x.width_m),
                         shown_inches(x.height_m), shown_millimetres(x.thickness_m));
    if (b.cutout)
        out +=
            formatted("Driver cut-out: about %.0f mm (%.1f in) across, %d in the %s\n",
                      shown_millimetres(b.cutout->diameter_m), shown_inches(b.cutout->diameter_m),
                      b.cutout->count, p.bandpass ? "divider" : "front");
    // b.duct_count, b.duct_diameter_m and the check's result are set in the same block of
    // build_numbers_of, so testing b.duct covers them all.
    if (b.duct)
        out += formatted("Duct: %d of %.0f mm across (%.1f in), %.0f mm (%.1f in) long, needing "
                         "%.0f mm of depth; its first pipe resonance is at %.0f Hz\n",
                         b.duct_count, shown_millimetres(b.duct_diameter_m),
                         shown_inches(b.duct_diameter_m), shown_millimetres(b.duct_length_m),
                         shown_inches(b.duct_length_m), shown_millimetres(b.duct->depth_needed_m),
                         b.duct->pipe_resonance_hz);
    for (const std::string& w : b.warnings)
        out.append("Warning: ").append(w).append("\n");
    return out;
}

// Sizes here are the computed metres times 1000 without rounding, unlike build_text: a depth of
// 0.2996 m is 299.6 here and 300 mm there. The panels are converted by in_millimetres and
// in_inches instead.
json build_json(const build_numbers& b) {
    const enclosure_plan& p = b.plan;
    auto size = [](const box_size& s) {
        return json{{"width", s.width_m * 1000},
                    {"height", s.height_m * 1000},
                    {"depth", s.depth_m * 1000}};
    };
    json j;
    j["inner_mm"] = size(p.inner);
    j["outer_mm"] = size(p.outer);
    j["gross_l"] = (p.chamber.gross_m3 + p.front_chamber.gross_m3) * litres_per_cubic_metre;
    if (p.bandpass) {
        j["rear_depth_mm"] = p.chamber.depth_m * 1000;
        j["front_depth_mm"] = p.front_chamber.depth_m * 1000;
    }
    json panels = json::array();
    for (const panel& x : p.panels) {
        panel_measures mm = in_millimetres(x);
        panel_measures in = in_inches(x);
        panels.push_back(json{{"panel", panel_name(x.kind)},
                              {"count", x.count},
                              {"width_mm", mm.width},
                              {"height_mm", mm.height},
                              {"thickness_mm", mm.thickness},
                              {"width_in", in.width},
                              {"height_in", in.height},
                              {"thickness_in", in.thickness}});
    }
    j["panels"] = panels;
    // The keys "cutout" and "duct" are present in each case, null where nothing was checked, so a
    // reader can rely on finding them.
    if (b.cutout)
        j["cutout"] = json{{"count", b.cutout->count},
                           {"panel", p.bandpass ? "divider" : "front"},
                           {"diameter_mm", b.cutout->diameter_m * 1000},
                           {"row_mm", b.cutout->row_m * 1000},
                           {"fits", b.cutout->fits},
                           {"warnings", b.cutout->warnings}};
    else
        j["cutout"] = nullptr;
    if (b.duct) {
        j["duct"] = json{{"fits", b.duct->fits},
                         {"depth_needed_mm", b.duct->depth_needed_m * 1000},
                         {"pipe_resonance_hz", b.duct->pipe_resonance_hz},
                         {"too_fast", b.duct->too_fast},
                         {"area_needed_cm2", b.duct->area_needed_m2 * 1e4},
                         {"warnings", b.duct->warnings}};
    } else {
        j["duct"] = nullptr;
    }
    return j;
}

// A design whose results are not all finite numbers is refused, as the
// editors refuse an edit that gives one: the model could not compute it,
// and its report would show NaN. A port's air speed is not known without a
// port and a radiator's excursion without radiators; everything else must
// be. (A -3 dB point beyond the band searched is no such failure: it is not
// found within the band, and said so.)
void refuse_unless_computed(const design_result& d) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    // Throws, so the first value that fails is the one named and nothing after it is looked at.
    auto refuse = [](const std::string& what) {
        throw refused_input("Sorry, this design cannot be computed: its " + what +
                            " is no finite number.");
    };
    // These are tested whatever the kind of box. A field that some box does not use must therefore
    // still hold a finite number such as 0; leaving it NaN would refuse every design of that kind.
    const std::pair<const char*, double> values[] = {
        {"box volume", t.vb},
        {"box frequency", t.fb},
        {"system Q", t.qtc},
        {"cut-off", t.f3},
        {"duct length", t.duct_length},
        {"chamber volume", c.box_m3},
        {"front chamber", c.front_m3},
        {"tuning", c.fb_hz},
        {"driver's moving mass", c.driver.mms},
        {"driver's force factor", c.driver.bl},
        {"amplifier voltage", c.voltage},
    };
    for (const auto& [name, value] : values)
        if (!std::isfinite(value))
            refuse(name);
    struct quantity {
        const char* name;
        double extended_point::*value;
    };
    // Pairs each member with the name a refusal uses, as in "group delay at 20 Hz". A quantity
    // added to extended_point is not checked until it is listed here.
    constexpr quantity quantities[] = {
        {"response", &extended_point::response_db},
        {"phase", &extended_point::phase_deg},
        {"group delay", &extended_point::group_delay_ms},
        {"SPL", &extended_point::spl_db},
        {"cone excursion", &extended_point::excursion_mm},
        {"port air speed", &extended_point::port_velocity_m_s},
        {"impedance", &extended_point::impedance_ohm},
        {"impedance phase", &extended_point::impedance_phase_deg},
    };
    // Only these two kinds with a port area above zero have an air speed. For all others NaN is
    // the expected value and must not lead to a refusal.
    bool port =
        (c.kind == circuit_box::ported || c.kind == circuit_box::bandpass4) && c.port_area_m2 > 0;
    for (const quantity& q : quantities) {
        if (q.value == &extended_point::port_velocity_m_s && !port)
            continue;
        for (const extended_point& p : d.extended)
            if (!std::isfinite(p.*q.value))
                refuse(formatted("%s at %.4g Hz", q.name, p.frequency_hz));
    }
    // The vector is filled for passive boxes only and is empty otherwise, so the loop then does
    // nothing. Its index also fits d.extended, which supplies the frequency for the message.
    for (std::size_t i = 0; i < d.radiator_excursion_mm.size(); ++i)
        if (!std::isfinite(d.radiator_excursion_mm[i]))
            refuse(formatted("radiators' excursion at %.4g Hz", d.extended[i].frequency_hz));
}

// What the driver carries beside its record, in one line.
std::string extras_line(const driver_extras& x) {
    std::string parts;
    // Puts the comma before each part but the first, so whichever extras are given join up: "Bl
    // 7.10 T m, Mms 36.0 g". With none given the line would be a bare label, which is why
    // design_text asks has_extras first.
    auto add = [&parts](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (has_voice_coil(x))
        add(formatted("Le %.3f mH at 1 kHz (K %.4g ohm s^n, n %.3f)",
                      equivalent_inductance(x.voice_coil) * 1000, x.voice_coil.k, x.voice_coil.n));
    if (x.bl_tm > 0)
        add(formatted("Bl %.2f T m", x.bl_tm));
    if (x.mms_kg > 0)
        add(formatted("Mms %.1f g", x.mms_kg * 1000));
    if (x.sd_m2 > 0)
        add(formatted("Sd %.1f cm2", x.sd_m2 * 1e4));
    return "Driver:               " + parts + "\n";
}

} // namespace

// The one place where a design_result is filled, and the order matters: limits before the sweep
// that applies them, the check for finite numbers after it, and the builder's numbers last because
// they read the extended points. `build` may be null, which leaves d.build empty. Refusals leave
// as exceptions, so no half-filled result is returned.
design_result design_result_of(const saved_design& recipe, const std::vector<double>& grid,
                               const build_request* build, double max_port_velocity_m_s) {
    design_result d;
    d.recipe = recipe;
    d.built = build_design(recipe);
    const box_circuit& c = d.built.circuit;
    d.limits = limits_of(d.built, max_port_velocity_m_s);
    d.extended.reserve(grid.size());
    d.limited.reserve(grid.size());
    // One evaluation of the circuit per frequency feeds all the vectors. Pushing to them in the
    // same pass is what keeps their indexes matched; skipping a frequency for one of them would
    // shift its values against the others.
    for (double f : grid) {
        circuit_quantities q = circuit_quantities_at(c, f);
        d.extended.push_back(q.point);
        d.limited.push_back(limited_level_at(q, d.limits, d.built.drive.power_w));
        if (c.kind == circuit_box::passive)
            d.radiator_excursion_mm.push_back(q.radiator_excursion_mm);
    }
    // A bandpass response falls off on both sides, so a single -3 dB point does not describe it.
    // These three stay NaN, which the check below does not test, and summary_of gives the two
    // edges of the passband instead.
    bool bandpass = c.kind == circuit_box::bandpass4;
    d.minus3db_hz = bandpass ? not_known : minus3db_hz(c);
    d.limited_reference_db = bandpass ? not_known : reference_level_db(c, d.limits);
    // Uses the reference level from the line before, so the two cannot change places.
    d.limited_minus3db_hz =
        bandpass ? not_known : limited_minus3db_hz(c, d.limits, d.limited_reference_db);
    refuse_unless_computed(d);
    if (build)
        d.build = build_numbers_of(d, *build);
    return d;
}

// One finite speed is enough, so a port whose speed is missing at some frequencies still counts.
// An empty grid gives false.
bool has_port_speeds(const design_result& d) {
    for (const extended_point& p : d.extended)
        if (std::isfinite(p.port_velocity_m_s))
            return true;
    return false;
}

// Peaks are looked for among the grid's points only. A cone that moves farthest at 8 Hz is
// reported at its highest value from 10 Hz up if the grid starts there, and the warnings are
// judged by that value too.
design_summary summary_of(const design_result& d) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    std::vector<double> f = values_of(d.extended, &extended_point::frequency_hz);
    design_summary s;
    s.volume_l = program_liters(c.box_m3);
    s.front_l = front_liters(d);
    s.excursion_mm = extreme(f, values_of(d.extended, &extended_point::excursion_mm));
    s.xmax_mm = t.s.xmax * mm_per_inch;
    std::vector<double> limited_spl;
    for (const limited_level& l : d.limited)
        limited_spl.push_back(l.spl_db);
    s.max_spl_db = extreme(f, limited_spl);
    // Written as a negation so that a NaN lands here as well as 0; with `<= 0` a NaN would pass on
    // to the comparison below and give no warning at all.
    if (!(s.xmax_mm > 0))
        s.warnings.push_back("The driver's Xmax is not known (0): the SPL within the limits "
                             "leaves the cone's excursion unlimited.");
    else if (s.excursion_mm.value > s.xmax_mm)
        s.warnings.push_back(formatted("The cone moves %.2f mm at %.0f Hz with %s, more than its "
                                       "Xmax of %.2f mm (peaks).",
                                       s.excursion_mm.value, s.excursion_mm.frequency_hz,
                                       drive_text(d.built.drive).c_str(), s.xmax_mm));
    // Left empty for a box without air speeds, so that the writers can tell "has no port" by the
    // optional itself.
    if (has_port_speeds(d))
        s.port_velocity_m_s = extreme(f, values_of(d.extended, &extended_point::port_velocity_m_s));
    s.group_delay_ms = extreme(f, values_of(d.extended, &extended_point::group_delay_ms));
    std::vector<double> z = values_of(d.extended, &extended_point::impedance_ohm);
    s.impedance_min_ohm = extreme(f, z, true);
    s.impedance_max_ohm = extreme(f, z);
    // This runs the separate sweep of passband_of, so a summary of a bandpass box costs much more
    // than others; keep the summary instead of asking for it twice.
    if (kind_of(d) == other_box::bandpass4)
        s.bandpass = passband_of(d);
    // The radiators' tuning and excursion are set together. design_json_head relies on this: it
    // tests the tuning and then reads the excursion without a test of its own.
    if (kind_of(d) == other_box::passive) {
        s.radiator_tuning_hz = c.fb_hz;
        s.radiator_excursion_mm = extreme(f, d.radiator_excursion_mm);
        double xmax = c.radiator.xmax_mm;
        // An Xmax of 0 is not known, so it must not count as exceeded by any movement.
        if (xmax > 0 && s.radiator_excursion_mm->value > xmax)
            s.warnings.push_back(formatted(
                "The radiators move %.1f mm at %.0f Hz, more than their Xmax of %.1f mm.",
                s.radiator_excursion_mm->value, s.radiator_excursion_mm->frequency_hz, xmax));
    }
    return s;
}

// The report's lines hold the record's texts as the workbench shows them,
// in code page 437: for the command line's outputs, UTF-8 as driver_text
// shows a record's texts (a control byte in caret notation).
std::vector<std::string> in_utf8(std::vector<std::string> lines) {
    for (std::string& line : lines)
        line = cp437_text_to_shown_utf8(line);
    return lines;
}

// The lines are still in code page 437, as the workbench shows them; outputs in UTF-8 must use
// report_of. The workbench's boxes take the engine's report whole, and the others are put together
// here around the same driver, arrangement and amplifier lines.
std::vector<std::string> workbench_report_of(const design_result& d) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    if (is_workbench_box(d))
        return design_report(t);
    std::vector<std::string> lines{driver_line(t), arrangement_line(t)};
    if (kind_of(d) == other_box::bandpass4) {
        lines.push_back(
            formatted("A fourth-order bandpass box: a closed rear chamber of %.1f liters",
                      c.box_m3 * litres_per_cubic_metre));
        lines.push_back(formatted(" and a ported front chamber of %.1f liters tuned to %.1f hz.",
                                  front_liters(d), c.fb_hz));
        if (d.built.front.duct)
            lines.push_back(
                formatted("The front chamber's duct is %.2lf square inches by %.2lf inches long.",
                          d.built.front.area_in2, d.built.front.length_in));
    } else {
        const passive_radiator& r = c.radiator;
        lines.push_back(formatted("A closed box of %.1f liters with %d passive radiator%s",
                                  program_liters(c.box_m3), r.count, r.count == 1 ? "" : "s"));
        // The circuit holds the radiator's area, so the diameter is worked back from it as the
        // root of 4A/pi, with acos(-1) for pi: 0.0314 square metres give 0.200 m, shown as 20.0
        // cm.
        lines.push_back(formatted(" of %.1f cm, which tune it to %.1f hz.",
                                  std::sqrt(4 * r.sd / std::acos(-1.0)) * 100, c.fb_hz));
    }
    for (std::string& line : amplifier_lines(t))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> report_of(const design_result& d) {
    return in_utf8(workbench_report_of(d));
}

// A phrase for one line, such as "ported 40.0 l, 37.0 Hz, high-pass 20 Hz", which header_line also
// puts into the FRD and ZMA files; it must stay free of line breaks, or the rest would fall
// outside their comment line.
std::string box_summary(const design_result& d) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    double liters = program_liters(c.box_m3);
    std::string s;
    switch (kind_of(d)) {
    case other_box::bandpass4:
        s = formatted("bandpass %.1f + %.1f l, %.1f Hz", liters, front_liters(d), c.fb_hz);
        break;
    case other_box::passive:
        s = formatted("passive %.1f l, %d radiator%s, %.1f Hz", liters, c.radiator.count,
                      c.radiator.count == 1 ? "" : "s", c.fb_hz);
        break;
    case other_box::none:
        s = is_ported(t) ? formatted("ported %.1f l, %.1f Hz", liters, t.fb)
                         : formatted("closed %.1f l, Qtc %.2f", liters, t.qtc);
        break;
    }
    // An order of 0 means that there is no high-pass filter.
    if (c.highpass.order > 0)
        s += formatted(", high-pass %.0f Hz", c.highpass.corner_hz);
    return s;
}

// The labels are padded by hand so that the values start in one column; a new label needs the same
// width. Lines for what a box does not have are left out, not printed with a zero or NaN.
std::string design_text(const design_result& d) {
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    design_summary s = summary_of(d);
    std::string out;
    for (const std::string& line : report_of(d))
        out += line + "\n";
    out += "\n";
    if (has_extras(d.recipe.extras))
        out += extras_line(d.recipe.extras);
    // s.bandpass is filled for bandpass boxes alone, so it serves as the test for that kind here
    // and further down.
    if (s.bandpass) {
        out += formatted("Rear chamber:         %.1f l\n", s.volume_l);
        out += formatted("Front chamber:        %.1f l\n", s.front_l);
        out += formatted("Tuning:               %.1f Hz\n", c.fb_hz);
    } else {
        out += formatted("Box volume:           %.1f l\n", s.volume_l);
    }
    if (is_workbench_box(d) && is_ported(t))
        out += formatted("Tuning:               %.1f Hz\n", t.fb);
    // This and the next test exclude each other: has_duct is for the workbench's ported box,
    // front.duct for a front chamber. Areas take the factor twice: 10 square inches print as 6452
    // mm2.
    if (has_duct(t))
        out += formatted("Duct:                 %.0f mm2 in all, %.0f mm long\n",
                         t.duct_area * mm_per_inch * mm_per_inch, t.duct_length * mm_per_inch);
    if (d.built.front.duct)
        out += formatted("Duct:                 %.0f mm2 in all, %.0f mm long\n",
                         d.built.front.area_in2 * mm_per_inch * mm_per_inch,
                         d.built.front.length_in * mm_per_inch);
    if (is_workbench_box(d))
        out += formatted("Cut-off (f3):         %.0f Hz (the workbench's, in whole hertz)\n", t.f3);
    // NaN covers both a bandpass box and a point not found; in either case the line is dropped.
    if (std::isfinite(d.minus3db_hz))
        out += formatted("-3 dB point:          %.1f Hz\n", d.minus3db_hz);
    if (std::isfinite(d.limited_minus3db_hz))
        out += formatted("-3 dB within limits:  %.1f Hz at %s, the peaks within their limits, "
                         "below %.1f dB\n",
                         d.limited_minus3db_hz, drive_text(d.built.drive).c_str(),
                         d.limited_reference_db);
    if (s.bandpass)
        out += "Passband (-3 dB):     " + passband_text(*s.bandpass) + "\n";
    if (s.radiator_tuning_hz)
        out += formatted("Radiator tuning:      %.1f Hz\n", *s.radiator_tuning_hz);
    // The optional suffix is a temporary string whose c_str() stays valid until the statement
    // ends. Storing that pointer in a variable first would leave it dangling.
    if (s.radiator_excursion_mm)
        out += formatted(
            "Radiator excursion:   %.2f mm at %.0f Hz%s\n", s.radiator_excursion_mm->value,
            s.radiator_excursion_mm->frequency_hz,
            c.radiator.xmax_mm > 0 ? formatted(" (Xmax %.2f mm)", c.radiator.xmax_mm).c_str() : "");
    if (c.highpass.order > 0)
        out += formatted(
            "High-pass:            order %d at %.1f Hz%s\n", c.highpass.order, c.highpass.corner_hz,
            c.highpass.q > 0 ? formatted(", Q %.2f", c.highpass.q).c_str() : " (Butterworth)");
    out += formatted("Peak cone excursion:  %.2f mm at %.0f Hz with %s (Xmax %.2f mm)\n",
                     s.excursion_mm.value, s.excursion_mm.frequency_hz,
                     drive_text(d.built.drive).c_str(), s.xmax_mm);
    if (std::isfinite(s.max_spl_db.value))
        out += formatted("Max SPL in limits:    %.1f dB at %.0f Hz\n", s.max_spl_db.value,
                         s.max_spl_db.frequency_hz);
    if (s.port_velocity_m_s)
        out +=
            formatted("Peak port air speed:  %.1f m/s at %.0f Hz\n",
                      shown_speed(s.port_velocity_m_s->value), s.port_velocity_m_s->frequency_hz);
    out += formatted("Highest group delay:  %.1f ms at %.0f Hz\n", s.group_delay_ms.value,
                     s.group_delay_ms.frequency_hz);
    out += formatted("Impedance:            %.2f ohms at %.0f Hz to %.2f ohms at %.0f Hz\n",
                     s.impedance_min_ohm.value, s.impedance_min_ohm.frequency_hz,
                     s.impedance_max_ohm.value, s.impedance_max_ohm.frequency_hz);
    for (const std::string& w : s.warnings)
        out.append("Warning: ").append(w).append("\n");
    if (d.build)
        out += build_text(*d.build);
    return out;
}

namespace {

// Everything of a design's JSON but its extended quantities and the
// builder's numbers, which end it.
json design_json_head(const design_result& d) {
    // The keys keep the order in which they are set here, as the tree is an ordered_json. Both
    // callers add "extended" and "build" after this returns, so these two come last.
    const box& t = d.built.t;
    const box_circuit& c = d.built.circuit;
    bool workbench = is_workbench_box(d);
    design_summary s = summary_of(d);
    json j;
    // The inputs in the form of a kept design, which `design --load` reads.
    j["design"] = saved_design_json(d.recipe);
    j["report"] = report_of(d);
    // Collected from three sources in the order they arise: building the design, its summary, then
    // the builder's numbers if there are any.
    std::vector<std::string> warnings = d.built.warnings;
    warnings.insert(warnings.end(), s.warnings.begin(), s.warnings.end());
    if (d.build)
        warnings.insert(warnings.end(), d.build->warnings.begin(), d.build->warnings.end());
    j["warnings"] = warnings;
    j["box"] = box_word(d.recipe);
    j["vb_ft3"] = c.box_m3 / cubic_metres_per_cubic_foot;
    j["vb_l"] = s.volume_l;
    j["front_l"] = s.bandpass ? json(s.front_l) : json(nullptr);
    // Keys that do not apply are set to null and not left out. A closed box has no tuning and gets
    // null, a ported one the workbench's value, and the other boxes the circuit's.
    j["fb_hz"] = workbench ? (is_ported(t) ? json(t.fb) : json(nullptr)) : json(c.fb_hz);
    j["qtc"] = workbench && !is_ported(t) ? json(t.qtc) : json(nullptr);
    j["fc_hz"] = workbench && !is_ported(t) ? json(t.fc) : json(nullptr);
    j["qloss"] = workbench ? t.qloss : c.qloss;
    j["f3_hz"] = workbench ? json(t.f3) : json(nullptr);
    j["minus3db_hz"] = number_or_null(d.minus3db_hz);
    j["limited_minus3db_hz"] = number_or_null(d.limited_minus3db_hz);
    j["limited_reference_spl_db"] = number_or_null(d.limited_reference_db);
    j["slope_db_per_octave"] = workbench ? json(t.slope) : json(nullptr);
    j["amp_rms_w"] = t.amp_rms;
    j["amp_total_w"] = amplifier_total_w(t);
    j["drive"] = json{{"by", d.built.drive.by_voltage ? "voltage" : "power"},
                      {"amplifier_v", d.built.drive.amplifier_v},
                      {"power_w", d.built.drive.power_w}};
    // Inside the program an Xmax of 0 means not known. It is written as null, since a reader would
    // take 0 for a limit that allows no movement.
    j["limits"] = json{
        {"xmax_mm", number_or_null(d.limits.xmax_mm > 0 ? d.limits.xmax_mm : not_known)},
        {"port_velocity_m_s", d.limits.port_velocity_m_s},
        {"radiator_xmax_mm",
         number_or_null(d.limits.radiator_xmax_mm > 0 ? d.limits.radiator_xmax_mm : not_known)}};
    // An area of 0 marks "no duct" and decides both keys below, so the length, read from the front
    // chamber even when that has no duct, is never written on its own.
    double duct_area = has_duct(t) ? t.duct_area : d.built.front.duct ? d.built.front.area_in2 : 0;
    double duct_length = has_duct(t) ? t.duct_length : d.built.front.length_in;
    j["duct_area_in2"] = duct_area > 0 ? json(duct_area) : json(nullptr);
    j["duct_length_in"] = duct_area > 0 ? json(duct_length) : json(nullptr);
    // The same reading of 0 at two levels: order 0 makes the whole entry null, while a filter with
    // a q of 0 is a Butterworth and has only its "q" null.
    j["highpass"] = c.highpass.order > 0
                        ? json{{"order", c.highpass.order},
                               {"corner_hz", c.highpass.corner_hz},
                               {"q", c.highpass.q > 0 ? json(c.highpass.q) : json(nullptr)}}
                        : json(nullptr);
    json summary;
    summary["excursion_mm"] = peak_json(s.excursion_mm);
    summary["xmax_mm"] = s.xmax_mm;
    summary["max_spl_db"] = peak_json(s.max_spl_db);
    summary["port_velocity_m_s"] =
        s.port_velocity_m_s ? peak_json(*s.port_velocity_m_s) : json(nullptr);
    summary["group_delay_ms"] = peak_json(s.group_delay_ms);
    summary["impedance_min_ohm"] = peak_json(s.impedance_min_ohm);
    summary["impedance_max_ohm"] = peak_json(s.impedance_max_ohm);
    // Unlike the keys at the top level, this one is missing altogether for other boxes. An edge
    // that was not found is NaN and comes out as null.
    if (s.bandpass)
        summary["passband"] = json{{"lower_hz", s.bandpass->lower_hz},
                                   {"upper_hz", s.bandpass->upper_hz},
                                   {"peak_spl", peak_json(s.bandpass->spl_db)},
                                   {"gain_db", s.bandpass->gain_db}};
    if (s.radiator_tuning_hz) {
        summary["radiator_tuning_hz"] = *s.radiator_tuning_hz;
        summary["radiator_excursion_mm"] = peak_json(*s.radiator_excursion_mm);
        summary["radiator_xmax_mm"] =
            c.radiator.xmax_mm > 0 ? json(c.radiator.xmax_mm) : json(nullptr);
    }
    // The trees are moved into place, not copied: a design's JSON on a fine
    // grid holds thousands of numbers, and a copy's allocation and
    // destruction cost as much as writing them.
    j["summary"] = std::move(summary);
    if (workbench) {
        json curves;
        json frequency = json::array(), response = json::array(), maxpower = json::array(),
             maxresponse = json::array();
        // The curves have no frequencies of their own: index i stands for 10 + i Hz, so entry 0 is
        // 10 Hz and entry 20 is 30 Hz.
        for (int i = 0; i < curve_points; ++i) {
            frequency.push_back(10 + i);
            response.push_back(t.response[i]);
            maxpower.push_back(t.maxpower[i]);
            maxresponse.push_back(t.maxresponse[i]);
        }
        curves["frequency_hz"] = std::move(frequency);
        curves["response_tenths_db"] = std::move(response);
        curves["maxpower_w"] = std::move(maxpower);
        curves["maxresponse_tenths_db"] = std::move(maxresponse);
        j["curves"] = std::move(curves);
    } else {
        // The workbench's curves describe its two boxes only.
        j["curves"] = nullptr;
    }
    return j;
}

// The tree form of what append_extended_text writes as text. A change to the keys, the nulls or
// the order in one has to be made in the other, or the two JSON outputs differ.
json extended_json(const design_result& d) {
    json extended;
    for (const extended_column& column : extended_columns()) {
        if (!column.present(d)) {
            extended[column.key] = nullptr;
            continue;
        }
        json::array_t values;
        // Filled as a plain vector so that its space can be reserved at once, then moved into the
        // tree.
        values.reserve(d.extended.size());
        for (std::size_t i = 0; i < d.extended.size(); ++i)
            values.emplace_back(column.value(d, i));
        extended[column.key] = std::move(values);
    }
    return extended;
}

// The extended quantities as `dump(2)` writes them one level in, written
// straight from the points: on a fine grid they are most of the text, and a
// tree of them cost more to build and destroy than to write.
void append_extended_text(std::string& out, const design_result& d) {
    // Braces, blanks and line ends are laid down by hand to match the library's layout: 4 blanks
    // before a key, 6 before a number. Keys go out without escaping, so a column's key must hold
    // no quote or backslash.
    out += "{";
    bool first = true;
    for (const extended_column& column : extended_columns()) {
        out += first ? "\n    \"" : ",\n    \"";
        first = false;
        out += column.key;
        out += "\": ";
        if (!column.present(d)) {
            out += "null";
            continue;
        }
        // The library writes an empty array as "[]" on one line; without this case the brackets
        // would be split over two lines.
        if (d.extended.empty()) {
            out += "[]";
            continue;
        }
        out += "[";
        for (std::size_t i = 0; i < d.extended.size(); ++i) {
            out += i == 0 ? "\n      " : ",\n      ";
            append_json_number(out, column.value(d, i));
        }
        out += "\n    ]";
    }
    out += "\n  }";
}

// A tree dumped at the indentation of a member of the top level.
std::string indented_member(const json& value) {
    // Adds two blanks after each line end, so "{\n  \"a\": 1\n}" has its key at 4 blanks and its
    // closing brace at 2. Texts inside the tree are not altered, because dump escapes a line end
    // within a string and leaves real ones only between members.
    std::string text = value.dump(2);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += "  ";
    }
    return out;
}

} // namespace

// "extended" before "build", the same order as in design_json_text.
json design_json(const design_result& d) {
    json j = design_json_head(d);
    j["extended"] = extended_json(d);
    j["build"] = d.build ? build_json(*d.build) : json(nullptr);
    return j;
}

// The same document as design_json, with a line end after it, put together from three pieces of
// text so that the large middle one needs no tree.
std::string design_json_text(const design_result& d) {
    std::string head = design_json_head(d).dump(2);
    std::string out;
    // Only an estimate to avoid repeated growth; a text that turns out longer is still written
    // whole.
    out.reserve(head.size() + 64 + d.extended.size() * extended_columns().size() * 28);
    // The head ends in "\n}": the last two members follow before it.
    out.append(head, 0, head.size() - 2);
    // The leading comma is right because the head has members in every case, "design" being the
    // first.
    out += ",\n  \"extended\": ";
    append_extended_text(out, d);
    out += ",\n  \"build\": ";
    out += d.build ? indented_member(build_json(*d.build)) : "null";
    out += "\n}\n";
    return out;
}

std::string extended_csv(const design_result& d) {
    // Every column in every file, empty where a design has none, so that the
    // header is the same for every design.
    std::string out;
    for (const extended_column& column : extended_columns()) {
        // An empty `out` marks the first column here. The rows below need a flag of their own,
        // since by then `out` holds the header.
        if (!out.empty())
            out += ',';
        out += column.key;
    }
    out += "\n";
    for (std::size_t i = 0; i < d.extended.size(); ++i) {
        bool first = true;
        for (const extended_column& column : extended_columns()) {
            if (!first)
                out += ',';
            first = false;
            // Only the value depends on the column being present, not the comma, so each row has
            // as many fields as the header: a missing third value gives "20,85.1,,3.2".
            if (column.present(d))
                out += number_or_empty(column.value(d, i));
        }
        out += "\n";
    }
    return out;
}

// Without a voltage the stored points are written as they are. With one the levels are computed
// again at the design's frequencies, on copies of the drive and the circuit, so the design itself
// keeps its own drive.
std::string frd_text(const design_result& d, std::optional<double> amplifier_v) {
    design_drive drive = d.built.drive;
    box_circuit c = d.built.circuit;
    if (amplifier_v) {
        // From here on drive_text and drive_line name the volts. power_w still holds the design's
        // old power, which neither of them prints for a drive by voltage.
        drive.by_voltage = true;
        drive.amplifier_v = *amplifier_v;
        const box& t = d.built.t;
        // Two drivers in series share the amplifier's voltage, so the circuit is given half: 2.83
        // V becomes 1.415 V. A single driver gets the full voltage whatever its wiring says.
        bool series = t.design_type != box_type::single && t.wiring == wiring_type::series;
        c.voltage = series ? *amplifier_v / 2 : *amplifier_v;
    }
    std::string out = header_line(d, "SPL at 1 m", drive);
    out += drive_line(drive);
    out += "* Freq(Hz) SPL(dB) Phase(deg)\n";
    for (const extended_point& e : d.extended) {
        extended_point p = amplifier_v ? circuit_levels_at(c, e.frequency_hz).point : e;
        // A row needs all its numbers, so a frequency without a finite level or phase is dropped
        // instead of being written with a gap.
        if (std::isfinite(p.spl_db) && std::isfinite(p.phase_deg))
            out += formatted("%.4f %.4f %.4f\n", p.frequency_hz, p.spl_db, p.phase_deg);
    }
    return out;
}

// Gives the quantity the design is driven by, "2.83 V" or "100 W", for use inside headers, report
// lines and warnings.
std::string drive_text(const design_drive& drive) {
    return drive.by_voltage ? formatted("%.4g V", drive.amplifier_v)
                            : formatted("%.4g W", drive.power_w);
}

// Impedance comes straight from the stored points, with rows that are not finite dropped as in
// frd_text. The design's own drive appears in the header line only.
std::string zma_text(const design_result& d) {
    std::string out = header_line(d, "impedance", d.built.drive);
    out += "* Freq(Hz) Impedance(ohm) Phase(deg)\n";
    for (const extended_point& p : d.extended)
        if (std::isfinite(p.impedance_ohm) && std::isfinite(p.impedance_phase_deg))
            out += formatted("%.4f %.4f %.4f\n", p.frequency_hz, p.impedance_ohm,
                             p.impedance_phase_deg);
    return out;
}

} // namespace tuneloft
