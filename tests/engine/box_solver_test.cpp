// The solver against what it promises: its figure checked by an evaluation
// of the limited response written out here from the circuit's own quantities,
// its winner against a brute-force grid, its limits binding, the refusals,
// and no winner where no box fits.
#include "engine/box_solver.hpp"
#include "engine/design_edits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

using std::numbers::pi;
constexpr double rho_c2 = 1.18 * 345.0 * 345.0; // the air's stiffness, Pa
constexpr double inch = 0.0254;
constexpr double cubic_foot = 0.028316846592;
constexpr double liter = 0.001;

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

// A 10-inch woofer: fs 28.4 Hz, Qts 0.325, Vas 75 l, Xmax 6.45 mm, 105 W
// into 5.81 ohms, in at most 100 l.
solver_request woofer(circuit_box kind) {
    solver_request r;
    r.circuit.kind = kind;
    r.circuit.driver =
        driver_of(28.4, 0.35, 4.49, 2.65 * cubic_foot, pi / 4 * std::pow(8.1 * inch, 2), 5.81);
    r.circuit.voltage = std::sqrt(105 * 5.81);
    r.circuit.qloss = 7;
    r.limits.max_volume_m3 = 100 * liter;
    r.limits.xmax_mm = 6.45;
    return r;
}

// A box's limited response evaluated independently of the solver: the
// circuit's quantities at full voltage, each frequency's drive turned down
// to keep every limit, then the figure as the solver defines it.
struct evaluation {
    double figure_hz = 0;
    double reference_spl_db = 0;
    double peak_excursion_mm = 0;
    double peak_port_velocity_m_s = 0;
    double peak_radiator_excursion_mm = 0;
};

evaluation evaluate(const box_circuit& c, const solver_request& r) {
    std::vector<double> limited;
    evaluation e;
    for (double f : r.frequencies) {
        circuit_quantities q = circuit_quantities_at(c, f);
        double scale = std::min(1.0, r.limits.xmax_mm / q.point.excursion_mm);
        double velocity = q.point.port_velocity_m_s;
        if (!std::isnan(velocity))
            scale = std::min(scale, r.limits.max_port_velocity_m_s / velocity);
        if (c.kind == circuit_box::passive && c.radiator.xmax_mm > 0)
            scale = std::min(scale, c.radiator.xmax_mm / q.radiator_excursion_mm);
        limited.push_back(q.point.spl_db + 20 * std::log10(scale));
        e.peak_excursion_mm = std::max(e.peak_excursion_mm, q.point.excursion_mm * scale);
        if (!std::isnan(velocity))
            e.peak_port_velocity_m_s = std::max(e.peak_port_velocity_m_s, velocity * scale);
        if (c.kind == circuit_box::passive)
            e.peak_radiator_excursion_mm =
                std::max(e.peak_radiator_excursion_mm, q.radiator_excursion_mm * scale);
    }
    auto at = std::find(r.frequencies.begin(), r.frequencies.end(), 100.0);
    std::size_t reference = static_cast<std::size_t>(at - r.frequencies.begin());
    e.reference_spl_db = limited[reference];
    std::size_t i = reference;
    while (i > 0 && std::abs(limited[i - 1] - limited[reference]) <= 3)
        --i;
    e.figure_hz = r.frequencies[i];
    return e;
}

// The ported box of `volume_m3` and `fb` with the request's ducts of fixed
// diameter, or nothing when their length is outside 0 to the largest.
bool fixed_ducts_fit(const solver_request& r, double volume_m3, double fb, box_circuit& c) {
    double diameter_in = r.duct.diameter_m / inch;
    double area_in2 = pi / 4 * diameter_in * diameter_in * r.duct.count;
    double length = duct_length_for(area_in2, fb, volume_m3 / cubic_foot) * inch;
    if (!(length >= 0 && length <= r.limits.max_duct_length_m))
        return false;
    c = r.circuit;
    c.box_m3 = volume_m3;
    c.fb_hz = fb;
    c.port_area_m2 = area_in2 * inch * inch;
    return true;
}

double one_step(const solver_request& r) {
    return r.frequencies[1] / r.frequencies[0];
}

// The winner as the independent evaluation sees it: the same figure, and
// every limit kept.
void expect_winner_keeps_limits(const solver_request& r, const solved_box& w) {
    evaluation e = evaluate(w.circuit, r);
    EXPECT_EQ(e.figure_hz, w.figure_hz);
    EXPECT_NEAR(e.reference_spl_db, w.reference_spl_db, 1e-9);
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
}

TEST(BoxSolver, TheGridRunsFrom10To200HzAndHolds100HzExactly) {
    std::vector<double> grid = solver_frequencies();
    ASSERT_FALSE(grid.empty());
    EXPECT_EQ(grid.front(), 10);
    EXPECT_LE(grid.back(), 200);
    EXPECT_GT(grid.back(), 200 / std::exp2(1.0 / 24));
    EXPECT_EQ(std::count(grid.begin(), grid.end(), 100.0), 1);
    EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end()));
    EXPECT_EQ(std::adjacent_find(grid.begin(), grid.end()), grid.end());
}

// Without an excursion limit a closed box of Vb = Vas and Qts 0.5 is the
// second-order Butterworth high-pass at fs sqrt(2): its figure is the first
// grid frequency at which |H|^2 = x^4 / (1 + x^4) is within 3 dB of its
// value at 100 Hz, and the winner is the smallest box with that figure.
TEST(BoxSolver, AClosedBoxWithoutLimitsIsItsButterworthCorner) {
    solver_request r;
    r.circuit.kind = circuit_box::closed;
    double vas = 50 * liter;
    r.circuit.driver = driver_of(25, 0.625, 2.5, vas, 0.03, 6); // Qts 0.5
    r.circuit.voltage = 2.83;
    r.limits.max_volume_m3 = vas;
    r.limits.xmax_mm = 1000;

    double fc = 25 * std::sqrt(2.0);
    auto level_db = [&](double f) { return 10 * std::log10(1 / (1 + std::pow(fc / f, 4))); };
    double expected = 0;
    for (double f : r.frequencies)
        if (expected == 0 && level_db(f) >= level_db(100) - 3)
            expected = f;

    solver_result result = solve_box(r);
    ASSERT_TRUE(result.winner);
    const solved_box& w = *result.winner;
    EXPECT_EQ(w.figure_hz, expected);
    expect_winner_keeps_limits(r, w);
    box_circuit smaller = w.circuit;
    smaller.box_m3 *= 0.98;
    EXPECT_GT(evaluate(smaller, r).figure_hz, w.figure_hz);
}

// The solver's winner against every box of a fine grid over the same
// volumes and tunings: none that fits has a lower figure, and the solver's
// is within a grid step of the grid's best.
TEST(BoxSolver, NoBoxOfAFineGridBeatsTheWinner) {
    for (circuit_box kind : {circuit_box::closed, circuit_box::ported}) {
        solver_request r = woofer(kind);
        r.frequencies = solver_frequencies(10, 200, 12);
        r.duct.diameter_m = 0.075;
        r.limits.max_duct_length_m = 0.3;
        const lumped_driver& d = r.circuit.driver;
        double fs = 1 / (2 * pi * std::sqrt(d.mms * d.cms));
        double vas = d.cms * rho_c2 * d.sd * d.sd;
        double smallest = std::min(vas / 20, r.limits.max_volume_m3 / 4);

        solver_result result = solve_box(r);
        ASSERT_TRUE(result.winner) << static_cast<int>(kind);
        const solved_box& w = *result.winner;
        expect_winner_keeps_limits(r, w);

        const int volumes = 120;
        const int tunings = kind == circuit_box::ported ? 120 : 1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < volumes; ++i) {
            double volume =
                smallest * std::pow(r.limits.max_volume_m3 / smallest, i / (volumes - 1.0));
            for (int k = 0; k < tunings; ++k) {
                box_circuit c = r.circuit;
                c.box_m3 = volume;
                if (kind == circuit_box::ported &&
                    !fixed_ducts_fit(r, volume, fs / 2 * std::pow(4.0, k / (tunings - 1.0)), c))
                    continue;
                best = std::min(best, evaluate(c, r).figure_hz);
            }
        }
        EXPECT_LE(w.figure_hz, best) << static_cast<int>(kind);
        EXPECT_GE(w.figure_hz * one_step(r) * 1.0001, best) << static_cast<int>(kind);

        // Runners-up give up bass for a smaller box, each against the one before.
        double figure = w.figure_hz, volume = w.volume_m3;
        for (const solved_box& b : result.runners_up) {
            EXPECT_GT(b.figure_hz, figure);
            EXPECT_LE(b.volume_m3 * 1.1, volume);
            figure = b.figure_hz;
            volume = b.volume_m3;
            expect_winner_keeps_limits(r, b);
        }
        EXPECT_FALSE(result.runners_up.empty());
    }
}

// A Qtc of 2 (Qts 0.8, Vas / Vb = 5.25, fc 40 Hz) peaks 5 dB above its
// level at 100 Hz: the hump ends the range as a dip would, so the figure
// lies above the hump although the response below it is loud enough.
TEST(BoxSolver, AHumpMoreThan3dBAboveThe100HzLevelEndsTheRange) {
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
    expect_winner_keeps_limits(r, w);
    circuit_quantities at_30 = circuit_quantities_at(w.circuit, 30);
    EXPECT_GT(at_30.point.spl_db, w.reference_spl_db - 3);
}

// Each limit, tightened, moves the winner and the winner keeps it.
TEST(BoxSolver, TighterLimitsGiveLessBassAndAreKept) {
    solver_request ported = woofer(circuit_box::ported);
    solved_box free = *solve_box(ported).winner;
    // The peak excursion limits it below the largest volume, though not far.
    EXPECT_GT(free.volume_m3, 0.75 * ported.limits.max_volume_m3);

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
        EXPECT_GT(result.winner->figure_hz, free.figure_hz) << c.what;
        expect_winner_keeps_limits(c.request, *result.winner);
    }

    // Found ducts widen for a lower port velocity and keep the figure.
    solver_request slow = ported;
    slow.limits.max_port_velocity_m_s = 8;
    solved_box w = *solve_box(slow).winner;
    EXPECT_GT(w.duct_diameter_m, free.duct_diameter_m * 1.3);
    EXPECT_NEAR(w.peak_port_velocity_m_s, 8, 1e-6);
    EXPECT_LE(w.figure_hz, free.figure_hz * one_step(ported));
    expect_winner_keeps_limits(slow, w);

    // A high-pass far below the box's own corner costs nothing.
    solver_request low_highpass = ported;
    low_highpass.circuit.highpass = {2, 5, 0};
    EXPECT_LE(solve_box(low_highpass).winner->figure_hz, free.figure_hz * one_step(ported));

    // A closed box is limited by excursion long before its largest volume.
    solver_request closed = woofer(circuit_box::closed);
    solver_result c = solve_box(closed);
    ASSERT_TRUE(c.winner);
    EXPECT_NEAR(c.winner->peak_excursion_mm, closed.limits.xmax_mm, 1e-9);
    expect_winner_keeps_limits(closed, *c.winner);
}

TEST(BoxSolver, BandpassAndPassiveRadiatorBoxesAreSolved) {
    solver_request bandpass = woofer(circuit_box::bandpass4);
    bandpass.limits.max_duct_length_m = 0.5;
    solver_result b = solve_box(bandpass);
    ASSERT_TRUE(b.winner);
    EXPECT_NEAR(b.winner->volume_m3, b.winner->circuit.box_m3 + b.winner->circuit.front_m3, 1e-15);
    EXPECT_GT(b.winner->circuit.front_m3, 0);
    expect_winner_keeps_limits(bandpass, *b.winner);

    solver_request passive = woofer(circuit_box::passive);
    passive.circuit.radiator = {1, 0.05, 0.2, 2e-4, 2, 10};
    solver_result p = solve_box(passive);
    ASSERT_TRUE(p.winner);
    EXPECT_NEAR(p.winner->tuning_hz, radiator_tuning_hz(p.winner->circuit), 1e-12);
    EXPECT_LE(p.winner->peak_radiator_excursion_mm, 10 * (1 + 1e-9));
    expect_winner_keeps_limits(passive, *p.winner);
    evaluation e = evaluate(p.winner->circuit, passive);
    EXPECT_NEAR(e.peak_radiator_excursion_mm, p.winner->peak_radiator_excursion_mm, 1e-6);
}

TEST(BoxSolver, NoWinnerWhereNoDuctFits) {
    solver_request r = woofer(circuit_box::ported);
    r.duct = {2, 0.15};
    r.limits.max_duct_length_m = 0.02;
    solver_result result = solve_box(r);
    EXPECT_EQ(result.refusal, solver_refusal::none);
    EXPECT_FALSE(result.winner);
    EXPECT_TRUE(result.runners_up.empty());
    EXPECT_EQ(result.no_box, no_box_reason::duct_too_long);
    EXPECT_GT(result.boxes_tried, 0);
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
        .limits.max_volume_m3 = std::numeric_limits<double>::infinity();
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
    add("grid without 100 Hz", circuit_box::closed, solver_refusal::frequencies_invalid)
        .frequencies = {20, 50, 99, 101};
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
