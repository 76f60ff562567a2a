#include "engine/box_solver.hpp"

#include "engine/design_edits.hpp"
#include "engine/drive_limits.hpp"
#include "engine/extended_response.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <system_error>
#include <thread>

namespace tuneloft {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double square_metres_per_square_inch = metres_per_inch * metres_per_inch;

// The search: points on each axis of the coarse grid, the best boxes of it
// searched further, the finest step of a search (in the logarithm of a
// coordinate: a change of 0.01%), the volume's precision in the bisection
// (0.01%), and how much worse a box that falls short of the window's floor
// at the upper frequency is taken to be for each dB it falls short (the
// best boxes of some kinds lie on that edge, and a search that sees how far
// off a box is can follow it).
constexpr int coarse_points_1d = 64;
constexpr int coarse_points_2d = 32;
constexpr int coarse_points_3d = 16;
constexpr int searched_seeds = 6;
constexpr double finest_step = 1e-4;
constexpr double volume_precision = 1e-4;
constexpr double shortfall_penalty_per_db = 1;
// No search goes on for longer than this many boxes, whatever the landscape.
constexpr int most_boxes_a_search = 4000;
// The tunings searched, in times the driver's fs, and a bandpass box's
// front chamber against its rear chamber.
constexpr double lowest_tuning = 0.5;
constexpr double highest_ported_tuning = 2;
constexpr double highest_bandpass_tuning = 3;
constexpr double widest_chamber_ratio = 10;
// Runners-up are at least this much smaller than the box before them.
constexpr double runner_up_shrink = 1.1;
// More threads than this gain nothing: no step of the search has more than
// a few thousand boxes.
constexpr unsigned most_threads = 256;

bool positive(double x) {
    return x > 0 && std::isfinite(x);
}

bool has_ducts(circuit_box kind) {
    return kind == circuit_box::ported || kind == circuit_box::bandpass4;
}

double driver_fs(const lumped_driver& d) {
    return 1 / (2 * pi * std::sqrt(d.mms * d.cms));
}

std::size_t upper_index(const solver_request& r) {
    return static_cast<std::size_t>(
        std::find(r.frequencies.begin(), r.frequencies.end(), r.upper_hz) - r.frequencies.begin());
}

bool frequencies_usable(const solver_request& r) {
    const std::vector<double>& f = r.frequencies;
    if (f.empty() || !positive(f.front()))
        return false;
    for (std::size_t i = 1; i < f.size(); ++i)
        if (!(f[i] > f[i - 1]) || !std::isfinite(f[i]))
            return false;
    std::size_t upper = upper_index(r);
    return upper > 0 && upper < f.size();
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
    if (!std::isnan(r.reference_spl_db) && !std::isfinite(r.reference_spl_db))
        return solver_refusal::reference_level_invalid;
    if (!frequencies_usable(r))
        return solver_refusal::frequencies_invalid;
    return solver_refusal::none;
}

constexpr double no_peak = std::numeric_limits<double>::quiet_NaN();

// The share of the full voltage that keeps a peak excursion within `xmax_mm`.
double excursion_headroom(double xmax_mm, double excursion_mm) {
    drive_limits limits;
    limits.xmax_mm = xmax_mm;
    return drive_headroom(limits, excursion_mm, no_peak, no_peak);
}

// The circuit's levels at the full voltage, one entry a grid frequency, and
// the limited levels; each thread keeps its own, so that a search allocates
// them once.
struct scratch {
    std::vector<double> spl_db, excursion_mm, vent_flow_m3_s, radiator_mm, limited_db;
};

void compute_full_drive(const box_circuit& c, const std::vector<double>& frequencies,
                        scratch& out) {
    std::size_t n = frequencies.size();
    out.spl_db.resize(n);
    out.excursion_mm.resize(n);
    out.vent_flow_m3_s.resize(n);
    out.radiator_mm.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        point_levels l = levels_of(c, solve_circuit(c, frequencies[i]));
        out.spl_db[i] = l.spl_db;
        out.excursion_mm[i] = l.excursion_mm;
        out.vent_flow_m3_s[i] = l.vent_flow_m3_s;
        out.radiator_mm[i] = l.radiator_excursion_mm;
    }
}

// The peaks a solve's drive keeps: its limits, and the radiators' Xmax (0:
// none) for a passive-radiator box.
drive_limits peaks_of(const solver_limits& limits, double radiator_xmax_mm) {
    drive_limits peaks;
    peaks.xmax_mm = limits.xmax_mm;
    peaks.port_velocity_m_s = limits.max_port_velocity_m_s;
    peaks.radiator_xmax_mm = radiator_xmax_mm;
    return peaks;
}

// The share of the full voltage the drive keeps at grid frequency i: as much
// as every peak's limit allows, at most all of it. A port area of 0 is no
// port; a radiator Xmax of 0 no radiator limit.
double drive_share(const solver_limits& limits, const scratch& drive, std::size_t i,
                   double port_area_m2, double radiator_xmax_mm) {
    return drive_headroom(peaks_of(limits, radiator_xmax_mm), drive.excursion_mm[i],
                          port_area_m2 > 0 ? drive.vent_flow_m3_s[i] / port_area_m2 : no_peak,
                          radiator_xmax_mm > 0 ? drive.radiator_mm[i] : no_peak);
}

// The searched coordinates of a box.
struct box_shape {
    double box_m3 = 0;
    double front_m3 = 0;
    double fb_hz = 0;
};

// Why a box was left out.
enum class misfit { none, duct_too_long, duct_below_zero, below_reference, no_output };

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
                            const scratch& drive) {
    double needed_m3_s = 0;
    for (std::size_t i = 0; i < drive.excursion_mm.size(); ++i)
        needed_m3_s =
            std::max(needed_m3_s, drive.vent_flow_m3_s[i] *
                                      excursion_headroom(r.limits.xmax_mm, drive.excursion_mm[i]));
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
duct_choice ducts_of(const solver_request& r, const box_shape& shape, const scratch* drive) {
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

double reference_level_db(const solver_request& r) {
    if (!std::isnan(r.reference_spl_db))
        return r.reference_spl_db;
    return reference_level_db(r.circuit, peaks_of(r.limits, 0), r.upper_hz);
}

// A solved box's limited SPL at any frequency, from the circuit itself
// rather than the grid, as a design's limited -3 dB point reads it.
double exact_limited_spl_db(const solver_request& r, const solved_box& b, double frequency_hz) {
    double radiator_xmax = b.circuit.kind == circuit_box::passive ? r.circuit.radiator.xmax_mm : 0;
    return limited_spl_db_at(b.circuit, peaks_of(r.limits, radiator_xmax), frequency_hz);
}

// A box's figure found between the two grid frequencies it was interpolated
// from, by bisecting the exact level: the grid's reading can be off by more
// than solver_equal_figures, and the figure shown is the one its design
// shows.
double refined_figure_hz(const solver_request& r, const solved_box& b, double reference_db) {
    const std::vector<double>& f = r.frequencies;
    auto above = std::lower_bound(f.begin(), f.end(), b.figure_hz);
    if (!std::isfinite(b.figure_hz) || above == f.begin() || above == f.end())
        return b.figure_hz;
    double floor = reference_db - solver_window_db;
    double ceiling = std::max(reference_db, b.upper_spl_db) + solver_window_db;
    auto inside = [&](double hz) {
        double level = exact_limited_spl_db(r, b, hz);
        return level >= floor && level <= ceiling;
    };
    double high = *above, low = *(above - 1);
    if (!inside(high) || inside(low))
        return b.figure_hz;
    return crossing_between(high, low, inside);
}

// What a solve holds fixed while it searches.
struct solve_context {
    const solver_request& request;
    std::size_t upper = 0;
    double reference_db = 0;
};

struct trial {
    misfit why = misfit::none;
    solved_box box;
    double merit = infinity;
};

trial evaluate(const solve_context& x, const box_shape& shape, scratch& drive) {
    const solver_request& r = x.request;
    trial t;
    solved_box& b = t.box;
    b.circuit = circuit_for(r, shape);
    b.volume_m3 = shape.box_m3 + b.circuit.front_m3;
    b.figure_hz = infinity;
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
    bool radiators = r.circuit.kind == circuit_box::passive;
    double radiator_xmax = radiators ? r.circuit.radiator.xmax_mm : 0.0;
    if (radiators) {
        b.tuning_hz = radiator_tuning_hz(b.circuit);
        b.peak_radiator_excursion_mm = 0;
    }

    drive.limited_db.resize(r.frequencies.size());
    for (std::size_t i = 0; i < r.frequencies.size(); ++i) {
        double share = drive_share(r.limits, drive, i, area_m2, radiator_xmax);
        drive.limited_db[i] =
            share < 1 ? drive.spl_db[i] + 20 * std::log10(share) : drive.spl_db[i];
        b.peak_excursion_mm = std::max(b.peak_excursion_mm, drive.excursion_mm[i] * share);
        if (ducted)
            b.peak_port_velocity_m_s =
                std::max(b.peak_port_velocity_m_s, drive.vent_flow_m3_s[i] / area_m2 * share);
        if (radiators)
            b.peak_radiator_excursion_mm =
                std::max(b.peak_radiator_excursion_mm, drive.radiator_mm[i] * share);
    }
    b.upper_spl_db = drive.limited_db[x.upper];
    if (!std::isfinite(b.upper_spl_db)) {
        t.why = misfit::no_output;
        return t;
    }
    b.figure_hz = solver_figure_hz(r.frequencies, drive.limited_db, x.upper, x.reference_db);
    b.figure_hz = refined_figure_hz(r, b, x.reference_db);
    t.merit = b.figure_hz;
    if (!std::isfinite(b.figure_hz)) {
        t.why = misfit::below_reference;
        // The figure as though the floor were where the box is, made worse
        // by how far it falls short.
        double shortfall = x.reference_db - solver_window_db - b.upper_spl_db;
        t.merit = solver_figure_hz(r.frequencies, drive.limited_db, x.upper,
                                   b.upper_spl_db + solver_window_db) *
                  (1 + shortfall_penalty_per_db * shortfall);
    }
    return t;
}

// A point of the search: the logarithms of the box's coordinates, in the
// order volume (all chambers), then the tuning, or for a bandpass box the
// front chamber against the rear one and the tuning; unused ones 0.
using coordinates = std::array<double, 3>;

struct search_space {
    int dims = 1;
    coordinates lo{}, hi{};
    int coarse_points = coarse_points_1d;

    coordinates coarse_step() const {
        coordinates step{};
        for (int d = 0; d < dims; ++d)
            step[d] = (hi[d] - lo[d]) / (coarse_points - 1);
        return step;
    }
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
        s.lo[1] = std::log(fs * lowest_tuning);
        s.hi[1] = std::log(fs * highest_ported_tuning);
        break;
    case circuit_box::bandpass4:
        s.dims = 3;
        s.coarse_points = coarse_points_3d;
        s.lo[1] = -std::log(widest_chamber_ratio);
        s.hi[1] = std::log(widest_chamber_ratio);
        s.lo[2] = std::log(fs * lowest_tuning);
        s.hi[2] = std::log(fs * highest_bandpass_tuning);
        break;
    }
    return s;
}

// The box at a point: never more than the largest volume, its chambers
// together included.
box_shape shape_at(const solver_request& r, const coordinates& x) {
    double largest = r.limits.max_volume_m3;
    double volume = std::min(std::exp(x[0]), largest);
    box_shape shape;
    shape.box_m3 = volume;
    switch (r.circuit.kind) {
    case circuit_box::closed:
    case circuit_box::passive:
        break;
    case circuit_box::ported:
        shape.fb_hz = std::exp(x[1]);
        break;
    case circuit_box::bandpass4: {
        double ratio = std::exp(x[1]);
        shape.front_m3 = volume * ratio / (1 + ratio);
        shape.box_m3 = volume / (1 + ratio);
        while (shape.box_m3 + shape.front_m3 > largest)
            shape.box_m3 = std::nextafter(shape.box_m3, 0.0);
        shape.fb_hz = std::exp(x[2]);
        break;
    }
    }
    return shape;
}

// A point of the search and what it gave. Its merit, by which the search
// moves, is its figure, or for a box short of the window's floor at the
// upper frequency a figure made worse by the shortfall (infinite for other
// boxes left out).
struct box_point {
    coordinates at{};
    misfit why = misfit::none;
    double figure_hz = infinity;
    double volume_m3 = 0;
    double merit = infinity;
};

// The order of the search: the lower merit, then the smaller box.
bool better_merit(const box_point& a, const box_point& b) {
    if (a.merit != b.merit)
        return a.merit < b.merit;
    return a.volume_m3 < b.volume_m3;
}

// The order of the boxes found: the lower figure, then the smaller box; a
// box left out comes after every box kept.
bool better(const box_point& a, const box_point& b) {
    if (a.why != misfit::none)
        return false;
    if (b.why != misfit::none)
        return true;
    if (a.figure_hz != b.figure_hz)
        return a.figure_hz < b.figure_hz;
    return a.volume_m3 < b.volume_m3;
}

box_point evaluate_at(const solve_context& x, const coordinates& at, scratch& drive) {
    trial t = evaluate(x, shape_at(x.request, at), drive);
    return {at, t.why, t.box.figure_hz, t.box.volume_m3, t.merit};
}

// Runs task(i, thread) for every i below `count` on up to `threads` threads,
// this one among them (number 0); each i once. Where fewer threads can be
// started than asked for, those started take every i all the same.
template <typename Task> void run_on_threads(std::size_t count, unsigned threads, Task task) {
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned thread) {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            task(i, thread);
    };
    struct joined {
        std::vector<std::thread> started;
        ~joined() {
            for (std::thread& t : started)
                t.join();
        }
    } helpers;
    unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
    try {
        for (unsigned t = 1; t < wanted; ++t)
            helpers.started.emplace_back(work, t);
    } catch (const std::system_error&) {
    }
    work(0);
}

// A pattern search from `start` over the axes from `first_axis` on: a step
// either way on each axis (kept within the search space), and where none of
// those is better the diagonal steps of two or three axes at once (the best
// boxes may lie along an edge that runs across the axes); the best box
// taken where it is better, every step halved where none is, until the
// steps are finer than finest_step. It stops early at a box whose figure is
// `good_enough` or lower. Every box it computes goes to `trace`.
box_point pattern_search(const solve_context& x, const search_space& space, box_point start,
                         coordinates step, int first_axis, double good_enough, scratch& drive,
                         std::vector<box_point>& trace) {
    int axes = space.dims - first_axis;
    int neighbours = 1; // 3^axes, one of which is the box itself
    for (int d = 0; d < axes; ++d)
        neighbours *= 3;
    box_point here = start;
    int boxes = 0;
    // The best of the neighbours one step away on one axis, or on more.
    auto best_neighbour = [&](bool diagonal) {
        box_point best = here;
        for (int n = 0; n < neighbours; ++n) {
            coordinates at = here.at;
            int moved = 0;
            for (int d = first_axis, code = n; d < space.dims; ++d, code /= 3) {
                int direction = code % 3 - 1;
                if (direction != 0) {
                    ++moved;
                    at[d] = std::clamp(here.at[d] + direction * step[d], space.lo[d], space.hi[d]);
                }
            }
            if (moved == 0 || (moved > 1) != diagonal || at == here.at)
                continue;
            box_point p = evaluate_at(x, at, drive);
            ++boxes;
            trace.push_back(p);
            if (better_merit(p, best))
                best = p;
        }
        return best;
    };
    auto finer_than_finest = [&] {
        for (int d = first_axis; d < space.dims; ++d)
            if (step[d] >= finest_step)
                return false;
        return true;
    };
    while (!finer_than_finest() && boxes < most_boxes_a_search) {
        if (here.why == misfit::none && here.figure_hz <= good_enough)
            return here;
        box_point best = best_neighbour(false);
        if (!better_merit(best, here) && axes > 1)
            best = best_neighbour(true);
        if (better_merit(best, here)) {
            here = best;
        } else {
            for (int d = first_axis; d < space.dims; ++d)
                step[d] /= 2;
        }
    }
    return here;
}

// Everything one solve keeps while it searches.
struct search {
    solve_context context;
    search_space space;
    std::vector<scratch> drives;
    std::vector<box_point> tried;

    search(const solver_request& r, std::size_t upper, double reference_db)
        : context{r, upper, reference_db}, space(space_of(r)),
          drives(std::clamp(r.threads, 1u, most_threads)) {}

    unsigned threads() const { return static_cast<unsigned>(drives.size()); }

    void coarse_grid() {
        std::vector<coordinates> points;
        std::array<int, 3> i{};
        coordinates step = space.coarse_step();
        for (;;) {
            coordinates at{};
            for (int d = 0; d < space.dims; ++d)
                at[d] =
                    i[d] == space.coarse_points - 1 ? space.hi[d] : space.lo[d] + i[d] * step[d];
            points.push_back(at);
            int d = 0;
            while (d < space.dims && ++i[d] == space.coarse_points)
                i[d++] = 0;
            if (d == space.dims)
                break;
        }
        std::size_t first = tried.size();
        tried.resize(first + points.size());
        run_on_threads(points.size(), threads(), [&](std::size_t n, unsigned thread) {
            tried[first + n] = evaluate_at(context, points[n], drives[thread]);
        });
    }

    // The best boxes of the coarse grid more than a coarse step apart from
    // each other on some axis.
    std::vector<box_point> seeds() const {
        std::vector<box_point> ranked = tried;
        std::stable_sort(ranked.begin(), ranked.end(), better_merit);
        coordinates apart = space.coarse_step();
        std::vector<box_point> chosen;
        for (const box_point& p : ranked) {
            if (!std::isfinite(p.merit) ||
                chosen.size() == static_cast<std::size_t>(searched_seeds))
                break;
            bool distinct = std::all_of(chosen.begin(), chosen.end(), [&](const box_point& s) {
                for (int d = 0; d < space.dims; ++d)
                    if (std::abs(p.at[d] - s.at[d]) > apart[d] * (1 + 1e-9))
                        return true;
                return false;
            });
            if (distinct)
                chosen.push_back(p);
        }
        return chosen;
    }

    // The box of the lowest figure found by a pattern search from each seed,
    // the seeds on threads at once, their boxes kept in the seeds' order.
    box_point lowest_figure() {
        std::vector<box_point> starts = seeds();
        std::vector<std::vector<box_point>> traces(starts.size());
        run_on_threads(starts.size(), threads(), [&](std::size_t n, unsigned thread) {
            pattern_search(context, space, starts[n], space.coarse_step(), 0, -infinity,
                           drives[thread], traces[n]);
        });
        for (const std::vector<box_point>& t : traces)
            tried.insert(tried.end(), t.begin(), t.end());
        box_point best;
        for (const box_point& p : tried)
            if (better(p, best))
                best = p;
        return best;
    }

    // The best box found at the volume of `volume` (a logarithm), the other
    // coordinates searched from those of `near` with steps of `width`;
    // it stops at the first box that reaches `target`.
    box_point best_at_volume(double volume, const box_point& near, double width, double target) {
        coordinates at = near.at;
        at[0] = volume;
        box_point start = evaluate_at(context, at, drives[0]);
        tried.push_back(start);
        if (space.dims == 1)
            return start;
        coordinates step{};
        coordinates coarse = space.coarse_step();
        for (int d = 1; d < space.dims; ++d)
            step[d] = std::clamp(width, 16 * finest_step, coarse[d]);
        return pattern_search(context, space, start, step, 1, target, drives[0], tried);
    }

    // The smallest box that reaches `target`: from the smallest found that
    // does, down a coarse step at a time to one that does not, then the
    // volume bisected between the two.
    box_point smallest_reaching(double target) {
        auto reaches = [&](const box_point& p) {
            return p.why == misfit::none && p.figure_hz <= target;
        };
        box_point small;
        bool any = false;
        for (const box_point& p : tried)
            if (reaches(p) && (!any || p.volume_m3 < small.volume_m3 ||
                               (p.volume_m3 == small.volume_m3 && better(p, small)))) {
                small = p;
                any = true;
            }
        double coarse = space.coarse_step()[0];
        double failing = small.at[0];
        while (small.at[0] > space.lo[0]) {
            failing = std::max(small.at[0] - coarse, space.lo[0]);
            box_point p = best_at_volume(failing, small, coarse, target);
            if (!reaches(p))
                break;
            small = p;
        }
        if (reaches(small) && small.at[0] <= space.lo[0])
            return small;
        while (small.at[0] - failing > volume_precision) {
            double middle = (small.at[0] + failing) / 2;
            box_point p = best_at_volume(middle, small, small.at[0] - middle, target);
            if (reaches(p))
                small = p;
            else
                failing = middle;
        }
        return small;
    }
};

no_box_reason reason_for_none(const std::vector<box_point>& tried) {
    int too_long = 0, below_zero = 0, below_reference = 0;
    for (const box_point& p : tried) {
        too_long += p.why == misfit::duct_too_long;
        below_zero += p.why == misfit::duct_below_zero;
        below_reference += p.why == misfit::below_reference;
    }
    if (below_reference > 0)
        return no_box_reason::below_reference;
    if (too_long > 0)
        return no_box_reason::duct_too_long;
    if (below_zero > 0)
        return no_box_reason::duct_below_zero;
    return no_box_reason::no_output;
}

std::vector<box_point> runner_up_points(std::vector<box_point> ranked, const box_point& winner,
                                        int wanted) {
    std::stable_sort(ranked.begin(), ranked.end(), better);
    std::vector<box_point> chosen;
    box_point last = winner;
    for (const box_point& p : ranked) {
        if (static_cast<int>(chosen.size()) >= wanted || p.why != misfit::none)
            break;
        if (p.figure_hz > last.figure_hz && p.volume_m3 * runner_up_shrink <= last.volume_m3) {
            chosen.push_back(p);
            last = p;
        }
    }
    return chosen;
}

} // namespace

std::vector<double> solver_frequencies(double upper_hz, int points_per_octave) {
    std::vector<double> grid = frequency_grid(solver_lowest_hz, upper_hz, points_per_octave);
    if (!grid.empty() && grid.back() != upper_hz)
        grid.push_back(upper_hz);
    return grid;
}

double solver_figure_hz(const std::vector<double>& frequencies,
                        const std::vector<double>& limited_db, std::size_t upper,
                        double reference_spl_db) {
    double floor = reference_spl_db - solver_window_db;
    double top = limited_db[upper];
    if (!(top >= floor) || !std::isfinite(top))
        return infinity;
    double ceiling = std::max(reference_spl_db, top) + solver_window_db;
    for (std::size_t i = upper; i > 0; --i) {
        double inside = limited_db[i], next = limited_db[i - 1];
        if (next >= floor && next <= ceiling)
            continue;
        if (!std::isfinite(next))
            return frequencies[i];
        double edge = next < floor ? floor : ceiling;
        double t = (inside - edge) / (inside - next);
        return std::exp(std::log(frequencies[i]) +
                        t * (std::log(frequencies[i - 1]) - std::log(frequencies[i])));
    }
    return frequencies.front();
}

solver_result solve_box(const solver_request& request) {
    solver_result result;
    result.refusal = refusal_of(request);
    if (result.refusal != solver_refusal::none)
        return result;
    result.reference_spl_db = reference_level_db(request);
    if (std::isnan(request.reference_spl_db))
        result.reference_box_m3 = reference_circuit(request.circuit).box_m3;
    if (!std::isfinite(result.reference_spl_db)) {
        result.no_box = no_box_reason::no_output;
        return result;
    }
    search s(request, upper_index(request), result.reference_spl_db);
    s.coarse_grid();
    box_point lowest = s.lowest_figure();
    if (lowest.why != misfit::none || !std::isfinite(lowest.figure_hz)) {
        result.boxes_tried = static_cast<int>(s.tried.size());
        result.no_box = reason_for_none(s.tried);
        return result;
    }
    box_point winner = s.smallest_reaching(lowest.figure_hz * (1 + solver_equal_figures));
    result.boxes_tried = static_cast<int>(s.tried.size());

    std::vector<box_point> chosen{winner};
    for (const box_point& p : runner_up_points(s.tried, winner, std::max(request.runners_up, 0)))
        chosen.push_back(p);
    std::vector<solved_box> boxes(chosen.size());
    run_on_threads(chosen.size(), s.threads(), [&](std::size_t n, unsigned thread) {
        boxes[n] = evaluate(s.context, shape_at(request, chosen[n].at), s.drives[thread]).box;
    });
    result.winner = boxes.front();
    result.runners_up.assign(boxes.begin() + 1, boxes.end());
    return result;
}

} // namespace tuneloft
