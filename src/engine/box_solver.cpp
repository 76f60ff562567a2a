#include "engine/box_solver.hpp"

#include "engine/design_edits.hpp"
#include "engine/extended_response.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tuneloft {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double reference_pressure = 20e-6; // Pa, 0 dB SPL
constexpr double square_metres_per_square_inch = metres_per_inch * metres_per_inch;

// The search's grids: points on each axis of the coarse grid, the boxes
// refined around at each finer level, the points either side of a box on
// each axis of a finer grid, and the finer levels.
constexpr int coarse_points_1d = 64;
constexpr int coarse_points_2d = 32;
constexpr int coarse_points_3d = 16;
constexpr int refined_boxes = 4;
constexpr int refine_half_points = 4;
constexpr int refine_levels = 3;
// Runners-up are at least this much smaller than the box before them.
constexpr double runner_up_shrink = 1.1;

bool positive(double x) {
    return x > 0 && std::isfinite(x);
}

bool has_ducts(circuit_box kind) {
    return kind == circuit_box::ported || kind == circuit_box::bandpass4;
}

double air_stiffness() {
    return air_density * speed_of_sound * speed_of_sound;
}

double driver_fs(const lumped_driver& d) {
    return 1 / (2 * pi * std::sqrt(d.mms * d.cms));
}

double driver_vas_m3(const lumped_driver& d) {
    return d.cms * air_stiffness() * d.sd * d.sd;
}

bool frequencies_usable(const std::vector<double>& f) {
    if (f.empty() || !positive(f.front()))
        return false;
    for (std::size_t i = 1; i < f.size(); ++i)
        if (!(f[i] > f[i - 1]) || !std::isfinite(f[i]))
            return false;
    return std::find(f.begin(), f.end(), solver_reference_hz) != f.end();
}

solver_refusal refusal_of(const solver_request& r) {
    const box_circuit& c = r.circuit;
    const lumped_driver& d = c.driver;
    if (!positive(r.limits.max_volume_m3))
        return solver_refusal::max_volume_not_positive;
    if (!positive(c.voltage))
        return solver_refusal::power_not_positive;
    if (!positive(r.limits.xmax_mm))
        return solver_refusal::xmax_not_positive;
    if (!positive(d.re) || !positive(d.bl) || !positive(d.mms) || !positive(d.cms) ||
        !positive(d.sd) || !std::isfinite(d.rms) || !(d.rms + d.bl * d.bl / d.re > 0))
        return solver_refusal::driver_incomplete;
    if (c.kind == circuit_box::passive) {
        const passive_radiator& p = c.radiator;
        if (p.count < 1 || !positive(p.sd) || !positive(p.mms) || !positive(p.cms) ||
            !(p.rms >= 0 && std::isfinite(p.rms)) || !(p.xmax_mm >= 0))
            return solver_refusal::radiator_incomplete;
    }
    if (has_ducts(c.kind)) {
        if (!positive(r.limits.max_port_velocity_m_s))
            return solver_refusal::max_port_velocity_not_positive;
        if (!(r.limits.max_duct_length_m > 0))
            return solver_refusal::max_duct_length_not_positive;
        if (r.duct.count < 1)
            return solver_refusal::duct_count_below_one;
        if (!(r.duct.diameter_m >= 0 && std::isfinite(r.duct.diameter_m)))
            return solver_refusal::duct_diameter_negative;
    }
    const highpass_filter& h = c.highpass;
    if (h.order < 0 || h.order > 4 || (h.order > 0 && !positive(h.corner_hz)) ||
        !(h.q >= 0 && std::isfinite(h.q)))
        return solver_refusal::highpass_invalid;
    if (!frequencies_usable(r.frequencies))
        return solver_refusal::frequencies_invalid;
    return solver_refusal::none;
}

// The searched coordinates of a box.
struct box_shape {
    double box_m3 = 0;
    double front_m3 = 0;
    double fb_hz = 0;
};

// Why a box was left out.
enum class misfit { none, duct_too_long, duct_below_zero, no_output };

// The circuit's quantities at the full voltage, one entry a grid frequency,
// excursions and flows as peaks;
// kept between boxes so that a solve allocates them once.
struct full_drive {
    std::vector<double> spl_db, excursion_mm, vent_flow_m3_s, radiator_mm;
};

void compute_full_drive(const box_circuit& c, const std::vector<double>& frequencies,
                        full_drive& out) {
    std::size_t n = frequencies.size();
    out.spl_db.resize(n);
    out.excursion_mm.resize(n);
    out.vent_flow_m3_s.resize(n);
    out.radiator_mm.resize(n);
    double radiator_area = c.radiator.count * c.radiator.sd;
    for (std::size_t i = 0; i < n; ++i) {
        double omega = 2 * pi * frequencies[i];
        circuit_point p = solve_circuit(c, frequencies[i]);
        out.spl_db[i] =
            20 * std::log10(std::abs(p.pressure) / reference_pressure) + c.level_offset_db;
        out.excursion_mm[i] = peak_per_rms * 1000 * std::abs(p.cone_velocity) / omega;
        out.vent_flow_m3_s[i] = peak_per_rms * std::abs(p.vent_flow);
        out.radiator_mm[i] =
            c.kind == circuit_box::passive
                ? peak_per_rms * 1000 * std::abs(p.vent_flow) / (radiator_area * omega)
                : 0.0;
    }
}

// How far `value` may go before it reaches `limit`, at most all the way.
double headroom(double limit, double value) {
    return value > limit ? limit / value : 1.0;
}

// The ducts of one box: their total area, from the request's diameter or by
// the rule of solver_duct, and their length.
struct duct_choice {
    misfit why = misfit::none;
    double area_in2 = 0;
    double length_in = 0;
};

// duct_length_for is k A - c sqrt(A) with k = duct_tuning_factor / (fb^2 vb)
// and c = duct_end_correction, rising
// from its zero on; the areas of zero length and of `length_in` solve it.
double found_ducts_area_in2(const solver_request& r, double fb_hz, double volume_ft3,
                            const full_drive& drive) {
    double needed_m3_s = 0;
    for (std::size_t i = 0; i < drive.excursion_mm.size(); ++i)
        needed_m3_s = std::max(needed_m3_s, drive.vent_flow_m3_s[i] *
                                                headroom(r.limits.xmax_mm, drive.excursion_mm[i]));
    double needed_in2 =
        needed_m3_s / r.limits.max_port_velocity_m_s / square_metres_per_square_inch;
    constexpr double c = duct_end_correction;
    double k = duct_tuning_factor / (fb_hz * fb_hz * volume_ft3);
    double zero_length_in2 = std::pow(c / k, 2);
    double longest_in2 = infinity;
    if (std::isfinite(r.limits.max_duct_length_m)) {
        double length_in = r.limits.max_duct_length_m / metres_per_inch;
        longest_in2 = std::pow((c + std::sqrt(c * c + 4 * k * length_in)) / (2 * k), 2);
    }
    // Just inside both ends, so that duct_length_for's rounding cannot put
    // the chosen duct outside them.
    return std::max(std::min(needed_in2, longest_in2 * (1 - 1e-6)), zero_length_in2 * (1 + 1e-6));
}

double ported_volume_ft3(const solver_request& r, const box_shape& shape) {
    double m3 = r.circuit.kind == circuit_box::bandpass4 ? shape.front_m3 : shape.box_m3;
    return m3 / cubic_metres_per_cubic_foot;
}

// The ducts of the request's diameter, or without one (drive given) those
// of the rule of solver_duct.
duct_choice ducts_of(const solver_request& r, const box_shape& shape, const full_drive* drive) {
    double volume_ft3 = ported_volume_ft3(r, shape);
    duct_choice d;
    d.area_in2 = drive ? found_ducts_area_in2(r, shape.fb_hz, volume_ft3, *drive)
                       : circular_ducts_area(r.duct.diameter_m / metres_per_inch, r.duct.count);
    d.length_in = duct_length_for(d.area_in2, shape.fb_hz, volume_ft3);
    if (!(d.length_in >= 0))
        d.why = misfit::duct_below_zero;
    else if (!(d.length_in * metres_per_inch <= r.limits.max_duct_length_m))
        d.why = misfit::duct_too_long;
    return d;
}

box_circuit circuit_for(const solver_request& r, const box_shape& shape) {
    box_circuit c = r.circuit;
    c.box_m3 = shape.box_m3;
    c.front_m3 = c.kind == circuit_box::bandpass4 ? shape.front_m3 : 0.0;
    c.fb_hz = has_ducts(c.kind) ? shape.fb_hz : 0.0;
    c.port_area_m2 = 0;
    if (c.kind == circuit_box::passive && c.qloss > 0)
        c.fb_hz = radiator_tuning_hz(c);
    return c;
}

// The lowest grid frequency from which up to the reference every limited
// level stays within the window of the reference's.
double figure_of(const std::vector<double>& frequencies, const std::vector<double>& limited_db,
                 std::size_t reference) {
    std::size_t i = reference;
    while (i > 0 && std::abs(limited_db[i - 1] - limited_db[reference]) <= solver_window_db)
        --i;
    return frequencies[i];
}

struct trial {
    misfit why = misfit::none;
    solved_box box;
};

trial evaluate(const solver_request& r, const box_shape& shape, std::size_t reference,
               full_drive& drive, std::vector<double>& limited_db) {
    trial t;
    solved_box& b = t.box;
    b.circuit = circuit_for(r, shape);
    b.volume_m3 = shape.box_m3 + b.circuit.front_m3;
    bool ducted = has_ducts(r.circuit.kind);
    bool fixed_diameter = r.duct.diameter_m > 0;
    duct_choice d;
    // A duct of the request's diameter is checked before the circuit is
    // computed: most boxes it does not fit are left out at once.
    if (ducted && fixed_diameter) {
        d = ducts_of(r, shape, nullptr);
        if (d.why != misfit::none) {
            t.why = d.why;
            return t;
        }
    }
    compute_full_drive(b.circuit, r.frequencies, drive);
    double area_m2 = 0;
    if (ducted) {
        if (!fixed_diameter)
            d = ducts_of(r, shape, &drive);
        if (d.why != misfit::none) {
            t.why = d.why;
            return t;
        }
        area_m2 = d.area_in2 * square_metres_per_square_inch;
        b.circuit.port_area_m2 = area_m2;
        b.tuning_hz = shape.fb_hz;
        b.duct_count = r.duct.count;
        b.duct_diameter_m = std::sqrt(4 * area_m2 / (pi * r.duct.count));
        b.duct_length_m = d.length_in * metres_per_inch;
        b.peak_port_velocity_m_s = 0;
    }
    const passive_radiator& radiator = r.circuit.radiator;
    bool radiators = r.circuit.kind == circuit_box::passive;
    if (radiators) {
        b.tuning_hz = radiator_tuning_hz(b.circuit);
        b.peak_radiator_excursion_mm = 0;
    }

    limited_db.resize(r.frequencies.size());
    for (std::size_t i = 0; i < r.frequencies.size(); ++i) {
        double scale = headroom(r.limits.xmax_mm, drive.excursion_mm[i]);
        double velocity = ducted ? drive.vent_flow_m3_s[i] / area_m2 : 0.0;
        if (ducted)
            scale = std::min(scale, headroom(r.limits.max_port_velocity_m_s, velocity));
        if (radiators && radiator.xmax_mm > 0)
            scale = std::min(scale, headroom(radiator.xmax_mm, drive.radiator_mm[i]));
        limited_db[i] = drive.spl_db[i] + 20 * std::log10(scale);
        b.peak_excursion_mm = std::max(b.peak_excursion_mm, drive.excursion_mm[i] * scale);
        if (ducted)
            b.peak_port_velocity_m_s = std::max(b.peak_port_velocity_m_s, velocity * scale);
        if (radiators)
            b.peak_radiator_excursion_mm =
                std::max(b.peak_radiator_excursion_mm, drive.radiator_mm[i] * scale);
    }
    b.reference_spl_db = limited_db[reference];
    if (!std::isfinite(b.reference_spl_db)) {
        t.why = misfit::no_output;
        return t;
    }
    b.figure_hz = figure_of(r.frequencies, limited_db, reference);
    return t;
}

// The order of the ranking: the lowest figure, then the smaller box; the
// rest only makes the order total.
bool ranks_before(const solved_box& a, const solved_box& b) {
    if (a.figure_hz != b.figure_hz)
        return a.figure_hz < b.figure_hz;
    if (a.volume_m3 != b.volume_m3)
        return a.volume_m3 < b.volume_m3;
    if (a.tuning_hz != b.tuning_hz)
        return a.tuning_hz < b.tuning_hz;
    return a.circuit.box_m3 < b.circuit.box_m3;
}

// A point of the search: the logarithms of the box's coordinates, in the
// order volume (or rear chamber), front chamber, tuning; unused ones 0.
using coordinates = std::array<double, 3>;

struct search_space {
    int dims = 1;
    coordinates lo{}, hi{};
    int coarse_points = coarse_points_1d;
};

search_space space_of(const solver_request& r) {
    const lumped_driver& d = r.circuit.driver;
    double largest = r.limits.max_volume_m3;
    double smallest = std::min(driver_vas_m3(d) / 20, largest / 4);
    double fs = driver_fs(d);
    search_space s;
    s.lo[0] = std::log(smallest);
    s.hi[0] = std::log(largest);
    switch (r.circuit.kind) {
    case circuit_box::closed:
    case circuit_box::passive:
        break;
    case circuit_box::ported:
        s.dims = 2;
        s.coarse_points = coarse_points_2d;
        s.lo[1] = std::log(fs / 2);
        s.hi[1] = std::log(fs * 2);
        break;
    case circuit_box::bandpass4:
        s.dims = 3;
        s.coarse_points = coarse_points_3d;
        s.lo[1] = s.lo[0];
        s.hi[1] = s.hi[0];
        s.lo[2] = std::log(fs / 2);
        s.hi[2] = std::log(fs * 3);
        break;
    }
    return s;
}

// The box at a point, or nothing where its chambers together are larger
// than allowed.
std::optional<box_shape> shape_at(const solver_request& r, const coordinates& x) {
    double largest = r.limits.max_volume_m3;
    box_shape shape;
    shape.box_m3 = std::min(std::exp(x[0]), largest);
    switch (r.circuit.kind) {
    case circuit_box::closed:
    case circuit_box::passive:
        break;
    case circuit_box::ported:
        shape.fb_hz = std::exp(x[1]);
        break;
    case circuit_box::bandpass4:
        shape.front_m3 = std::exp(x[1]);
        shape.fb_hz = std::exp(x[2]);
        if (shape.box_m3 + shape.front_m3 > largest)
            return std::nullopt;
        break;
    }
    return shape;
}

std::size_t reference_index(const std::vector<double>& frequencies) {
    return static_cast<std::size_t>(
        std::find(frequencies.begin(), frequencies.end(), solver_reference_hz) -
        frequencies.begin());
}

struct found_box {
    solved_box box;
    coordinates at{};
};

// Everything one solve keeps while it searches.
struct search {
    const solver_request& request;
    search_space space;
    std::size_t reference = 0;
    full_drive drive;
    std::vector<double> limited_db;
    std::vector<found_box> found;
    int tried = 0, too_long = 0, below_zero = 0;

    explicit search(const solver_request& r)
        : request(r), space(space_of(r)), reference(reference_index(r.frequencies)) {}

    void try_point(const coordinates& x) {
        std::optional<box_shape> shape = shape_at(request, x);
        if (!shape)
            return;
        ++tried;
        trial t = evaluate(request, *shape, reference, drive, limited_db);
        if (t.why == misfit::none)
            found.push_back({t.box, x});
        too_long += t.why == misfit::duct_too_long;
        below_zero += t.why == misfit::duct_below_zero;
    }

    // Every point of a grid of `points[d]` points on axis d from `from[d]`
    // in steps of `step[d]`, those outside the search space left out.
    void try_grid(const coordinates& from, const coordinates& step,
                  const std::array<int, 3>& points) {
        std::array<int, 3> i{};
        for (;;) {
            coordinates x{};
            bool inside = true;
            for (int d = 0; d < space.dims; ++d) {
                x[d] = from[d] + i[d] * step[d];
                // A little slack, so that the coarse grid's last point stays in.
                double slack = 1e-9 * (space.hi[d] - space.lo[d] + 1);
                inside = inside && x[d] >= space.lo[d] - slack && x[d] <= space.hi[d] + slack;
            }
            if (inside)
                try_point(x);
            int d = 0;
            while (d < space.dims && ++i[d] == points[d])
                i[d++] = 0;
            if (d == space.dims)
                return;
        }
    }

    coordinates coarse_step() const {
        coordinates step{};
        for (int d = 0; d < space.dims; ++d)
            step[d] = (space.hi[d] - space.lo[d]) / (space.coarse_points - 1);
        return step;
    }

    void sort_found() {
        std::stable_sort(found.begin(), found.end(), [](const found_box& a, const found_box& b) {
            return ranks_before(a.box, b.box);
        });
    }

    // The best boxes found that are more than `apart` from each other on
    // some axis.
    std::vector<coordinates> best_apart(const coordinates& apart) {
        sort_found();
        std::vector<coordinates> seeds;
        for (const found_box& f : found) {
            bool distinct = std::all_of(seeds.begin(), seeds.end(), [&](const coordinates& s) {
                for (int d = 0; d < space.dims; ++d)
                    if (std::abs(f.at[d] - s[d]) > apart[d])
                        return true;
                return false;
            });
            if (distinct)
                seeds.push_back(f.at);
            if (seeds.size() == static_cast<std::size_t>(refined_boxes))
                break;
        }
        return seeds;
    }

    void run() {
        coordinates step = coarse_step();
        std::array<int, 3> points{1, 1, 1};
        for (int d = 0; d < space.dims; ++d)
            points[d] = space.coarse_points;
        try_grid(space.lo, step, points);

        // Each level refines around the best boxes so far on a grid spanning
        // one step of the level before either side of them.
        coordinates half_width = step;
        for (int level = 0; level < refine_levels; ++level) {
            coordinates fine{};
            for (int d = 0; d < space.dims; ++d) {
                fine[d] = half_width[d] / refine_half_points;
                points[d] = 2 * refine_half_points + 1;
            }
            for (const coordinates& seed : best_apart(half_width)) {
                coordinates from{};
                for (int d = 0; d < space.dims; ++d)
                    from[d] = seed[d] - half_width[d];
                try_grid(from, fine, points);
            }
            half_width = fine;
        }
        sort_found();
    }
};

no_box_reason reason_for_none(const search& s) {
    if (s.too_long > 0)
        return no_box_reason::duct_too_long;
    if (s.below_zero > 0)
        return no_box_reason::duct_below_zero;
    return no_box_reason::no_output;
}

std::vector<solved_box> runners_up_of(const std::vector<found_box>& ranked, int wanted) {
    std::vector<solved_box> runners_up;
    if (ranked.empty())
        return runners_up;
    solved_box last = ranked.front().box;
    for (const found_box& f : ranked) {
        if (static_cast<int>(runners_up.size()) >= wanted)
            break;
        if (f.box.figure_hz > last.figure_hz &&
            f.box.volume_m3 * runner_up_shrink <= last.volume_m3) {
            runners_up.push_back(f.box);
            last = f.box;
        }
    }
    return runners_up;
}

} // namespace

std::vector<double> solver_frequencies(double from_hz, double to_hz, int points_per_octave) {
    std::vector<double> grid = frequency_grid(from_hz, to_hz, points_per_octave);
    auto at = std::lower_bound(grid.begin(), grid.end(), solver_reference_hz);
    if (at != grid.begin() && at != grid.end() && *at != solver_reference_hz)
        grid.insert(at, solver_reference_hz);
    return grid;
}

solver_result solve_box(const solver_request& request) {
    solver_result result;
    result.refusal = refusal_of(request);
    if (result.refusal != solver_refusal::none)
        return result;
    search s(request);
    s.run();
    result.boxes_tried = s.tried;
    if (s.found.empty()) {
        result.no_box = reason_for_none(s);
        return result;
    }
    result.winner = s.found.front().box;
    result.runners_up = runners_up_of(s.found, std::max(request.runners_up, 0));
    return result;
}

} // namespace tuneloft
