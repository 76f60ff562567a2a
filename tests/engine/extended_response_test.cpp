// The extended quantities against references computed here in other ways:
// the driver and box as the textbook mechanical and acoustical circuit (cone
// velocity, box pressure, duct and leak flow, radiated pressure), the
// impedance as the driver's electrical equivalent circuit (no Bl, no moving
// mass), the group delay as a finite difference of the phase; and against the
// classic curves of many random designs.
#include "engine/alignments.hpp"
#include "engine/extended_response.hpp"
#include "engine/response.hpp"
#include "support/sample_designs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <numbers>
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
constexpr double rho = 1.18;             // kg/m^3
constexpr double c_air = 345;            // m/s
constexpr double foot = 0.3048;          // m
constexpr double inch = 0.0254;          // m
constexpr double reference_p = 2e-5;     // Pa, 0 dB SPL
constexpr double model_inch = 1 / 39.37; // the classic curves' inch, m

driver example_driver(double qts, double qes) {
    driver d{};
    d.fs = 30;
    d.qts = qts;
    d.qes = qes;
    d.qms = 1 / (1 / qts - 1 / qes); // consistent with qts
    d.vas = 2;
    d.re = 6;
    d.size = 10;
    d.xmax = 0.25;
    d.rms = 100;
    return d;
}

// The vented example: an aligned box for qts 0.3, with a round 4-inch duct.
box ported_example() {
    box t = testing::ten_inch_ported_example();
    t.duct = boolean::true_;
    t.duct_area = 4 * pi;
    t.duct_length = 10;
    compute_response(t);
    return t;
}

// The closed example: qts 0.5 in a box of Vas, Qtc 0.707 at fc 42.43 Hz.
box closed_example() {
    box t{};
    t.s = example_driver(0.5, 0.55);
    t.vas = 2;
    t.vb = 2;
    t.qloss = 10000;
    t.enclosure = enclosure_type::closed;
    t.design_type = box_type::single;
    t.amp_rms = 100;
    compute_response(t);
    return t;
}

bool is_ported(const box& t) {
    return t.enclosure == enclosure_type::ported;
}

double degrees(double radians) {
    return radians * 180 / pi;
}

// a - b as an angle between -180 and 180 degrees.
double angle_between(double a_deg, double b_deg) {
    return degrees(std::arg(std::polar(1.0, (a_deg - b_deg) * pi / 180)));
}

// One driver in its box as the textbook's mechanical and acoustical circuit,
// driven by the amplifier's voltage: a sealed box is a compliance; a vented
// one adds the duct's air mass tuned to fb with the box compliance and a leak
// resistance of Q QL at fb, all three at the box pressure.
struct circuit_point {
    complex pressure_ratio; // radiated pressure over its passband value
    double spl_db;          // at 1 m into half space
    double excursion_mm;
    double port_velocity_m_s;
};

circuit_point textbook_circuit(const box& t, double frequency) {
    const double w = 2 * pi * frequency;
    const double ws = 2 * pi * t.s.fs;
    const double sd = pi * std::pow(t.s.size * inch / 2, 2);
    const double vas = t.vas * std::pow(foot, 3);
    const double vb = t.vb * std::pow(foot, 3);
    const double cms = vas / (rho * c_air * c_air * sd * sd);
    const double mms = 1 / (ws * ws * cms);
    const double rms = ws * mms / t.s.qms;
    const double bl = std::sqrt(ws * mms * t.s.re / t.s.qes);
    const double cab = vb / (rho * c_air * c_air);
    const double wb = 2 * pi * t.fb;
    const double map = 1 / (wb * wb * cab);
    const double ral = t.qloss / (wb * cab);

    const complex box_admittance =
        j * w * cab + (is_ported(t) ? 1 / ral + 1.0 / (j * w * map) : complex{});
    const complex zab = 1.0 / box_admittance;
    const double e = std::sqrt(t.amp_rms * t.s.re);
    const complex zm = rms + j * w * mms + 1.0 / (j * w * cms) + sd * sd * zab;
    const complex cone_velocity = bl * e / (t.s.re * zm + bl * bl);
    const complex cone_flow = sd * cone_velocity;
    const complex box_pressure = -cone_flow * zab;
    const complex duct_flow = is_ported(t) ? box_pressure / (j * w * map) : complex{};
    const complex leak_flow = is_ported(t) ? box_pressure / ral : complex{};
    const complex radiated_flow = cone_flow + duct_flow + leak_flow;
    const complex far_pressure = j * w * rho * radiated_flow / (2 * pi * 1.0);
    const complex passband_pressure = rho * sd * bl * e / (t.s.re * mms * 2 * pi);

    circuit_point p;
    p.pressure_ratio = far_pressure / passband_pressure;
    p.spl_db = 20 * std::log10(std::abs(far_pressure) / reference_p);
    // Peaks: a sine's is sqrt 2 times its rms value, and the voltage is rms.
    p.excursion_mm = std::numbers::sqrt2 * std::abs(cone_velocity) / w * 1000;
    p.port_velocity_m_s = std::numbers::sqrt2 * std::abs(duct_flow) / (t.duct_area * inch * inch);
    return p;
}

// The same driver and box as the electrical equivalent circuit: Re in series
// with Res, Ces and Les in parallel, and the box in parallel with them too;
// a sealed box is an inductance Les Vb/Vas, a vented one that inductance in
// series with the duct's capacitance (resonant at fb) and the leak's
// resistance (Q QL at fb).
complex equivalent_circuit_impedance(const box& t, double frequency) {
    const double w = 2 * pi * frequency;
    const double ws = 2 * pi * t.s.fs;
    const double wb = 2 * pi * t.fb;
    const double res = t.s.re * t.s.qms / t.s.qes;
    const double ces = t.s.qes / (ws * t.s.re);
    const double les = t.s.re / (ws * t.s.qes);
    const double lceb = les * t.vb / t.vas;
    complex box_branch = j * w * lceb;
    if (is_ported(t))
        box_branch += wb * lceb / t.qloss + 1.0 / (j * w / (wb * wb * lceb));
    const complex motional = 1.0 / (1 / res + j * w * ces + 1.0 / (j * w * les) + 1.0 / box_branch);
    return t.s.re + motional;
}

double unwrapped_group_delay_ms(const box& t, double frequency) {
    const double step = frequency * 1e-5;
    const complex above = textbook_circuit(t, frequency + step).pressure_ratio;
    const complex below = textbook_circuit(t, frequency - step).pressure_ratio;
    // The ratio's angle is the phase difference itself, with no wrap.
    return -std::arg(above / below) / (2 * pi * 2 * step) * 1000;
}

TEST(ExtendedResponse, WorkedDesignsAgreeWithTheTextbookCircuits) {
    const std::vector<double> frequencies = {10, 15.5, 20, 30, 37.2358623, 42, 60, 100, 200};
    for (const box& t : {ported_example(), closed_example()}) {
        for (double f : frequencies) {
            SCOPED_TRACE((is_ported(t) ? "ported " : "closed ") + std::to_string(f) + " Hz");
            const extended_point x = extended_point_at(t, f);
            const circuit_point ref = textbook_circuit(t, f);
            EXPECT_EQ(x.frequency_hz, f);
            // The closed box is the vented model tuned far below the band:
            // within a millionth of a decibel of the sealed circuit.
            EXPECT_NEAR(x.response_db, 20 * std::log10(std::abs(ref.pressure_ratio)), 1e-6);
            EXPECT_NEAR(angle_between(x.phase_deg, degrees(std::arg(ref.pressure_ratio))), 0, 1e-4);
            const double delay = unwrapped_group_delay_ms(t, f);
            EXPECT_NEAR(x.group_delay_ms, delay, 1e-5 * std::abs(delay) + 1e-9);
            // The classic level constant 753 and cone constant 0.3535 round
            // the air's values: 0.0006 dB and 6e-5 apart.
            EXPECT_NEAR(x.spl_db, ref.spl_db, 2e-3);
            EXPECT_NEAR(x.excursion_mm, ref.excursion_mm, 1e-4 * ref.excursion_mm);
            if (is_ported(t)) {
                EXPECT_NEAR(x.port_velocity_m_s, ref.port_velocity_m_s,
                            1e-4 * ref.port_velocity_m_s);
            } else {
                EXPECT_TRUE(std::isnan(x.port_velocity_m_s));
            }
            const complex z = equivalent_circuit_impedance(t, f);
            EXPECT_NEAR(x.impedance_ohm, std::abs(z), 1e-9 * std::abs(z));
            EXPECT_NEAR(x.impedance_phase_deg, degrees(std::arg(z)), 1e-7);
        }
    }
}

TEST(ExtendedResponse, WorkedDesignsMeetTheClassicValues) {
    const box ported = ported_example();
    // The classic curve stores -43.77 dB at 10 Hz as -437 and -2.90 at 42 Hz as -28.
    EXPECT_NEAR(extended_point_at(ported, 10).response_db, -43.7734, 1e-4);
    EXPECT_NEAR(extended_point_at(ported, 42).response_db, -2.8997, 1e-4);
    // The passband SPL of 24.49 V: 20 log10(0.219315 x 50000 x 24.4949).
    EXPECT_NEAR(extended_point_at(ported, 1e6).spl_db, 108.5823, 1e-3);
    // A fourth-order high-pass leads by 360 degrees far below the band, so
    // by 180 degrees near fb; 0 far above it.
    EXPECT_NEAR(std::abs(extended_point_at(ported, 37.2358623).phase_deg), 178.4, 0.1);
    EXPECT_NEAR(extended_point_at(ported, 1e6).phase_deg, 0, 0.01);

    const box closed = closed_example();
    // Second-order high-pass at fc 42.43 Hz, Q 0.7071: -3.0103 dB at fc,
    // 90 degrees there and a delay of 2 Q / wc.
    const double fc = 30 * std::sqrt(2.0);
    EXPECT_NEAR(extended_point_at(closed, fc).response_db, -3.0103, 1e-4);
    EXPECT_NEAR(extended_point_at(closed, fc).phase_deg, 90, 1e-3);
    EXPECT_NEAR(extended_point_at(closed, fc).group_delay_ms,
                2 * std::sqrt(0.5) / (2 * pi * fc) * 1000, 1e-4);
    EXPECT_NEAR(extended_point_at(closed, 42).response_db, -3.0989, 1e-4);
}

TEST(ExtendedResponse, LumpedDriverGivesBackItsSmallSignalParameters) {
    for (const box& t : {ported_example(), closed_example()}) {
        const lumped_driver d = lumped_driver_of(t);
        const double ws = 2 * pi * t.s.fs;
        EXPECT_NEAR(d.sd, pi * std::pow(5 * inch, 2), 1e-12);
        EXPECT_EQ(d.re, t.s.re);
        EXPECT_NEAR(1 / (2 * pi * std::sqrt(d.mms * d.cms)), t.s.fs, 1e-9);
        EXPECT_NEAR(rho * c_air * c_air * d.sd * d.sd * d.cms, t.vas * std::pow(foot, 3), 1e-12);
        EXPECT_NEAR(ws * d.mms * d.re / (d.bl * d.bl), t.s.qes, 1e-12);
        EXPECT_NEAR(ws * d.mms / d.rms, t.s.qms, 1e-9);
    }
}

// Local maxima and minima of the impedance on a fine grid.
struct turning_points {
    std::vector<double> peaks, dips;
};
turning_points impedance_turning_points(const box& t, double from, double to, double step) {
    turning_points found;
    double before = extended_point_at(t, from - step).impedance_ohm;
    double here = extended_point_at(t, from).impedance_ohm;
    for (double f = from; f <= to; f += step) {
        const double after = extended_point_at(t, f + step).impedance_ohm;
        if (here > before && here > after)
            found.peaks.push_back(f);
        if (here < before && here < after)
            found.dips.push_back(f);
        before = here;
        here = after;
    }
    return found;
}

TEST(ExtendedResponse, ImpedancePeaksWhereTheTextbookPutsThem) {
    // Closed: one peak at fc = fs sqrt(1 + Vas/Vb) where the reactances
    // cancel, leaving Re + Res = Re (1 + Qms/Qes), resistive.
    const box closed = closed_example();
    const double fc = 30 * std::sqrt(2.0);
    const turning_points c = impedance_turning_points(closed, 5, 200, 0.001);
    ASSERT_EQ(c.peaks.size(), 1u);
    EXPECT_TRUE(c.dips.empty());
    EXPECT_NEAR(c.peaks[0], fc, 2e-3);
    EXPECT_NEAR(extended_point_at(closed, fc).impedance_ohm, 6 * (1 + 5.5 / 0.55), 1e-9);
    EXPECT_NEAR(extended_point_at(closed, fc).impedance_phase_deg, 0, 1e-7);

    // Vented: two peaks on either side of a minimum near fb, where the duct
    // carries the flow and the cone hardly moves: little above Re.
    const box ported = ported_example();
    const turning_points v = impedance_turning_points(ported, 5, 200, 0.001);
    ASSERT_EQ(v.peaks.size(), 2u);
    ASSERT_EQ(v.dips.size(), 1u);
    EXPECT_LT(v.peaks[0], v.dips[0]);
    EXPECT_LT(v.dips[0], v.peaks[1]);
    EXPECT_NEAR(v.dips[0], ported.fb, 0.05 * ported.fb);
    EXPECT_LT(extended_point_at(ported, v.dips[0]).impedance_ohm, 1.3 * ported.s.re);
    EXPECT_GT(extended_point_at(ported, v.peaks[0]).impedance_ohm, 4 * ported.s.re);
    EXPECT_GT(extended_point_at(ported, v.peaks[1]).impedance_ohm, 4 * ported.s.re);
}

// The classic curves' own quantities at one frequency, as they define them:
// the excursion ratio y1 and the cone-limited voltage e1 (at most e).
struct classic_limit {
    double e, e1;
};
classic_limit classic_limit_at(const box& t, double frequency) {
    const double h = is_ported(t) ? t.fb / t.s.fs : 0.0001;
    const double qt = t.s.qts;
    const double ql = t.qloss;
    const double alpha = t.vas / t.vb;
    // Thiele's vented-box coefficients with leakage, in their textbook form.
    const double a1 = (ql + h * qt) / (std::sqrt(h) * qt * ql);
    const double a2 = (h + (alpha + 1 + h * h) * qt * ql) / (h * qt * ql);
    const double a3 = (h * ql + qt) / (std::sqrt(h) * qt * ql);
    const complex s = j * (frequency / (t.s.fs * std::sqrt(h)));
    const complex s4 = s * s * s * s;
    const complex g = s4 / (s4 + a1 * s * s * s + a2 * s * s + a3 * s + 1.0);
    const double y1 = std::abs((1.0 + s / (ql * std::sqrt(h)) + s * s / h) * g / s4);
    const double k1 = std::sqrt(t.vas / t.s.fs / t.s.qes / t.s.re) * 0.3535 / (t.s.size * t.s.size);
    const double e = std::sqrt(t.amp_rms * t.s.re);
    const double cone_limit = t.s.xmax * model_inch / k1 / y1;
    return {e, std::min(e, cone_limit)};
}

// The extended quantities of a design on the classic grid agree with its
// classic curves: the response truncated, the excursion reaching xmax where
// the power falls below the amplifier's, the SPL at the limited voltage.
void expect_agreement_with_classic_curves(const box& t, int& cone_limited_points) {
    const std::vector<double> grid = frequency_grid(10, 200, 0);
    const std::vector<extended_point> points = extended_response(t, grid);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(curve_points));
    const double xmax_mm = t.s.xmax * model_inch * 1000;
    for (int i = 0; i < curve_points; ++i) {
        const extended_point& x = points[i];
        SCOPED_TRACE(std::to_string(10 + i) + " Hz");
        ASSERT_EQ(x.frequency_hz, 10 + i);
        const double tenths = 10 * x.response_db;
        if (std::abs(tenths - std::round(tenths)) > 1e-9) {
            EXPECT_EQ(static_cast<int>(std::trunc(tenths)), t.response[i]) << x.response_db;
        }
        EXPECT_LE(std::abs(x.phase_deg), 180);
        EXPECT_TRUE(std::isfinite(x.group_delay_ms));

        const classic_limit limit = classic_limit_at(t, 10 + i);
        const bool cone_limits = limit.e1 < limit.e;
        // The reference's e1 is the classic one: it gives the stored power.
        EXPECT_NEAR(std::pow(limit.e1, 2) / t.s.re, t.maxpower[i], 1.0);
        // The classic curves hold the excursion at the rms voltage to Xmax;
        // its peak is sqrt 2 times that.
        const double xmax_as_rms_mm = std::numbers::sqrt2 * xmax_mm;
        if (cone_limits) {
            ++cone_limited_points;
            EXPECT_NEAR(x.excursion_mm * limit.e1 / limit.e, xmax_as_rms_mm, 1e-9 * xmax_as_rms_mm);
        } else {
            EXPECT_LE(x.excursion_mm, xmax_as_rms_mm * (1 + 1e-9));
        }
        const double limited_spl = x.spl_db - 20 * std::log10(limit.e / limit.e1);
        EXPECT_NEAR(std::trunc(10 * limited_spl), t.maxresponse[i], 1.0) << limited_spl;
    }
}

TEST(ExtendedResponse, AgreesWithTheClassicCurvesOfRandomDesigns) {
    int cone_limited = 0;
    expect_agreement_with_classic_curves(ported_example(), cone_limited);
    // The example's cone limits from 10 Hz to 21 Hz.
    EXPECT_EQ(cone_limited, 12);
    expect_agreement_with_classic_curves(closed_example(), cone_limited);

    std::mt19937 random(20240611);
    auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        box t{};
        t.s = testing::random_consistent_driver(random);
        const auto arrangement = static_cast<box_type>(random() % 4);
        const auto wiring = static_cast<wiring_type>(random() % 2);
        const auto enclosure = random() % 2 ? enclosure_type::ported : enclosure_type::closed;
        configure(t, arrangement, wiring, enclosure);
        // Off the alignment: another volume, tuning and loss.
        t.vb *= uniform(0.5, 2);
        if (is_ported(t)) {
            t.fb *= uniform(0.7, 1.4);
            t.qloss = uniform(3, 20);
        }
        t.amp_rms = static_cast<std::int16_t>(1 + random() % 1000);
        if (!(t.vb > 0) || (is_ported(t) && !(t.fb > 0)) || !response_is_finite(t))
            continue;
        compute_response(t);
        SCOPED_TRACE("design " + std::to_string(n));
        expect_agreement_with_classic_curves(t, cone_limited);
        ++checked;
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_GT(checked, 300);
    EXPECT_GT(cone_limited, 1000);
}

TEST(ExtendedResponse, TwoDriversHalveOrDoubleTheImpedanceAndAdd3dB) {
    for (const box& example : {ported_example(), closed_example()}) {
        for (box_type arrangement :
             {box_type::isobaric, box_type::push_pull, box_type::side_by_side}) {
            box one = example;
            box series = example;
            series.design_type = arrangement;
            series.wiring = wiring_type::series;
            box parallel = series;
            parallel.wiring = wiring_type::parallel;
            box single_series = one;
            single_series.wiring = wiring_type::series;
            for (double f : {10.0, 37.0, 42.0, 150.0}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(arrangement)) + " at " +
                             std::to_string(f) + " Hz");
                const extended_point x = extended_point_at(one, f);
                const extended_point p = extended_point_at(parallel, f);
                const extended_point s = extended_point_at(series, f);
                EXPECT_NEAR(p.impedance_ohm, x.impedance_ohm / 2, 1e-12 * x.impedance_ohm);
                EXPECT_NEAR(s.impedance_ohm, x.impedance_ohm * 2, 1e-12 * x.impedance_ohm);
                EXPECT_NEAR(p.impedance_phase_deg, x.impedance_phase_deg, 1e-9);
                EXPECT_NEAR(s.impedance_phase_deg, x.impedance_phase_deg, 1e-9);
                EXPECT_EQ(extended_point_at(single_series, f).impedance_ohm, x.impedance_ohm);
                EXPECT_NEAR(p.spl_db, x.spl_db + 3, 1e-9);
                EXPECT_NEAR(s.spl_db, x.spl_db + 3, 1e-9);
                EXPECT_EQ(p.response_db, x.response_db);
                EXPECT_EQ(p.excursion_mm, x.excursion_mm);
            }
        }
    }
}

TEST(ExtendedResponse, DuctSpeedOnlyForAPortedBoxWithADuct) {
    const box ducted = ported_example();
    box no_duct = ducted;
    no_duct.duct = boolean::false_;
    // A closed box keeps a duct it had when it was ported; it has no air speed.
    box closed = ducted;
    closed.enclosure = enclosure_type::closed;
    closed.qloss = 10000;
    compute_response(closed);

    EXPECT_TRUE(has_port_velocity(ducted));
    EXPECT_TRUE(std::isfinite(extended_point_at(ducted, 40).port_velocity_m_s));
    for (const box& t : {no_duct, closed, closed_example()}) {
        EXPECT_FALSE(has_port_velocity(t));
        for (const extended_point& x : extended_response(t, {10, 40, 200}))
            EXPECT_TRUE(std::isnan(x.port_velocity_m_s));
    }
}

TEST(ExtendedResponse, FrequencyGrids) {
    const std::vector<double> linear = frequency_grid(10, 200, 0);
    ASSERT_EQ(linear.size(), 191u);
    for (int i = 0; i < 191; ++i)
        EXPECT_EQ(linear[i], 10 + i);
    EXPECT_EQ(frequency_grid(20, 20, 0), std::vector<double>{20});
    EXPECT_EQ(frequency_grid(10.5, 12.9, 0), (std::vector<double>{10.5, 11.5, 12.5}));

    struct octave_case {
        double from, to;
        int per_octave;
        std::size_t count;
        double last;
    };
    const octave_case octave_cases[] = {
        {10, 200, 3, 13, 160}, // 3 log2(20) = 12.97 steps
        {10, 160, 1, 5, 160},  // the last point exactly at the end
        {10, 160, 3, 13, 160}, // twelve thirds of an octave: still the end
        {20, 20000, 24, 240, 20 * std::pow(2.0, 239 / 24.0)},
        {15, 20, 12, 5, 15 * std::pow(2.0, 4 / 12.0)},
    };
    for (const octave_case& c : octave_cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " at " +
                     std::to_string(c.per_octave));
        const std::vector<double> grid = frequency_grid(c.from, c.to, c.per_octave);
        ASSERT_EQ(grid.size(), c.count);
        EXPECT_EQ(grid.front(), c.from);
        EXPECT_NEAR(grid.back(), c.last, 1e-9 * c.last);
        EXPECT_LE(grid.back(), c.to);
        for (std::size_t i = 1; i < grid.size(); ++i)
            EXPECT_NEAR(grid[i] / grid[i - 1], std::pow(2.0, 1.0 / c.per_octave), 1e-12);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int per_octave : {0, 3}) {
        EXPECT_TRUE(frequency_grid(200, 10, per_octave).empty()) << per_octave;
        EXPECT_TRUE(frequency_grid(0, 100, per_octave).empty()) << per_octave;
        EXPECT_TRUE(frequency_grid(-10, 100, per_octave).empty()) << per_octave;
        EXPECT_TRUE(frequency_grid(nan, 100, per_octave).empty()) << per_octave;
        EXPECT_TRUE(frequency_grid(10, nan, per_octave).empty()) << per_octave;
    }
}

TEST(ExtendedResponse, OddInputsGiveNumbersOrNaNNeverAnException) {
    // What cannot be computed is NaN. The one infinity allowed is no sound
    // at all: no amplifier voltage, or a box of no volume that holds the cone.
    struct odd_case {
        const char* what;
        void (*change)(box&);
        bool silent_spl, silent_response;
    };
    const odd_case cases[] = {
        {"fs 0", [](box& t) { t.s.fs = 0; }, false, false},
        {"fs negative", [](box& t) { t.s.fs = -30; }, false, false},
        {"qes 0", [](box& t) { t.s.qes = 0; }, false, false},
        {"qes negative", [](box& t) { t.s.qes = -0.3; }, false, false},
        {"vb 0", [](box& t) { t.vb = 0; }, true, true},
        {"vb negative", [](box& t) { t.vb = -1; }, false, false},
        {"amplifier 0", [](box& t) { t.amp_rms = 0; }, true, false},
    };
    const double minus_infinity = -std::numeric_limits<double>::infinity();
    auto number_or_nan = [](double v) { return !std::isinf(v); };
    for (const box& example : {ported_example(), closed_example()}) {
        for (const odd_case& c : cases) {
            box t = example;
            c.change(t);
            std::vector<extended_point> points;
            EXPECT_NO_THROW(points = extended_response(t, {10, 37.2358623, 200})) << c.what;
            for (const extended_point& x : points) {
                SCOPED_TRACE(std::string(c.what) + (is_ported(t) ? " ported " : " closed ") +
                             std::to_string(x.frequency_hz) + " Hz");
                const double values[] = {x.phase_deg,     x.group_delay_ms,
                                         x.excursion_mm,  x.port_velocity_m_s,
                                         x.impedance_ohm, x.impedance_phase_deg};
                for (double v : values)
                    EXPECT_TRUE(number_or_nan(v)) << v;
                EXPECT_EQ(std::isnan(x.impedance_ohm), std::isnan(x.impedance_phase_deg))
                    << x.impedance_ohm << " at " << x.impedance_phase_deg << " degrees";
                EXPECT_TRUE(number_or_nan(x.response_db) ||
                            (c.silent_response && x.response_db == minus_infinity))
                    << x.response_db;
                EXPECT_TRUE(number_or_nan(x.spl_db) || (c.silent_spl && x.spl_db == minus_infinity))
                    << x.spl_db;
            }
        }
    }
}

} // namespace
} // namespace tuneloft
