// The solver against what it promises: the level window read from hand-made
// curves, the reference against the textbook closed box, its winner against
// the textbook closed box's -3 dB crossing and against a dense scan of
// volume and tuning evaluated here from the circuit's own pressure, cone
// velocity and port flow, its limits binding, the same result on any number
// of threads, the refusals, and no winner where no box fits.
#include "engine/box_solver.hpp"
#include "engine/design_edits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

using std::numbers::pi;
constexpr double rho = 1.18;                   // the air's density, kg/m^3
constexpr double rho_c2 = rho * 345.0 * 345.0; // the air's stiffness, Pa
constexpr double inch = 0.0254;
constexpr double cubic_foot = 0.028316846592;
constexpr double liter = 0.001;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Two figures the solver calls the same.
constexpr double same = solver_equal_figures;

// A driver of `fs`, `qes`, `qms` and `vas_m3` on a piston of `sd` m^2.
lumped_driver driver_of(double fs, double qes, double qms, double vas_m3, double sd, double re) {
    lumped_driver d;
    double omega = 2 * pi * fs;
    d.re = re;
    d.sd = sd;
    d.cms = vas_m3 / (rho_c2 * sd * sd);
    d.mms = 1 / (omega * omega * d.cms);
    d.rms = omega * d.mms / qms;
    d.bl = std::sqrt(omega * d.mms * re / qes);
    return d;
}

double vas_of(const lumped_driver& d) {
    return d.cms * rho_c2 * d.sd * d.sd;
}

double fs_of(const lumped_driver& d) {
    return 1 / (2 * pi * std::sqrt(d.mms * d.cms));
}

double piston(double diameter_in) {
    return pi / 4 * std::pow(diameter_in * inch, 2);
}

// A 10-inch woofer: fs 28.4 Hz, Qts 0.325, Vas 75 l, Xmax 6.45 mm, 105 W
// into 5.81 ohms, in at most 100 l.
solver_request woofer(circuit_box kind) {
    solver_request r;
    r.circuit.kind = kind;
    r.circuit.driver = driver_of(28.4, 0.35, 4.49, 2.65 * cubic_foot, piston(8.1), 5.81);
    r.circuit.voltage = std::sqrt(105 * 5.81);
    r.circuit.qloss = 7;
    r.limits.max_volume_m3 = 100 * liter;
    r.limits.xmax_mm = 6.45;
    return r;
}

// A 5-inch bookshelf woofer: fs 46.6 Hz, Qts 0.298, Vas 21 l, Xmax
// 7.1 mm, 90 W into 6.48 ohms, in at most 15 l.
solver_request bookshelf(circuit_box kind) {
    solver_request r;
    r.circuit.kind = kind;
    r.circuit.driver = driver_of(46.6, 0.31, 7.8, 0.75 * cubic_foot, piston(5.1), 6.48);
    r.circuit.voltage = std::sqrt(90 * 6.48);
    r.circuit.qloss = 7;
    r.limits.max_volume_m3 = 15 * liter;
    r.limits.xmax_mm = 7.09;
    return r;
}

// The limited levels of a box evaluated independently of the solver, from
// the circuit's pressure, cone velocity and port flow at full voltage: SPL
// at 1 m, peaks as sqrt 2 times the rms values, each frequency's drive
// turned down to keep every limit.
struct evaluation {
    std::vector<double> limited_db;
    double peak_excursion_mm = 0;
    double peak_port_velocity_m_s = 0;
    double peak_radiator_excursion_mm = 0;
};

struct limited_point {
    double db = 0;
    double excursion_mm = 0;
    double port_velocity_m_s = 0;
    double radiator_excursion_mm = 0;
};

limited_point limited_level_of(const box_circuit& c, const solver_request& r, double f) {
    circuit_point p = solve_circuit(c, f);
    double omega = 2 * pi * f;
    double spl = 20 * std::log10(std::abs(p.pressure) / 20e-6) + c.level_offset_db;
    double excursion = std::sqrt(2.0) * 1000 * std::abs(p.cone_velocity) / omega;
    double scale = std::min(1.0, r.limits.xmax_mm / excursion);
    double velocity = 0, radiator = 0;
    if (c.port_area_m2 > 0) {
        velocity = std::sqrt(2.0) * std::abs(p.vent_flow) / c.port_area_m2;
        scale = std::min(scale, r.limits.max_port_velocity_m_s / velocity);
    }
    if (c.kind == circuit_box::passive) {
        radiator = std::sqrt(2.0) * 1000 * std::abs(p.vent_flow) /
                   (c.radiator.count * c.radiator.sd * omega);
        if (c.radiator.xmax_mm > 0)
            scale = std::min(scale, c.radiator.xmax_mm / radiator);
    }
    return {spl + 20 * std::log10(scale), excursion * scale, velocity * scale, radiator * scale};
}

evaluation limited_levels(const box_circuit& c, const solver_request& r) {
    evaluation e;
    for (double f : r.frequencies) {
        limited_point p = limited_level_of(c, r, f);
        e.limited_db.push_back(p.db);
        e.peak_excursion_mm = std::max(e.peak_excursion_mm, p.excursion_mm);
        e.peak_port_velocity_m_s = std::max(e.peak_port_velocity_m_s, p.port_velocity_m_s);
        e.peak_radiator_excursion_mm =
            std::max(e.peak_radiator_excursion_mm, p.radiator_excursion_mm);
    }
    return e;
}

std::size_t upper_of(const solver_request& r) {
    return static_cast<std::size_t>(
        std::find(r.frequencies.begin(), r.frequencies.end(), r.upper_hz) - r.frequencies.begin());
}

// The figure read on the grid, its crossing then found on the circuit by
// bisection between the two grid frequencies around it.
double figure_of(const box_circuit& c, const solver_request& r, double reference_db) {
    std::vector<double> levels = limited_levels(c, r).limited_db;
    double grid_figure = solver_figure_hz(r.frequencies, levels, upper_of(r), reference_db);
    auto above = std::lower_bound(r.frequencies.begin(), r.frequencies.end(), grid_figure);
    if (!std::isfinite(grid_figure) || above == r.frequencies.begin() ||
        above == r.frequencies.end())
        return grid_figure;
    double floor = reference_db - solver_window_db;
    double ceiling = std::max(reference_db, levels[upper_of(r)]) + solver_window_db;
    auto inside = [&](double f) {
        double db = limited_level_of(c, r, f).db;
        return db >= floor && db <= ceiling;
    };
    double high = *above, low = *(above - 1);
    for (int i = 0; i < 60; ++i) {
        double middle = std::sqrt(high * low);
        (inside(middle) ? high : low) = middle;
    }
    return high;
}

// The ported box of `volume_m3` and `fb` with the request's ducts, or
// nothing when their length is outside 0 to the largest. Without a
// diameter, the ducts are found as the solver's rule says: the narrowest
// whose peak air speed stays within the limit wherever the excursion limit
// leaves the drive, no shorter than zero.
bool ported_box(const solver_request& r, double volume_m3, double fb, box_circuit& c) {
    c = r.circuit;
    c.box_m3 = volume_m3;
    c.fb_hz = fb;
    double volume_ft3 = volume_m3 / cubic_foot;
    double area_in2 = 0;
    if (r.duct.diameter_m > 0) {
        area_in2 = pi / 4 * std::pow(r.duct.diameter_m / inch, 2) * r.duct.count;
    } else {
        double needed_m3_s = 0;
        for (double f : r.frequencies) {
            circuit_point p = solve_circuit(c, f);
            double excursion = std::sqrt(2.0) * 1000 * std::abs(p.cone_velocity) / (2 * pi * f);
            needed_m3_s = std::max(needed_m3_s, std::sqrt(2.0) * std::abs(p.vent_flow) *
                                                    std::min(1.0, r.limits.xmax_mm / excursion));
        }
        area_in2 = needed_m3_s / r.limits.max_port_velocity_m_s / (inch * inch);
        // The duct's length is 2691 A / (fb^2 Vb) - 0.88 sqrt(A): zero at
        // sqrt(A) = 0.88 fb^2 Vb / 2691.
        area_in2 = std::max(area_in2, std::pow(0.88 * fb * fb * volume_ft3 / 2691, 2) * 1.000001);
    }
    double length = duct_length_for(area_in2, fb, volume_ft3) * inch;
    c.port_area_m2 = area_in2 * inch * inch;
    return length >= 0 && length <= r.limits.max_duct_length_m;
}

// The winner as the independent evaluation sees it: the same figure, and
// every limit kept.
void expect_winner_keeps_limits(const solver_request& r, const solver_result& result,
                                const solved_box& w) {
    evaluation e = limited_levels(w.circuit, r);
    // The figure is the grid's crossing found again on the circuit itself:
    // within the grid step the grid reads it in, where the exact level meets
    // the window's floor or ceiling.
    double grid_figure =
        solver_figure_hz(r.frequencies, e.limited_db, upper_of(r), result.reference_spl_db);
    if (grid_figure > r.frequencies.front()) {
        EXPECT_NEAR(w.figure_hz, grid_figure, grid_figure * (std::exp2(1.0 / 24) - 1));
        double level = limited_level_of(w.circuit, r, w.figure_hz).db;
        double floor = result.reference_spl_db - solver_window_db;
        double ceiling = std::max(result.reference_spl_db, w.upper_spl_db) + solver_window_db;
        EXPECT_LT(std::min(std::abs(level - floor), std::abs(level - ceiling)), 1e-4);
    } else {
        EXPECT_EQ(w.figure_hz, grid_figure);
    }
    EXPECT_NEAR(e.limited_db[upper_of(r)], w.upper_spl_db, 1e-9);
    EXPECT_GE(w.upper_spl_db, result.reference_spl_db - solver_window_db);
    EXPECT_LE(w.volume_m3, r.limits.max_volume_m3);
    EXPECT_LE(e.peak_excursion_mm, r.limits.xmax_mm * (1 + 1e-9));
    EXPECT_NEAR(e.peak_excursion_mm, w.peak_excursion_mm, 1e-6);
    if (w.circuit.kind == circuit_box::ported || w.circuit.kind == circuit_box::bandpass4) {
        EXPECT_LE(e.peak_port_velocity_m_s, r.limits.max_port_velocity_m_s * (1 + 1e-9));
        EXPECT_NEAR(e.peak_port_velocity_m_s, w.peak_port_velocity_m_s, 1e-6);
        EXPECT_GE(w.duct_length_m, 0);
        EXPECT_LE(w.duct_length_m, r.limits.max_duct_length_m);
        double vented_m3 =
            w.circuit.kind == circuit_box::ported ? w.circuit.box_m3 : w.circuit.front_m3;
        double area_in2 = w.circuit.port_area_m2 / (inch * inch);
        EXPECT_NEAR(w.duct_length_m,
                    duct_length_for(area_in2, w.tuning_hz, vented_m3 / cubic_foot) * inch, 1e-12);
        EXPECT_NEAR(pi / 4 * w.duct_diameter_m * w.duct_diameter_m * w.duct_count,
                    w.circuit.port_area_m2, 1e-12);
    }
    if (w.circuit.kind == circuit_box::passive) {
        EXPECT_NEAR(e.peak_radiator_excursion_mm, w.peak_radiator_excursion_mm, 1e-6);
        if (w.circuit.radiator.xmax_mm > 0) {
            EXPECT_LE(w.peak_radiator_excursion_mm, w.circuit.radiator.xmax_mm * (1 + 1e-9));
        }
    }
}

TEST(BoxSolver, TheGridRunsFrom10HzUpToTheUpperFrequency) {
    for (double upper : {100.0, 80.0, 150.0, 133.3}) {
        std::vector<double> grid = solver_frequencies(upper);
        ASSERT_GT(grid.size(), 2u);
        EXPECT_EQ(grid.front(), 10);
        EXPECT_EQ(grid.back(), upper);
        EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
        EXPECT_EQ(std::adjacent_find(grid.begin(), grid.end()), grid.end());
        // 24 points an octave, the last step at most one of them.
        EXPECT_NEAR(grid[1] / grid[0], std::exp2(1.0 / 24), 1e-12);
        EXPECT_LE(grid.back() / grid[grid.size() - 2], std::exp2(1.0 / 24) * (1 + 1e-12));
    }
}

// The window on hand-made curves on the grid 10, 20, 40, 80, 100 Hz (upper
// at 100 Hz, or at 80 Hz where the last level is above it): where the level
// leaves it between two points, the crossing in dB over log frequency.
TEST(BoxSolver, TheFigureIsWhereTheLevelLeavesTheWindow) {
    const std::vector<double> grid{10, 20, 40, 80, 100};
    struct curve {
        std::string what;
        std::vector<double> levels;
        double reference_db;
        std::size_t upper;
        double figure_hz;
    };
    const double no_level = std::numeric_limits<double>::quiet_NaN();
    const std::vector<curve> cases = {
        {"flat at the reference", {100, 100, 100, 100, 100}, 100, 4, 10},
        {"3 dB below it still counts", {97, 97, 97, 97, 97}, 100, 4, 10},
        // floor 97: from 99 dB at 40 Hz to 95 at 20 Hz, halfway: sqrt(40 x 20)
        {"falling through the floor", {90, 95, 99, 100, 100}, 100, 4, std::sqrt(800.0)},
        // ceiling 103: from 100 at 80 Hz to 104 at 40 Hz, three quarters of the way
        {"a hump above the ceiling", {100, 100, 104, 100, 100}, 100, 4, 80 * std::pow(0.5, 0.75)},
        {"louder than the reference: held to the floor", {110, 110, 110, 110, 110}, 90, 4, 10},
        // ceiling 3 dB above the box's own 110 dB: from 110 at 40 Hz to 114 at 20 Hz
        {"louder, with a hump above its own level",
         {110, 114, 110, 110, 110},
         90,
         4,
         40 * std::pow(0.5, 0.75)},
        {"below the floor at the upper frequency", {100, 100, 100, 100, 96.9}, 100, 4, infinity},
        {"what lies above the upper frequency counts for nothing",
         {100, 100, 100, 100, 60},
         100,
         3,
         10},
        {"a level that is not a number ends the range", {100, no_level, 100, 100, 100}, 100, 4, 40},
        {"no level at the upper frequency", {100, 100, 100, 100, no_level}, 100, 4, infinity},
    };
    for (const curve& c : cases) {
        double figure = solver_figure_hz(grid, c.levels, c.upper, c.reference_db);
        if (std::isinf(c.figure_hz))
            EXPECT_EQ(figure, c.figure_hz) << c.what;
        else
            EXPECT_NEAR(figure, c.figure_hz, 1e-9) << c.what;
    }
}

// The closed box's response at f: the second-order high-pass of corner fc
// and Q, over the driver's passband pressure on an infinite baffle
// (rho Bl Sd V / (2 pi r Re Mms) at 1 m).
double closed_box_spl_db(const lumped_driver& d, double voltage, double box_m3, double f) {
    double alpha = vas_of(d) / box_m3;
    double fc = fs_of(d) * std::sqrt(1 + alpha);
    double qes = 2 * pi * fs_of(d) * d.mms * d.re / (d.bl * d.bl);
    double qms = 2 * pi * fs_of(d) * d.mms / d.rms;
    double q = qes * qms / (qes + qms) * std::sqrt(1 + alpha);
    std::complex<double> s(0, f / fc);
    double h = std::abs(s * s / (s * s + s / q + 1.0));
    double passband = rho * d.bl * d.sd * voltage / (2 * pi * d.re * d.mms);
    return 20 * std::log10(passband * h / 20e-6);
}

// The driver's passband level on an infinite baffle, which the closed box
// reaches far above its resonance.
double passband_spl_db(const lumped_driver& d, double voltage) {
    return closed_box_spl_db(d, voltage, 10 * vas_of(d), 1e7);
}

// The level held: the driver's passband level, where the cone is far within
// Xmax in a closed box of ten times Vas at the upper frequency (not that
// box's own level there, which for this woofer's Qts of 0.33 lies 1.4 dB
// below it); or the level asked for.
TEST(BoxSolver, TheReferenceIsTheDriversPassbandLevelWithinXmax) {
    solver_request r = woofer(circuit_box::ported);
    r.circuit.voltage = 2.83;
    solver_result result = solve_box(r);
    ASSERT_TRUE(result.winner);
    double box = 10 * vas_of(r.circuit.driver);
    EXPECT_NEAR(result.reference_box_m3, box, box * 1e-12);
    EXPECT_NEAR(result.reference_spl_db, passband_spl_db(r.circuit.driver, 2.83), 1e-6);
    EXPECT_GT(result.reference_spl_db - closed_box_spl_db(r.circuit.driver, 2.83, box, 100), 1);

    // At 460 W through a 2 mm Xmax the reference box is itself limited at
    // 100 Hz: its peak excursion there is the limit.
    solver_request loud = r;
    loud.circuit.voltage = std::sqrt(460 * 5.81);
    loud.limits.xmax_mm = 2;
    solver_result limited = solve_box(loud);
    box_circuit closed = loud.circuit;
    closed.kind = circuit_box::closed;
    closed.box_m3 = box;
    circuit_point p = solve_circuit(closed, 100);
    double excursion = std::sqrt(2.0) * 1000 * std::abs(p.cone_velocity) / (2 * pi * 100);
    ASSERT_GT(excursion, 2);
    EXPECT_NEAR(limited.reference_spl_db,
                passband_spl_db(loud.circuit.driver, loud.circuit.voltage) +
                    20 * std::log10(2 / excursion),
                1e-6);

    solver_request asked = r;
    asked.reference_spl_db = 80;
    solver_result at_80 = solve_box(asked);
    EXPECT_EQ(at_80.reference_spl_db, 80);
    EXPECT_EQ(at_80.reference_box_m3, 0);
    // Held to less, the box reaches lower.
    ASSERT_TRUE(at_80.winner);
    EXPECT_LT(at_80.winner->figure_hz, result.winner->figure_hz);
    expect_winner_keeps_limits(asked, at_80, *at_80.winner);
}

// Without an excursion limit a closed box is the textbook second-order
// high-pass. The winner's figure is where the lowest of those curves, over
// every volume, crosses 3 dB under the reference (found here by bisection on
// the curves themselves, not on a grid), within what the grid's
// interpolation gives away.
TEST(BoxSolver, AClosedBoxWithoutLimitsReachesTheTextbookCrossing) {
    solver_request r;
    r.circuit.kind = circuit_box::closed;
    double vas = 50 * liter;
    r.circuit.driver = driver_of(25, 0.625, 2.5, vas, 0.03, 6); // Qts 0.5
    r.circuit.voltage = 2.83;
    r.limits.max_volume_m3 = vas;
    r.limits.xmax_mm = 1000;
    solver_result result = solve_box(r);
    ASSERT_TRUE(result.winner);
    const solved_box& w = *result.winner;
    expect_winner_keeps_limits(r, result, w);

    double floor = passband_spl_db(r.circuit.driver, 2.83) - solver_window_db;
    auto crossing = [&](double box_m3) {
        double lo = 10, hi = 100;
        for (int i = 0; i < 60; ++i) {
            double mid = std::sqrt(lo * hi);
            (closed_box_spl_db(r.circuit.driver, 2.83, box_m3, mid) < floor ? lo : hi) = mid;
        }
        return hi;
    };
    double lowest = infinity;
    for (int i = 0; i <= 2000; ++i)
        lowest = std::min(lowest, crossing(vas * std::pow(0.05, i / 2000.0)));
    EXPECT_NEAR(w.figure_hz, lowest, lowest * 3e-3);
    EXPECT_NEAR(w.figure_hz, crossing(w.volume_m3), w.figure_hz * 3e-3);
    // The smallest of the boxes as low: 2% less is higher.
    box_circuit smaller = w.circuit;
    smaller.box_m3 *= 0.98;
    EXPECT_GT(figure_of(smaller, r, result.reference_spl_db), w.figure_hz);
}

// The solver's winner against every box of a dense scan over the same
// volumes and tunings (and, around each volume's best tuning, two finer
// scans, so that a narrow band of tunings is not stepped over): none that
// fits reaches lower than the winner (by more than solver_equal_figures),
// and none 2% smaller or more reaches as low.
TEST(BoxSolver, NoBoxOfADenseScanBeatsTheWinnerOrIsSmallerAndAsLow) {
    struct scanned {
        std::string what;
        solver_request request;
    };
    std::vector<scanned> cases;
    cases.push_back({"closed woofer", woofer(circuit_box::closed)});
    // Closed, the bookshelf woofer's 15 l are more than 3 dB below its
    // passband at 100 Hz: held up to 200 Hz.
    cases.push_back({"closed bookshelf up to 200 Hz", bookshelf(circuit_box::closed)});
    cases.back().request.upper_hz = 200;
    cases.back().request.frequencies = solver_frequencies(200);
    cases.push_back({"ported woofer, ducts found", woofer(circuit_box::ported)});
    cases.push_back({"ported bookshelf, ducts found", bookshelf(circuit_box::ported)});
    cases.push_back({"ported woofer, 75 mm ducts up to 30 cm", woofer(circuit_box::ported)});
    cases.back().request.duct.diameter_m = 0.075;
    cases.back().request.limits.max_duct_length_m = 0.3;
    for (const scanned& c : cases) {
        const solver_request& r = c.request;
        solver_result result = solve_box(r);
        ASSERT_TRUE(result.winner) << c.what;
        const solved_box& w = *result.winner;
        expect_winner_keeps_limits(r, result, w);

        const lumped_driver& d = r.circuit.driver;
        double smallest = std::min(vas_of(d) / 20, r.limits.max_volume_m3 / 4);
        bool ported = r.circuit.kind == circuit_box::ported;
        const int volumes = ported ? 60 : 400;
        const int tunings = 100;
        auto figure_at = [&](double volume, double fb) {
            box_circuit box = r.circuit;
            box.box_m3 = volume;
            if (ported && !ported_box(r, volume, fb, box))
                return infinity;
            return figure_of(box, r, result.reference_spl_db);
        };
        double best = infinity;
        std::vector<double> best_at(volumes, infinity);
        for (int i = 0; i < volumes; ++i) {
            double volume =
                smallest * std::pow(r.limits.max_volume_m3 / smallest, i / (volumes - 1.0));
            if (!ported) {
                best_at[i] = figure_at(volume, 0);
            } else {
                double lo = std::log(fs_of(d) / 2), hi = std::log(fs_of(d) * 2);
                double step = (hi - lo) / (tunings - 1), at = lo;
                for (int zoom = 0; zoom < 3; ++zoom) {
                    double from = zoom == 0 ? lo : std::max(lo, at - step);
                    double to = zoom == 0 ? hi : std::min(hi, at + step);
                    int points = zoom == 0 ? tunings : 25;
                    double finer = (to - from) / (points - 1);
                    for (int k = 0; k < points; ++k) {
                        double f = figure_at(volume, std::exp(from + k * finer));
                        if (f < best_at[i]) {
                            best_at[i] = f;
                            at = from + k * finer;
                        }
                    }
                    step = finer;
                }
            }
            best = std::min(best, best_at[i]);
        }
        EXPECT_LE(w.figure_hz, best * (1 + same)) << c.what;
        for (int i = 0; i < volumes; ++i) {
            double volume =
                smallest * std::pow(r.limits.max_volume_m3 / smallest, i / (volumes - 1.0));
            if (volume < w.volume_m3 * 0.98) {
                EXPECT_GT(best_at[i], best * (1 + same))
                    << c.what << ", " << volume / liter << " l";
            }
        }

        // Runners-up give up bass for a smaller box, each against the one before.
        double figure = w.figure_hz, volume = w.volume_m3;
        for (const solved_box& b : result.runners_up) {
            EXPECT_GT(b.figure_hz, figure) << c.what;
            EXPECT_LE(b.volume_m3 * 1.1, volume) << c.what;
            figure = b.figure_hz;
            volume = b.volume_m3;
            expect_winner_keeps_limits(r, result, b);
        }
    }
}

// The same request on one thread and on several gives the same boxes, to
// the last bit, and the same count of boxes tried.
TEST(BoxSolver, TheResultDoesNotDependOnTheNumberOfThreads) {
    for (circuit_box kind : {circuit_box::ported, circuit_box::bandpass4}) {
        solver_request r = woofer(kind);
        r.limits.max_duct_length_m = 0.5;
        solver_result one = solve_box(r);
        ASSERT_TRUE(one.winner);
        for (unsigned threads : {2u, 5u, 16u}) {
            r.threads = threads;
            solver_result many = solve_box(r);
            ASSERT_TRUE(many.winner) << threads;
            EXPECT_EQ(many.boxes_tried, one.boxes_tried) << threads;
            ASSERT_EQ(many.runners_up.size(), one.runners_up.size()) << threads;
            std::vector<const solved_box*> a{&*one.winner}, b{&*many.winner};
            for (std::size_t i = 0; i < one.runners_up.size(); ++i) {
                a.push_back(&one.runners_up[i]);
                b.push_back(&many.runners_up[i]);
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i]->figure_hz, b[i]->figure_hz) << threads << " " << i;
                EXPECT_EQ(a[i]->circuit.box_m3, b[i]->circuit.box_m3) << threads << " " << i;
                EXPECT_EQ(a[i]->circuit.front_m3, b[i]->circuit.front_m3) << threads << " " << i;
                EXPECT_EQ(a[i]->tuning_hz, b[i]->tuning_hz) << threads << " " << i;
                EXPECT_EQ(a[i]->duct_diameter_m, b[i]->duct_diameter_m) << threads << " " << i;
                EXPECT_EQ(a[i]->peak_excursion_mm, b[i]->peak_excursion_mm) << threads << " " << i;
            }
        }
    }
}

// A Qtc of 2 (Qts 0.8, Vas / Vb = 5.25, fc 40 Hz) peaks 5 dB above its
// passband: the hump ends the range as a dip would, so the figure lies above
// the hump although the response below it is loud enough.
TEST(BoxSolver, AHumpMoreThan3dBAboveTheBoxsOwnLevelEndsTheRange) {
    solver_request r;
    r.circuit.kind = circuit_box::closed;
    double vas = 105 * liter;
    r.circuit.driver = driver_of(16, 1, 4, vas, 0.03, 6); // Qts 0.8
    r.circuit.voltage = 2.83;
    r.limits.max_volume_m3 = vas / 5.25;
    r.limits.xmax_mm = 1000;
    solver_result result = solve_box(r);
    ASSERT_TRUE(result.winner);
    const solved_box& w = *result.winner;
    EXPECT_GT(w.figure_hz, 46);
    expect_winner_keeps_limits(r, result, w);
    circuit_point at_30 = solve_circuit(w.circuit, 30);
    EXPECT_GT(20 * std::log10(std::abs(at_30.pressure) / 20e-6),
              result.reference_spl_db - solver_window_db);
}

// Each limit, tightened, moves the winner and the winner keeps it.
TEST(BoxSolver, TighterLimitsGiveLessBassAndAreKept) {
    solver_request ported = woofer(circuit_box::ported);
    solver_result free_result = solve_box(ported);
    solved_box free = *free_result.winner;
    // Excursion, not room, limits it: well below the largest volume.
    EXPECT_LT(free.volume_m3, ported.limits.max_volume_m3);

    struct tightened {
        std::string what;
        solver_request request;
    };
    std::vector<tightened> cases;
    cases.push_back({"max volume", ported});
    cases.back().request.limits.max_volume_m3 = 40 * liter;
    cases.push_back({"max duct length", ported});
    cases.back().request.limits.max_duct_length_m = 0.15;
    cases.push_back({"port velocity through a fixed duct", ported});
    cases.back().request.duct.diameter_m = 0.075;
    cases.back().request.limits.max_port_velocity_m_s = 5;
    cases.push_back({"high-pass", ported});
    cases.back().request.circuit.highpass = {4, 40, 0};
    for (const tightened& c : cases) {
        solver_result result = solve_box(c.request);
        ASSERT_TRUE(result.winner) << c.what;
        EXPECT_GT(result.winner->figure_hz, free.figure_hz * (1 + same)) << c.what;
        expect_winner_keeps_limits(c.request, result, *result.winner);
    }

    // Found ducts widen for a lower port velocity and keep the figure.
    solver_request slow = ported;
    slow.limits.max_port_velocity_m_s = 8;
    solver_result slow_result = solve_box(slow);
    solved_box w = *slow_result.winner;
    EXPECT_GT(w.duct_diameter_m, free.duct_diameter_m * 1.3);
    EXPECT_NEAR(w.peak_port_velocity_m_s, 8, 1e-6);
    EXPECT_LE(w.figure_hz, free.figure_hz * 1.01);
    expect_winner_keeps_limits(slow, slow_result, w);

    // A high-pass far below the box's own corner costs next to nothing.
    solver_request low_highpass = ported;
    low_highpass.circuit.highpass = {2, 5, 0};
    EXPECT_LE(solve_box(low_highpass).winner->figure_hz, free.figure_hz * 1.01);

    // A closed box is limited by excursion long before its largest volume.
    solver_request closed = woofer(circuit_box::closed);
    solver_result c = solve_box(closed);
    ASSERT_TRUE(c.winner);
    EXPECT_NEAR(c.winner->peak_excursion_mm, closed.limits.xmax_mm, 1e-9);
    expect_winner_keeps_limits(closed, c, *c.winner);
}

// A bandpass box is held to the closed box's level too: its winner plays
// within 3 dB of it at the upper frequency, so it can no longer be a quiet
// box that is flat down to the grid's end.
TEST(BoxSolver, BandpassAndPassiveRadiatorBoxesAreSolved) {
    solver_request bandpass = woofer(circuit_box::bandpass4);
    bandpass.limits.max_duct_length_m = 0.5;
    solver_result b = solve_box(bandpass);
    ASSERT_TRUE(b.winner);
    EXPECT_NEAR(b.winner->volume_m3, b.winner->circuit.box_m3 + b.winner->circuit.front_m3, 1e-15);
    EXPECT_GT(b.winner->circuit.front_m3, 0);
    EXPECT_GT(b.winner->figure_hz, bandpass.frequencies.front());
    expect_winner_keeps_limits(bandpass, b, *b.winner);

    solver_request passive = woofer(circuit_box::passive);
    passive.circuit.radiator = {1, 0.05, 0.2, 2e-4, 2, 10};
    solver_result p = solve_box(passive);
    ASSERT_TRUE(p.winner);
    EXPECT_NEAR(p.winner->tuning_hz, radiator_tuning_hz(p.winner->circuit), 1e-12);
    expect_winner_keeps_limits(passive, p, *p.winner);
}

TEST(BoxSolver, NoWinnerWhereNoBoxFits) {
    solver_request r = woofer(circuit_box::ported);
    r.duct = {2, 0.15};
    r.limits.max_duct_length_m = 0.02;
    solver_result result = solve_box(r);
    EXPECT_EQ(result.refusal, solver_refusal::none);
    EXPECT_FALSE(result.winner);
    EXPECT_TRUE(result.runners_up.empty());
    EXPECT_EQ(result.no_box, no_box_reason::duct_too_long);
    EXPECT_GT(result.boxes_tried, 0);

    // No box of a 105 W woofer plays 150 dB.
    solver_request loud = woofer(circuit_box::closed);
    loud.reference_spl_db = 150;
    solver_result none = solve_box(loud);
    EXPECT_FALSE(none.winner);
    EXPECT_EQ(none.no_box, no_box_reason::below_reference);
}

TEST(BoxSolver, ImpossibleRequestsAreRefused) {
    struct refused {
        std::string what;
        solver_request request;
        solver_refusal refusal;
    };
    std::vector<refused> cases;
    auto add = [&](std::string what, circuit_box kind, solver_refusal refusal) -> solver_request& {
        cases.push_back({std::move(what), woofer(kind), refusal});
        return cases.back().request;
    };
    add("zero volume", circuit_box::closed, solver_refusal::max_volume_not_positive)
        .limits.max_volume_m3 = 0;
    add("negative volume", circuit_box::ported, solver_refusal::max_volume_not_positive)
        .limits.max_volume_m3 = -1;
    add("infinite volume", circuit_box::ported, solver_refusal::max_volume_not_positive)
        .limits.max_volume_m3 = infinity;
    add("zero power", circuit_box::closed, solver_refusal::power_not_positive).circuit.voltage = 0;
    add("no xmax", circuit_box::closed, solver_refusal::xmax_not_positive).limits.xmax_mm = 0;
    add("no moving mass", circuit_box::closed, solver_refusal::driver_incomplete)
        .circuit.driver.mms = 0;
    add("no radiators", circuit_box::passive, solver_refusal::radiator_incomplete);
    add("zero port velocity", circuit_box::ported, solver_refusal::max_port_velocity_not_positive)
        .limits.max_port_velocity_m_s = 0;
    add("zero duct length", circuit_box::bandpass4, solver_refusal::max_duct_length_not_positive)
        .limits.max_duct_length_m = 0;
    add("no ducts", circuit_box::ported, solver_refusal::duct_count_below_one).duct.count = 0;
    add("negative diameter", circuit_box::ported, solver_refusal::duct_diameter_negative)
        .duct.diameter_m = -0.05;
    add("fifth-order high-pass", circuit_box::closed, solver_refusal::highpass_invalid)
        .circuit.highpass = {5, 30, 0};
    add("high-pass without corner", circuit_box::closed, solver_refusal::highpass_invalid)
        .circuit.highpass = {2, 0, 0};
    add("infinite level", circuit_box::closed, solver_refusal::reference_level_invalid)
        .reference_spl_db = infinity;
    add("grid without the upper frequency", circuit_box::closed,
        solver_refusal::frequencies_invalid)
        .frequencies = {20, 50, 99, 101};
    add("upper frequency first", circuit_box::closed, solver_refusal::frequencies_invalid)
        .frequencies = {100, 120, 150};
    add("falling grid", circuit_box::closed, solver_refusal::frequencies_invalid).frequencies = {
        100, 50, 20};
    for (const refused& c : cases) {
        solver_result result = solve_box(c.request);
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        EXPECT_FALSE(result.winner) << c.what;
        EXPECT_EQ(result.boxes_tried, 0) << c.what;
    }
    // A closed box needs no duct: its limits are not looked at.
    solver_request closed = woofer(circuit_box::closed);
    closed.duct.count = 0;
    closed.limits.max_port_velocity_m_s = 0;
    EXPECT_EQ(solve_box(closed).refusal, solver_refusal::none);
}

} // namespace
} // namespace tuneloft
