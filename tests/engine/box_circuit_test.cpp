// The one circuit behind every box, checked against what stands outside it:
// the extended quantities of closed and ported designs; a bandpass box and a
// passive-radiator box worked out here from their textbook circuits (the
// impedance analogy: forces and pressures in series, velocities and flows
// through them); the high-pass filter against the Butterworth magnitudes and
// phases; and odd inputs.
#include "engine/alignments.hpp"
#include "engine/box_circuit.hpp"
#include "engine/design_edits.hpp"
#include "engine/response.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tuneloft {
namespace {

using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr complex j{0, 1};

// Air and units of the references, written out here rather than taken from
// the engine.
constexpr double rho = 1.18;                // kg/m^3
constexpr double c_air = 345;               // m/s
constexpr double reference_p = 2e-5;        // Pa, 0 dB SPL
constexpr double cubic_foot = 0.0283168466; // m^3
// Excursions and air speeds are peaks; the references' phasors are rms.
constexpr double peak_over_rms = std::numbers::sqrt2;

double degrees(double radians) {
    return radians * 180 / pi;
}

// a - b as an angle between -180 and 180 degrees.
double angle_between(double a_deg, double b_deg) {
    return degrees(std::arg(std::polar(1.0, (a_deg - b_deg) * pi / 180)));
}

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// ---------------------------------------------------------------------------
// Closed and ported designs: the circuit gives the extended quantities.

// A random driver with a total Q consistent with its electrical and
// mechanical Q, configured in a random arrangement, wiring and box, moved off
// its alignment with the editors, and, if ported, given a duct.
std::optional<box> random_design(std::mt19937& random) {
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    box t{};
    t.s = testing::random_consistent_driver(random);
    const auto arrangement = static_cast<box_type>(random() % 4);
    const auto wiring = static_cast<wiring_type>(random() % 2);
    const auto enclosure = random() % 2 ? enclosure_type::ported : enclosure_type::closed;
    configure(t, arrangement, wiring, enclosure);
    t.amp_rms = static_cast<std::int16_t>(1 + random() % 1000);
    const double volume_factor = uniform(0.6, 1.6);
    if (!(t.vb > 0) || resize_box(t, t.vb * volume_factor) != edit_refusal::none)
        return std::nullopt;
    if (t.enclosure == enclosure_type::ported) {
        const double tuning_factor = uniform(0.8, 1.25);
        const double qloss = uniform(3, 20);
        if (retune(t, t.fb * tuning_factor) != edit_refusal::none ||
            set_qloss(t, qloss) != edit_refusal::none)
            return std::nullopt;
    }
    if (!response_is_finite(t))
        return std::nullopt;
    compute_response(t);
    if (t.enclosure == enclosure_type::ported) {
        const double diameter = uniform(1.5, 6);
        const int ducts = 1 + static_cast<int>(random() % 2);
        // A duct that would come out too long or short is refused; the
        // design then has no air speed, on either side.
        size_duct(t, circular_ducts_area(diameter, ducts));
    }
    return t;
}

// A ported design of the workbench, aligned for its driver, with a duct.
box aligned_ported_design() {
    box t{};
    t.s = testing::ten_inch_example_driver();
    configure(t, box_type::single, wiring_type::parallel, enclosure_type::ported);
    t.amp_rms = 100;
    compute_response(t);
    size_duct(t, circular_ducts_area(4, 1));
    return t;
}

// The extended quantities compute a closed box's response as the classic
// curves do, the vented model tuned to 0.0001 fs with a Q loss of 10000, and
// its impedance as the sealed box it is; the circuit's sealed box is within
// 6e-6 dB and 6e-6 degrees of that (a vent of 0.003 Hz and its leak at
// 10 Hz), and exact for a ported box.
void expect_same_quantities(const extended_point& got, const extended_point& want, bool closed) {
    const double response_tolerance = closed ? 1e-5 : 1e-6;
    EXPECT_EQ(got.frequency_hz, want.frequency_hz);
    EXPECT_NEAR(got.response_db, want.response_db, response_tolerance);
    EXPECT_NEAR(got.spl_db, want.spl_db, 0.01);
    EXPECT_NEAR(angle_between(got.phase_deg, want.phase_deg), 0, response_tolerance)
        << got.phase_deg << " against " << want.phase_deg;
    EXPECT_NEAR(got.group_delay_ms, want.group_delay_ms,
                std::max(1e-3 * std::abs(want.group_delay_ms), 1e-4));
    EXPECT_NEAR(got.excursion_mm, want.excursion_mm, 1e-3 * want.excursion_mm);
    if (std::isnan(want.port_velocity_m_s)) {
        EXPECT_TRUE(std::isnan(got.port_velocity_m_s)) << got.port_velocity_m_s;
    } else {
        EXPECT_NEAR(got.port_velocity_m_s, want.port_velocity_m_s, 1e-3 * want.port_velocity_m_s);
    }
    EXPECT_NEAR(got.impedance_ohm, want.impedance_ohm, 1e-9 * want.impedance_ohm);
    EXPECT_NEAR(got.impedance_phase_deg, want.impedance_phase_deg, 1e-7);
}

TEST(BoxCircuit, ClosedAndPortedDesignsGiveTheExtendedQuantities) {
    std::mt19937 random(20240917);
    int checked = 0, ducted = 0, two_drivers = 0;
    for (int n = 0; n < 400 && !::testing::Test::HasFailure(); ++n) {
        const std::optional<box> design = random_design(random);
        if (!design)
            continue;
        const box& t = *design;
        SCOPED_TRACE("design " + std::to_string(n) +
                     (t.enclosure == enclosure_type::ported ? ", ported" : ", closed") +
                     (has_port_velocity(t) ? ", ducted" : ""));
        const box_circuit c = circuit_of(t);
        EXPECT_TRUE(std::isnan(circuit_quantities_at(c, 40).radiator_excursion_mm));
        for (int f = 10; f <= 200; ++f) {
            SCOPED_TRACE(std::to_string(f) + " Hz");
            expect_same_quantities(circuit_quantities_at(c, f).point, extended_point_at(t, f),
                                   t.enclosure == enclosure_type::closed);
        }
        ++checked;
        ducted += has_port_velocity(t);
        two_drivers += t.design_type != box_type::single;
    }
    // The loop stops at the first design that disagrees; only a full run
    // counts what it covered.
    if (!::testing::Test::HasFailure()) {
        EXPECT_GT(checked, 300);
        EXPECT_GT(ducted, 80);
        EXPECT_GT(two_drivers, 150);
    }
}

// The record's Qts is the circuit's total Q: its Qms, which the classic
// curves never read, changes nothing, and rounding the three Q values keeps
// the circuit within 0.001 dB of the classic model.
TEST(BoxCircuit, TheRecordsQtsHoldsWhereItsQValuesDisagree) {
    std::mt19937 random(20261226);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto rounded = [](double q) { return std::round(q * 1000) / 1000; };
    int checked = 0;
    for (int n = 0; n < 200 && !::testing::Test::HasFailure(); ++n) {
        std::optional<box> design = random_design(random);
        if (!design)
            continue;
        box odd = *design;
        odd.s.qms *= uniform(0.2, 5);
        box published = *design;
        published.s.qes = rounded(published.s.qes);
        published.s.qms = rounded(published.s.qms);
        published.s.qts = rounded(published.s.qts);
        compute_response(published);
        SCOPED_TRACE("design " + std::to_string(n));
        for (const box& t : {odd, published}) {
            const box_circuit c = circuit_of(t);
            for (int f = 10; f <= 200; f += 5) {
                const extended_point got = circuit_quantities_at(c, f).point;
                const extended_point want = extended_point_at(t, f);
                EXPECT_NEAR(got.response_db, want.response_db, 0.001) << f << " Hz";
                EXPECT_NEAR(got.impedance_ohm, want.impedance_ohm, 1e-9 * want.impedance_ohm);
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 150);

    // Published data: Qes 0.35, Qms 4.49 and Qts 0.40, closed at its
    // alignment; the classic cut-off is -3 dB in both models.
    box t{};
    t.s = testing::ten_inch_example_driver();
    t.s.qes = 0.35;
    t.s.qms = 4.49;
    t.s.qts = 0.40;
    configure(t, box_type::single, wiring_type::parallel, enclosure_type::closed);
    t.amp_rms = 100;
    compute_response(t);
    const double fc = t.fc;
    EXPECT_NEAR(circuit_quantities_at(circuit_of(t), fc).point.response_db,
                extended_point_at(t, fc).response_db, 0.001);
}

TEST(BoxCircuit, ResponseOnAGridIsThePointsOneByOne) {
    std::mt19937 random(7);
    std::optional<box> design;
    while (!design || !has_port_velocity(*design))
        design = random_design(random);
    const box_circuit c = circuit_of(*design);
    const std::vector<double> grid = frequency_grid(10, 200, 12);
    const std::vector<extended_point> points = circuit_response(c, grid);
    ASSERT_EQ(points.size(), grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const extended_point one = circuit_quantities_at(c, grid[i]).point;
        EXPECT_EQ(points[i].frequency_hz, grid[i]);
        EXPECT_EQ(points[i].spl_db, one.spl_db);
        EXPECT_EQ(points[i].phase_deg, one.phase_deg);
        EXPECT_EQ(points[i].excursion_mm, one.excursion_mm);
        EXPECT_EQ(points[i].impedance_ohm, one.impedance_ohm);
    }
}

// ---------------------------------------------------------------------------
// Bandpass and passive radiators: the textbook circuits, worked out here.

// The driver's masses, springs and resistances from its small-signal
// parameters: Cms from Vas, Mms from fs, Rms from Qms, Bl from Qes.
lumped_driver textbook_driver(double fs, double qes, double qms, double re, double vas_m3,
                              double sd) {
    const double ws = 2 * pi * fs;
    lumped_driver d;
    d.re = re;
    d.sd = sd;
    d.cms = vas_m3 / (rho * c_air * c_air * sd * sd);
    d.mms = 1 / (ws * ws * d.cms);
    d.rms = ws * d.mms / qms;
    d.bl = std::sqrt(ws * d.mms * re / qes);
    return d;
}

// A 10-inch woofer: fs 30 Hz, Qes 0.4, Qms 4, Re 6 ohms, Vas 2 ft^3.
lumped_driver example_driver() {
    return textbook_driver(30, 0.4, 4, 6, 2 * cubic_foot, pi * 0.127 * 0.127);
}

// What the references give at one frequency.
struct reference_point {
    complex pressure;      // Pa rms at 1 m, half space
    complex cone_velocity; // m/s
    complex vent_flow;     // m^3/s out of the port or radiators
    complex impedance;     // ohms
    double port_velocity_m_s = std::numeric_limits<double>::quiet_NaN();
    double radiator_excursion_mm = std::numeric_limits<double>::quiet_NaN();
};

double acoustic_compliance(double volume_m3) {
    return volume_m3 / (rho * c_air * c_air);
}

// The cone driven by the force Bl E / Re, damped electrically by Bl^2 / Re,
// against its own mechanical impedance and Sd^2 times the acoustic load.
complex cone_velocity_into(const lumped_driver& d, double voltage, double w,
                           complex acoustic_load) {
    const complex zm = d.rms + j * w * d.mms + 1.0 / (j * w * d.cms) + d.sd * d.sd * acoustic_load;
    return (d.bl * voltage / d.re) / (zm + d.bl * d.bl / d.re);
}
complex driver_impedance(const lumped_driver& d, double w, complex acoustic_load) {
    const complex zm = d.rms + j * w * d.mms + 1.0 / (j * w * d.cms) + d.sd * d.sd * acoustic_load;
    return d.re + d.bl * d.bl / zm;
}

// The pressure at 1 m of a flow into half space.
complex half_space_pressure(double w, complex flow) {
    return rho * j * w * flow / (2 * pi * 1.0);
}

// Fourth-order bandpass: the cone's rear works into the closed chamber's
// compliance, its front into the front chamber's compliance in parallel with
// the port's air mass (tuned with that chamber to fb) and its leak (Q QL at
// fb). Both loads are in series on the cone. Only the port and the leak reach
// the room.
reference_point bandpass_reference(const box_circuit& c, double frequency) {
    const double w = 2 * pi * frequency;
    const double wb = 2 * pi * c.fb_hz;
    const double rear = acoustic_compliance(c.box_m3);
    const double front = acoustic_compliance(c.front_m3);
    const double port_mass = 1 / (wb * wb * front);
    const double leak = c.qloss / (wb * front);
    const complex front_admittance =
        j * w * front + 1.0 / (j * w * port_mass) + (c.qloss > 0 ? 1 / leak : 0.0);
    const complex load = 1.0 / (j * w * rear) + 1.0 / front_admittance;

    reference_point r;
    r.cone_velocity = cone_velocity_into(c.driver, c.voltage, w, load);
    r.impedance = driver_impedance(c.driver, w, load);
    const complex front_pressure = c.driver.sd * r.cone_velocity / front_admittance;
    const complex port_flow = front_pressure / (j * w * port_mass);
    const complex leak_flow = c.qloss > 0 ? front_pressure / leak : 0.0;
    r.vent_flow = port_flow;
    r.pressure = half_space_pressure(w, port_flow + leak_flow);
    r.port_velocity_m_s = peak_over_rms * std::abs(port_flow) / c.port_area_m2;
    return r;
}

// The tuning radiators give a closed box: their mass against the stiffness
// of the box's air and of their own suspensions, Hz.
double radiators_tuning(const box_circuit& c) {
    const passive_radiator& p = c.radiator;
    const double stiffness = p.count * p.sd * p.sd / acoustic_compliance(c.box_m3) + 1 / p.cms;
    return std::sqrt(stiffness / p.mms) / (2 * pi);
}

// Passive radiators: the cone's rear works into the box's compliance in
// parallel with the radiators, N of them, each its mechanical impedance over
// its area squared, and the box's leak, Q QL at the radiators' tuning; the
// box pressure drives the radiators and the leak out, and the room gets the
// cone's front, the radiators and the leak.
reference_point passive_reference(const box_circuit& c, double frequency) {
    const passive_radiator& p = c.radiator;
    const double w = 2 * pi * frequency;
    const double compliance = acoustic_compliance(c.box_m3);
    const complex one_radiator = (p.rms + j * w * p.mms + 1.0 / (j * w * p.cms)) / (p.sd * p.sd);
    const double wb = 2 * pi * radiators_tuning(c);
    const double leak = c.qloss / (wb * compliance);
    const complex box_admittance = j * w * compliance +
                                   static_cast<double>(p.count) / one_radiator +
                                   (c.qloss > 0 ? 1 / leak : 0.0);
    const complex load = 1.0 / box_admittance;

    reference_point r;
    r.cone_velocity = cone_velocity_into(c.driver, c.voltage, w, load);
    r.impedance = driver_impedance(c.driver, w, load);
    const complex cone_flow = c.driver.sd * r.cone_velocity;
    const complex box_pressure = -cone_flow / box_admittance;
    r.vent_flow = box_pressure * static_cast<double>(p.count) / one_radiator;
    const complex leak_flow = c.qloss > 0 ? box_pressure / leak : 0.0;
    r.pressure = half_space_pressure(w, cone_flow + r.vent_flow + leak_flow);
    r.radiator_excursion_mm = peak_over_rms * std::abs(r.vent_flow) / (p.count * p.sd * w) * 1000;
    return r;
}

// The group delay as the phase's slope over a small step, from the ratio of
// the neighbours so that no wrap comes in.
template <class Reference>
double reference_group_delay_ms(Reference reference, const box_circuit& c, double frequency) {
    const double step = frequency * 1e-5;
    const complex above = reference(c, frequency + step).pressure;
    const complex below = reference(c, frequency - step).pressure;
    return -std::arg(above / below) / (2 * pi * 2 * step) * 1000;
}

// The response is relative to the driver on an infinite baffle at the same
// voltage: mass-controlled, rho Sd Bl E / (2 pi Re Mms).
double baffle_pressure(const box_circuit& c) {
    const lumped_driver& d = c.driver;
    return rho * d.sd * d.bl * c.voltage / (2 * pi * d.re * d.mms);
}

template <class Reference>
void expect_reference_quantities(const box_circuit& c, Reference reference, double frequency) {
    const reference_point r = reference(c, frequency);
    const circuit_point s = solve_circuit(c, frequency);
    EXPECT_EQ(s.frequency_hz, frequency);
    EXPECT_NEAR(std::abs(s.pressure - r.pressure), 0, 1e-9 * std::abs(r.pressure))
        << s.pressure << " against " << r.pressure;
    EXPECT_NEAR(std::abs(s.cone_velocity - r.cone_velocity), 0, 1e-9 * std::abs(r.cone_velocity))
        << s.cone_velocity << " against " << r.cone_velocity;
    EXPECT_NEAR(std::abs(s.vent_flow - r.vent_flow), 0, 1e-9 * std::abs(r.vent_flow))
        << s.vent_flow << " against " << r.vent_flow;
    EXPECT_NEAR(std::abs(s.impedance - r.impedance), 0, 1e-9 * std::abs(r.impedance))
        << s.impedance << " against " << r.impedance;

    const circuit_quantities q = circuit_quantities_at(c, frequency);
    const extended_point& x = q.point;
    const double w = 2 * pi * frequency;
    EXPECT_EQ(x.frequency_hz, frequency);
    EXPECT_NEAR(x.spl_db, decibels(std::abs(r.pressure) / reference_p), 1e-9);
    EXPECT_NEAR(x.response_db, decibels(std::abs(r.pressure) / baffle_pressure(c)), 1e-9);
    EXPECT_NEAR(angle_between(x.phase_deg, degrees(std::arg(r.pressure))), 0, 1e-7);
    const double delay = reference_group_delay_ms(reference, c, frequency);
    EXPECT_NEAR(x.group_delay_ms, delay, 1e-5 * std::abs(delay) + 1e-7);
    const double excursion_mm = peak_over_rms * std::abs(r.cone_velocity) / w * 1000;
    EXPECT_NEAR(x.excursion_mm, excursion_mm, 1e-9 * excursion_mm);
    if (std::isnan(r.port_velocity_m_s)) {
        EXPECT_TRUE(std::isnan(x.port_velocity_m_s)) << x.port_velocity_m_s;
    } else {
        EXPECT_NEAR(x.port_velocity_m_s, r.port_velocity_m_s, 1e-9 * r.port_velocity_m_s);
    }
    if (std::isnan(r.radiator_excursion_mm)) {
        EXPECT_TRUE(std::isnan(q.radiator_excursion_mm)) << q.radiator_excursion_mm;
    } else {
        EXPECT_NEAR(q.radiator_excursion_mm, r.radiator_excursion_mm,
                    1e-9 * r.radiator_excursion_mm);
    }
    EXPECT_NEAR(x.impedance_ohm, std::abs(r.impedance), 1e-9 * std::abs(r.impedance));
    EXPECT_NEAR(x.impedance_phase_deg, degrees(std::arg(r.impedance)), 1e-7);
}

// The example woofer with a 1 ft^3 rear chamber and a 1.5 ft^3 front chamber
// tuned to 50 Hz through a 4-inch port, at 2.83 V.
box_circuit bandpass_example(double qloss) {
    box_circuit c;
    c.kind = circuit_box::bandpass4;
    c.driver = example_driver();
    c.box_m3 = cubic_foot;
    c.front_m3 = 1.5 * cubic_foot;
    c.fb_hz = 50;
    c.qloss = qloss;
    c.port_area_m2 = pi * 0.0508 * 0.0508;
    c.voltage = 2.83;
    return c;
}

double spl_at(const box_circuit& c, double frequency) {
    return circuit_quantities_at(c, frequency).point.spl_db;
}

// The frequency of the largest (or, with `sign` -1, the smallest) value of
// `quantity` on a fine grid.
template <class Quantity>
double extreme_between(double from, double to, double sign, Quantity quantity) {
    double best_f = from;
    double best = sign * quantity(from);
    for (double f = from; f <= to; f += 0.01) {
        const double v = sign * quantity(f);
        if (v > best) {
            best = v;
            best_f = f;
        }
    }
    return best_f;
}

TEST(BoxCircuit, BandpassAgreesWithItsTextbookCircuit) {
    // Without a leak the front chamber's impedance is infinite exactly at
    // fb, where the reference cannot be evaluated; the points beside it.
    struct bandpass_case {
        double qloss;
        std::vector<double> frequencies;
    };
    const bandpass_case cases[] = {
        {7, {10, 20, 35, 50, 70, 120, 200}},
        {0, {10, 20, 35, 49.5, 50.5, 70, 120, 200}},
    };
    for (const bandpass_case& bc : cases) {
        const box_circuit c = bandpass_example(bc.qloss);
        for (double f : bc.frequencies) {
            SCOPED_TRACE("Q loss " + std::to_string(bc.qloss) + " at " + std::to_string(f) + " Hz");
            expect_reference_quantities(c, bandpass_reference, f);
        }
    }
    // The worked numbers at fb with the leak: 91.99 dB SPL, a cone that
    // hardly moves (0.120 mm rms) and 13.3 litres a second rms through the
    // port; excursion and air speed are given as peaks.
    const extended_point at_fb = circuit_quantities_at(bandpass_example(7), 50).point;
    EXPECT_NEAR(at_fb.spl_db, 91.9935, 1e-3);
    EXPECT_NEAR(at_fb.excursion_mm, 0.11980 * peak_over_rms, 1e-5);
    EXPECT_NEAR(at_fb.port_velocity_m_s, 0.0133495 * peak_over_rms / (pi * 0.0508 * 0.0508), 1e-4);
}

TEST(BoxCircuit, BandpassPeaksNearFbAndFallsTwelveDecibelsAnOctaveEitherSide) {
    const box_circuit lossless = bandpass_example(0);
    const double peak = extreme_between(10, 300, 1, [&](double f) { return spl_at(lossless, f); });
    EXPECT_NEAR(peak, 50, 5);
    const double below = spl_at(lossless, 50.0 / 4) - spl_at(lossless, 50.0 / 8);
    const double above = spl_at(lossless, 200) - spl_at(lossless, 400);
    EXPECT_NEAR(below, 12, 1) << below;
    EXPECT_NEAR(above, 12, 1) << above;
    // A leaking front chamber radiates its pressure directly: far above the
    // band the fall halves to 6 dB an octave.
    const box_circuit leaky = bandpass_example(7);
    const double far_above = spl_at(leaky, 2000) - spl_at(leaky, 4000);
    EXPECT_NEAR(far_above, 6, 0.5) << far_above;
    // No radiators, no radiator excursion.
    EXPECT_TRUE(std::isnan(circuit_quantities_at(leaky, 50).radiator_excursion_mm));
}

TEST(BoxCircuit, LosslessChamberIsFiniteExactlyAtItsTuning) {
    // Exactly at fb a lossless chamber with its port is an infinite
    // impedance: the cone stands still and the port carries the sound. The
    // values there are the limits of their neighbours, not holes in a curve
    // whose grid meets fb. In 20 litres tuned to 20 Hz the chamber's
    // admittance comes out exactly 0.
    box_circuit ported = circuit_of(aligned_ported_design());
    ported.qloss = 0;
    ported.box_m3 = 0.02;
    ported.fb_hz = 20;
    for (const box_circuit& c : {ported, bandpass_example(0)}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)));
        const extended_point at = circuit_quantities_at(c, c.fb_hz).point;
        const extended_point beside = circuit_quantities_at(c, c.fb_hz * (1 + 1e-7)).point;
        EXPECT_NEAR(at.spl_db, beside.spl_db, 1e-4);
        EXPECT_NEAR(angle_between(at.phase_deg, beside.phase_deg), 0, 1e-3);
        EXPECT_NEAR(at.excursion_mm, 0, 1e-6);
        EXPECT_NEAR(at.port_velocity_m_s, beside.port_velocity_m_s,
                    1e-5 * beside.port_velocity_m_s);
        EXPECT_NEAR(at.impedance_ohm, c.driver.re * c.impedance_factor, 1e-6);
    }
}

// The example woofer in a closed 1 ft^3 box with two radiators of its own
// area, 0.5 kg and 0.2 mm/N each: free resonance 15.9 Hz, tuned to 39.3 Hz.
box_circuit passive_example(double qloss) {
    box_circuit c;
    c.kind = circuit_box::passive;
    c.driver = example_driver();
    c.box_m3 = cubic_foot;
    c.qloss = qloss;
    c.radiator.count = 2;
    c.radiator.sd = c.driver.sd;
    c.radiator.mms = 0.5;
    c.radiator.cms = 2e-4;
    c.radiator.rms = 2;
    c.radiator.xmax_mm = 12;
    c.voltage = 2.83;
    // The box's leak is Q QL at fb_hz, which for radiators is their tuning.
    if (qloss > 0)
        c.fb_hz = radiators_tuning(c);
    return c;
}

TEST(BoxCircuit, PassiveRadiatorsAgreeWithTheirTextbookCircuit) {
    for (double qloss : {0.0, 10.0}) {
        const box_circuit c = passive_example(qloss);
        // The radiators' mass against the box's stiffness and their own.
        EXPECT_NEAR(radiator_tuning_hz(c), radiators_tuning(c), 1e-9);
        for (double f : {10.0, 15.0, 25.0, 39.3, 60.0, 150.0}) {
            SCOPED_TRACE("Q loss " + std::to_string(qloss) + " at " + std::to_string(f) + " Hz");
            expect_reference_quantities(c, passive_reference, f);
        }
    }
    EXPECT_NEAR(radiator_tuning_hz(passive_example(0)), 39.2887, 1e-4);
}

TEST(BoxCircuit, PassiveRadiatorsCancelTheConeAtTheirOwnResonance) {
    const box_circuit c = passive_example(0);
    const double own_resonance = 1 / (2 * pi * std::sqrt(c.radiator.mms * c.radiator.cms));
    // Where a radiator resonates on its own it offers the box no stiffness:
    // it moves the air the cone moves, in opposition, and the sound is nulled.
    const double null = extreme_between(10, 30, -1, [&](double f) { return spl_at(c, f); });
    EXPECT_NEAR(null, own_resonance, 0.02 * own_resonance);
    EXPECT_LT(spl_at(c, null), spl_at(c, 10) - 10);
    EXPECT_LT(spl_at(c, null), spl_at(c, 25) - 30);
    // At the tuning the radiators carry the sound and the cone hardly moves.
    const double tuning = radiator_tuning_hz(c);
    const double dip = extreme_between(
        20, 80, -1, [&](double f) { return circuit_quantities_at(c, f).point.excursion_mm; });
    EXPECT_NEAR(dip, tuning, 0.02 * tuning);
    EXPECT_LT(circuit_quantities_at(c, tuning).point.excursion_mm,
              0.1 * circuit_quantities_at(c, 2 * tuning).point.excursion_mm);
    EXPECT_TRUE(std::isnan(circuit_quantities_at(c, tuning).point.port_velocity_m_s));
}

// ---------------------------------------------------------------------------
// The high-pass filter in front of the amplifier.

// The Butterworth high-pass of order n from its poles, equally spaced on the
// left half of the unit circle: H(s) = s^n / prod (s - p_k), s = j f / fc.
complex butterworth(int order, double corner, double frequency) {
    const complex s = j * (frequency / corner);
    complex h = 1;
    for (int k = 1; k <= order; ++k) {
        const complex pole = std::polar(1.0, pi * (2 * k + order - 1) / (2 * order));
        h *= s / (s - pole);
    }
    return h;
}

TEST(BoxCircuit, ButterworthHighPassesAtTheCornerAndBelow) {
    const double fc = 40;
    for (int order = 1; order <= 4; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const highpass_filter filter{order, fc, 0};
        const complex corner = highpass_response(filter, fc);
        EXPECT_NEAR(decibels(std::abs(corner)), -3.0103, 1e-4);
        EXPECT_NEAR(angle_between(degrees(std::arg(corner)), 45.0 * order), 0, 1e-9);
        for (double below : {2.0, 10.0}) {
            const double f = fc / below;
            const complex h = highpass_response(filter, f);
            EXPECT_NEAR(std::abs(h), 1 / std::sqrt(1 + std::pow(below, 2 * order)), 1e-12);
            EXPECT_NEAR(std::abs(h - butterworth(order, fc, f)), 0, 1e-12);
        }
        // Far below, the asymptote: 6 dB an octave for each order.
        const double octave_far_below = decibels(std::abs(highpass_response(filter, fc / 100))) -
                                        decibels(std::abs(highpass_response(filter, fc / 200)));
        EXPECT_NEAR(octave_far_below, 6.0206 * order, 1e-3);
        EXPECT_NEAR(std::abs(highpass_response(filter, 100 * fc)), 1, 1e-3);
        for (double f : {13.0, 57.0, 400.0})
            EXPECT_NEAR(std::abs(highpass_response(filter, f) - butterworth(order, fc, f)), 0,
                        1e-12);
    }
    // Order 0 is no filter.
    EXPECT_EQ(highpass_response(highpass_filter{}, 25), complex(1, 0));
}

TEST(BoxCircuit, SecondOrderHighPassWithItsOwnQ) {
    const double fc = 35;
    for (double q : {0.5, std::sqrt(0.5), 1.2, 2.0}) {
        SCOPED_TRACE("Q " + std::to_string(q));
        const highpass_filter filter{2, fc, q};
        // At the corner s^2 = -1 leaves -1 / (j / Q): magnitude Q, 90 degrees.
        EXPECT_NEAR(std::abs(highpass_response(filter, fc)), q, 1e-12);
        EXPECT_NEAR(angle_between(degrees(std::arg(highpass_response(filter, fc))), 90), 0, 1e-9);
        for (double f : {10.0, 50.0, 300.0}) {
            const complex s = j * (f / fc);
            EXPECT_NEAR(std::abs(highpass_response(filter, f) - s * s / (s * s + s / q + 1.0)), 0,
                        1e-12);
        }
    }
    // Q 0.7071 is the Butterworth of order 2.
    EXPECT_NEAR(std::abs(highpass_response({2, fc, std::sqrt(0.5)}, 20) -
                         highpass_response({2, fc, 0}, 20)),
                0, 1e-12);
}

// The filter's own group delay, the slope of its phase.
double filter_group_delay_ms(const highpass_filter& filter, double frequency) {
    const double step = frequency * 1e-5;
    const complex ratio =
        highpass_response(filter, frequency + step) / highpass_response(filter, frequency - step);
    return -std::arg(ratio) / (2 * pi * 2 * step) * 1000;
}

TEST(BoxCircuit, HighPassLowersTheSoundAndTheMotionNotTheImpedance) {
    const box t = aligned_ported_design();
    ASSERT_TRUE(has_port_velocity(t));
    const box_circuit plain = circuit_of(t);
    std::vector<box_circuit> filtered_boxes;
    for (highpass_filter filter : {highpass_filter{1, 25, 0}, highpass_filter{2, 30, 0},
                                   highpass_filter{2, 30, 1.5}, highpass_filter{4, 20, 0}}) {
        box_circuit c = plain;
        c.highpass = filter;
        filtered_boxes.push_back(c);
    }
    box_circuit bandpass = bandpass_example(7);
    bandpass.highpass = {3, 30, 0};
    box_circuit passive = passive_example(0);
    passive.highpass = {2, 20, 0};
    for (const box_circuit& c : {bandpass, passive})
        filtered_boxes.push_back(c);

    for (const box_circuit& filtered : filtered_boxes) {
        box_circuit unfiltered = filtered;
        unfiltered.highpass = {};
        for (double f : {12.0, 25.0, 37.0, 60.0, 150.0}) {
            SCOPED_TRACE("order " + std::to_string(filtered.highpass.order) + " at " +
                         std::to_string(f) + " Hz");
            const complex h = highpass_response(filtered.highpass, f);
            const circuit_quantities with = circuit_quantities_at(filtered, f);
            const circuit_quantities without = circuit_quantities_at(unfiltered, f);
            const extended_point& a = with.point;
            const extended_point& b = without.point;
            EXPECT_NEAR(a.spl_db, b.spl_db + decibels(std::abs(h)), 1e-9);
            EXPECT_NEAR(a.response_db, b.response_db + decibels(std::abs(h)), 1e-9);
            EXPECT_NEAR(angle_between(a.phase_deg, b.phase_deg + degrees(std::arg(h))), 0, 1e-7);
            EXPECT_NEAR(a.group_delay_ms,
                        b.group_delay_ms + filter_group_delay_ms(filtered.highpass, f),
                        1e-4 * std::abs(a.group_delay_ms) + 1e-6);
            EXPECT_NEAR(a.excursion_mm, b.excursion_mm * std::abs(h), 1e-12 * b.excursion_mm);
            if (!std::isnan(b.port_velocity_m_s)) {
                EXPECT_NEAR(a.port_velocity_m_s, b.port_velocity_m_s * std::abs(h),
                            1e-12 * b.port_velocity_m_s);
            }
            if (!std::isnan(without.radiator_excursion_mm)) {
                EXPECT_NEAR(with.radiator_excursion_mm, without.radiator_excursion_mm * std::abs(h),
                            1e-12 * without.radiator_excursion_mm);
            }
            EXPECT_EQ(a.impedance_ohm, b.impedance_ohm);
            EXPECT_EQ(a.impedance_phase_deg, b.impedance_phase_deg);
        }
    }
}

// ---------------------------------------------------------------------------
// Odd inputs.

TEST(BoxCircuit, OddInputsGiveNumbersOrNaNNeverAnException) {
    struct odd_case {
        const char* what;
        void (*change)(box_circuit&);
    };
    const odd_case cases[] = {
        {"box 0", [](box_circuit& c) { c.box_m3 = 0; }},
        {"box negative", [](box_circuit& c) { c.box_m3 = -0.02; }},
        {"front chamber 0", [](box_circuit& c) { c.front_m3 = 0; }},
        {"front chamber negative", [](box_circuit& c) { c.front_m3 = -0.02; }},
        {"fb 0", [](box_circuit& c) { c.fb_hz = 0; }},
        {"fb negative", [](box_circuit& c) { c.fb_hz = -40; }},
        {"no port area", [](box_circuit& c) { c.port_area_m2 = 0; }},
        {"Q loss negative", [](box_circuit& c) { c.qloss = -5; }},
        {"no radiators", [](box_circuit& c) { c.radiator.count = 0; }},
        {"radiators negative", [](box_circuit& c) { c.radiator.count = -2; }},
        {"radiator mass 0", [](box_circuit& c) { c.radiator.mms = 0; }},
        {"radiator compliance 0", [](box_circuit& c) { c.radiator.cms = 0; }},
        {"radiator area 0", [](box_circuit& c) { c.radiator.sd = 0; }},
        {"no voltage", [](box_circuit& c) { c.voltage = 0; }},
        {"driver of zeros", [](box_circuit& c) { c.driver = lumped_driver{}; }},
        {"filter corner 0", [](box_circuit& c) { c.highpass.corner_hz = 0; }},
        {"filter order 7", [](box_circuit& c) { c.highpass.order = 7; }},
        {"filter order negative", [](box_circuit& c) { c.highpass.order = -1; }},
        {"filter Q negative", [](box_circuit& c) { c.highpass.q = -1; }},
    };
    box_circuit ported = circuit_of(aligned_ported_design());
    box_circuit closed = ported;
    closed.kind = circuit_box::closed;
    // Every change on every kind, radiators, front chamber and filter filled
    // in so that each change has something to break.
    std::vector<box_circuit> examples = {closed, ported, bandpass_example(7), passive_example(7)};
    for (box_circuit& c : examples) {
        c.front_m3 = c.front_m3 > 0 ? c.front_m3 : cubic_foot;
        c.radiator = passive_example(7).radiator;
        c.highpass = {2, 30, 0};
    }

    // What cannot be computed is NaN; the one infinity allowed is silence
    // (minus infinity decibels).
    auto number_or_nan = [](double v) { return !std::isinf(v); };
    auto level_number_or_nan = [](double v) { return !std::isinf(v) || v < 0; };
    for (const box_circuit& example : examples) {
        for (const odd_case& oc : cases) {
            box_circuit c = example;
            oc.change(c);
            const std::string what =
                std::string(oc.what) + " in kind " + std::to_string(static_cast<int>(c.kind));
            if (c.kind == circuit_box::passive) {
                double tuning = 0;
                EXPECT_NO_THROW(tuning = radiator_tuning_hz(c)) << what;
                EXPECT_TRUE(number_or_nan(tuning)) << what << ": " << tuning;
            }
            EXPECT_NO_THROW(highpass_response(c.highpass, 30)) << what;
            const complex h = highpass_response(c.highpass, 30);
            EXPECT_TRUE(number_or_nan(h.real()) && number_or_nan(h.imag())) << what << ": " << h;
            for (double f : {10.0, 40.0, 200.0}) {
                SCOPED_TRACE(what + " at " + std::to_string(f) + " Hz");
                circuit_quantities q;
                EXPECT_NO_THROW(q = circuit_quantities_at(c, f));
                const extended_point& x = q.point;
                const double values[] = {x.phase_deg,
                                         x.group_delay_ms,
                                         x.excursion_mm,
                                         x.port_velocity_m_s,
                                         x.impedance_ohm,
                                         x.impedance_phase_deg,
                                         q.radiator_excursion_mm};
                for (double v : values)
                    EXPECT_TRUE(number_or_nan(v)) << v;
                EXPECT_TRUE(level_number_or_nan(x.spl_db)) << x.spl_db;
                EXPECT_TRUE(level_number_or_nan(x.response_db)) << x.response_db;
                EXPECT_NO_THROW(solve_circuit(c, f));
            }
        }
    }
}

} // namespace
} // namespace tuneloft
