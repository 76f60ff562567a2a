// The fit of a driver to its measured impedance, on synthetic measurements
// of drivers of known parameters (made from their masses, springs and
// resistances, with 0.5 % magnitude and 0.5 degree phase noise), the model's
// impedance against hand values, and the measurements it refuses.
#include "engine/impedance_fit.hpp"
#include "support/synthetic_impedance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tuneloft {
namespace {

using std::numbers::pi;
using testing::synthetic_driver;
using testing::synthetic_sweep;

// Parameters as a data sheet gives them; the coil by its reactance at
// 1 kHz (Le) and its exponent.
struct known_driver {
    const char* name;
    double fs, re, qms, qes, mms_g, le_mh, coil_n;
};

const known_driver known_drivers[] = {
    {"4-inch", 78, 3.3, 3.2, 0.55, 4.2, 0.25, 0.72},
    {"10-inch woofer", 28, 5.8, 4.5, 0.35, 50, 1.1, 0.68},
    {"15-inch subwoofer, high Le", 21, 3.4, 6.5, 0.38, 190, 3.5, 0.62},
    {"low Qms", 45, 6.2, 1.6, 0.62, 18, 0.6, 0.75},
    {"4-inch, plain inductance", 78, 3.3, 3.2, 0.55, 4.2, 0.25, 1},
    {"15-inch subwoofer, plain inductance", 21, 3.4, 6.5, 0.38, 190, 3.5, 1},
};

synthetic_driver synthetic_of(const known_driver& k) {
    return testing::synthetic_driver_of(k.fs, k.re, k.qms, k.qes, k.mms_g / 1000, k.le_mh / 1000,
                                        k.coil_n);
}

impedance_measurement measured(const synthetic_driver& d, const synthetic_sweep& sweep = {}) {
    measurement_reading r = parse_impedance_measurement(testing::synthetic_zma(d, sweep));
    EXPECT_EQ(r.problem.refusal, measurement_refusal::none) << "line " << r.problem.line;
    return r.measurement;
}

double relative_error(double value, double truth) {
    return std::abs(value / truth - 1);
}

void expect_thiele_small(const fit_result& r, const known_driver& k, double q_tolerance = 0.03) {
    ASSERT_EQ(r.refusal, fit_refusal::none);
    EXPECT_LT(relative_error(r.model.fs_hz, k.fs), 0.01);
    EXPECT_LT(relative_error(r.model.re_ohm, k.re), 0.02);
    EXPECT_LT(relative_error(r.model.qms, k.qms), q_tolerance);
    EXPECT_LT(relative_error(r.model.qes, k.qes), q_tolerance);
    EXPECT_LT(relative_error(r.qts, k.qes * k.qms / (k.qes + k.qms)), q_tolerance);
}

TEST(ImpedanceFit, KnownDriversComeBackWithinTheFigures) {
    for (bool with_phase : {true, false})
        for (const known_driver& k : known_drivers) {
            SCOPED_TRACE(std::string(k.name) + (with_phase ? "" : ", magnitude alone"));
            synthetic_sweep sweep;
            sweep.with_phase = with_phase;
            fit_result r = fit_driver_impedance(measured(synthetic_of(k), sweep));
            expect_thiele_small(r, k);
            EXPECT_EQ(r.magnitude_only, !with_phase);
            EXPECT_FALSE(r.re_held);
            // The coil is followed, a plain inductance as the lossy one.
            EXPECT_LT(relative_error(equivalent_inductance(r.model.voice_coil), k.le_mh / 1000),
                      0.03);
            EXPECT_NEAR(r.model.voice_coil.n, k.coil_n, 0.02);
            // What is left is the measurement's noise.
            EXPECT_GT(r.rms_error_percent, 0.4);
            EXPECT_LT(r.rms_error_percent, 0.6);
        }
}

TEST(ImpedanceFit, TheFittedModelReproducesTheMeasurementItCameFrom) {
    for (const known_driver& k : known_drivers) {
        SCOPED_TRACE(k.name);
        synthetic_driver d = synthetic_of(k);
        impedance_measurement m = measured(d);
        fit_result r = fit_driver_impedance(m);
        ASSERT_EQ(r.refusal, fit_refusal::none);
        impedance_measurement fitted = model_measurement(r.model, frequencies_of(m));
        ASSERT_EQ(fitted.points.size(), m.points.size());
        for (const impedance_point& p : fitted.points) {
            std::complex<double> truth = testing::synthetic_impedance(d, p.frequency_hz);
            ASSERT_LT(relative_error(p.magnitude_ohm, std::abs(truth)), 0.01) << p.frequency_hz;
            ASSERT_NEAR(p.phase_deg, std::arg(truth) * 180 / pi, 0.6) << p.frequency_hz;
        }
    }
}

TEST(ImpedanceFit, TheModelAgainstHandValues) {
    impedance_model m{40, 6, 5, 0.5, {}};
    // At fs the motional part is Res = Re Qms / Qes, real.
    std::complex<double> at_fs = model_impedance(m, 40);
    EXPECT_DOUBLE_EQ(at_fs.real(), 6 + 60);
    EXPECT_DOUBLE_EQ(at_fs.imag(), 0);
    // An octave above, 1 + j Qms (2 - 1/2) = 1 + 7.5 j.
    std::complex<double> above = model_impedance(m, 80) - 6.0;
    EXPECT_NEAR(above.real(), 60 / (1 + 7.5 * 7.5), 1e-12);
    EXPECT_NEAR(above.imag(), -60 * 7.5 / (1 + 7.5 * 7.5), 1e-12);

    // A plain inductance of 1 mH: j omega L exactly, and its own Le.
    m.voice_coil = plain_inductance(0.001);
    std::complex<double> coil =
        model_impedance(m, 1000) - model_impedance({40, 6, 5, 0.5, {}}, 1000);
    EXPECT_NEAR(coil.real(), 0, 1e-12);
    EXPECT_NEAR(coil.imag(), 2 * pi, 1e-12);
    EXPECT_DOUBLE_EQ(equivalent_inductance(m.voice_coil), 0.001);
    // A semi-inductance of n = 1/2: K sqrt(omega) at 45 degrees.
    voice_coil_model half{0.02, 0.5};
    std::complex<double> z = voice_coil_impedance(half, 1000);
    EXPECT_NEAR(std::abs(z), 0.02 * std::sqrt(2000 * pi), 1e-12);
    EXPECT_NEAR(std::arg(z), pi / 4, 1e-12);
    EXPECT_NEAR(equivalent_inductance(half),
                0.02 * std::sqrt(2000 * pi) / std::sqrt(2) / (2000 * pi), 1e-15);
    EXPECT_EQ(voice_coil_impedance({}, 1000), std::complex<double>(0));

    impedance_measurement points = model_measurement({40, 6, 5, 0.5, {}}, {40, 80});
    ASSERT_TRUE(points.has_phase);
    EXPECT_DOUBLE_EQ(points.points[0].magnitude_ohm, 66);
    EXPECT_DOUBLE_EQ(points.points[0].phase_deg, 0);
    EXPECT_EQ(points.points[1].frequency_hz, 80);
}

TEST(ImpedanceFit, AGivenReIsHeld) {
    const known_driver& woofer = known_drivers[1];
    impedance_measurement m = measured(synthetic_of(woofer));
    fit_result r = fit_driver_impedance(m, {5.8});
    expect_thiele_small(r, woofer);
    EXPECT_TRUE(r.re_held);
    EXPECT_EQ(r.model.re_ohm, 5.8);

    // A meter that reads 5 % low still gives a fit, one that follows less
    // well; Qes moves with Re, fs and Qms hardly.
    fit_result low = fit_driver_impedance(m, {5.51});
    ASSERT_EQ(low.refusal, fit_refusal::none);
    EXPECT_EQ(low.model.re_ohm, 5.51);
    EXPECT_GT(low.rms_error_percent, r.rms_error_percent);
    EXPECT_LT(relative_error(low.model.fs_hz, woofer.fs), 0.01);
    EXPECT_LT(relative_error(low.model.qms, woofer.qms), 0.03);

    // No magnitude is below Re: an Re 10 % above the lowest is not this
    // driver's.
    double lowest = m.points[0].magnitude_ohm;
    for (const impedance_point& p : m.points)
        lowest = std::min(lowest, p.magnitude_ohm);
    EXPECT_EQ(fit_driver_impedance(m, {lowest * 1.099}).refusal, fit_refusal::none);
    EXPECT_EQ(fit_driver_impedance(m, {lowest * 1.101}).refusal, fit_refusal::re_above_measurement);
    EXPECT_EQ(fit_driver_impedance(m, {-1}).refusal, fit_refusal::re_not_positive);
    EXPECT_EQ(fit_driver_impedance(m, {NAN}).refusal, fit_refusal::re_not_positive);
    EXPECT_EQ(fit_driver_impedance(m, {INFINITY}).refusal, fit_refusal::re_not_positive);
}

// A coil of another shape than the model's (an inductance in series with an
// L2 || R2 network) is followed less closely, but it does not pull the
// driver's parameters away.
TEST(ImpedanceFit, ACoilOfAnotherShapeLeavesTheDriverItsParameters) {
    for (const known_driver& k : {known_drivers[1], known_drivers[2]}) {
        SCOPED_TRACE(k.name);
        synthetic_driver d = synthetic_of(k);
        d.coil_k = 0.4e-3;
        d.coil_n = 1;
        d.coil_l2_h = 1.2e-3;
        d.coil_r2_ohm = 5;
        fit_result r = fit_driver_impedance(measured(d));
        expect_thiele_small(r, k);
        EXPECT_GT(r.rms_error_percent, 2);
    }
}

// An export of FFT bins (1 Hz apart) puts most of its points at the top of
// the band; each point weighs by its share of log frequency, so it is fitted
// and its error told as the same band in log steps. A coil the model does
// not quite follow leaves an error that grows towards the top, which an
// unweighted fit would follow there at the cost of the rest.
TEST(ImpedanceFit, ALinearlySpacedExportIsFittedAsALogSweep) {
    synthetic_sweep log_steps;
    log_steps.to_hz = 4000;
    synthetic_sweep fft_bins = log_steps;
    fft_bins.points = 3991;
    fft_bins.linear = true;
    for (const known_driver& k : {known_drivers[0], known_drivers[1]}) {
        SCOPED_TRACE(k.name);
        synthetic_driver d = synthetic_of(k);
        d.coil_l2_h = 0.5e-3;
        d.coil_r2_ohm = 4;
        fit_result logs = fit_driver_impedance(measured(d, log_steps));
        fit_result bins = fit_driver_impedance(measured(d, fft_bins));
        expect_thiele_small(bins, k);
        EXPECT_GT(logs.rms_error_percent, 2);
        EXPECT_NEAR(bins.rms_error_percent, logs.rms_error_percent, 0.1 * logs.rms_error_percent);
        EXPECT_NEAR(bins.model.voice_coil.n, logs.model.voice_coil.n, 0.02);
    }
}

// 40,000 bins half a hertz apart are fitted on most_fitted_points of them.
TEST(ImpedanceFit, ALongExportIsFittedOnPointsSpreadInLogFrequency) {
    synthetic_sweep fine_bins;
    fine_bins.points = 39981;
    fine_bins.linear = true;
    const known_driver& k = known_drivers[2];
    fit_result r = fit_driver_impedance(measured(synthetic_of(k), fine_bins));
    expect_thiele_small(r, k);
    EXPECT_NEAR(r.rms_error_percent, 0.5, 0.1);
}

TEST(ImpedanceFit, MeasurementsTheModelCannotTakeAreRefused) {
    synthetic_driver woofer = synthetic_of(known_drivers[1]);
    synthetic_driver resistor = woofer;
    resistor.bl_tm = 0;
    resistor.coil_k = 0;
    synthetic_driver resistor_and_coil = woofer;
    resistor_and_coil.bl_tm = 0;
    synthetic_driver ported = woofer;
    ported.box_m3 = 0.05;
    ported.port_hz = 30;
    ported.sd_m2 = 0.033;
    synthetic_sweep from_40_hz;
    from_40_hz.from_hz = 40;
    synthetic_sweep up_to_25_hz;
    up_to_25_hz.to_hz = 25;
    synthetic_sweep third_octaves;
    third_octaves.points = 32;

    struct refusal_case {
        const char* name;
        std::string text;
        measurement_refusal reading;
        fit_refusal fit;
    };
    const refusal_case cases[] = {
        {"a flat line", testing::synthetic_zma(resistor), measurement_refusal::none,
         fit_refusal::no_resonance},
        {"a resistor and a coil", testing::synthetic_zma(resistor_and_coil),
         measurement_refusal::none, fit_refusal::no_resonance},
        {"a band from above fs", testing::synthetic_zma(woofer, from_40_hz),
         measurement_refusal::none, fit_refusal::resonance_at_edge},
        {"a band below fs", testing::synthetic_zma(woofer, up_to_25_hz), measurement_refusal::none,
         fit_refusal::no_resonance},
        {"third-octave points", testing::synthetic_zma(woofer, third_octaves),
         measurement_refusal::none, fit_refusal::resonance_undersampled},
        {"a driver in a ported box", testing::synthetic_zma(ported), measurement_refusal::none,
         fit_refusal::poor_fit},
        {"too few points", "* short\n10 6 0\n28 60 0\n100 7 -30\n",
         measurement_refusal::too_few_points, fit_refusal::none},
        {"NaN", testing::synthetic_zma(woofer) + "20001 nan 0\n",
         measurement_refusal::value_not_finite, fit_refusal::none},
        {"negative ohms", "10 -6 0\n" + testing::synthetic_zma(woofer),
         measurement_refusal::magnitude_not_positive, fit_refusal::none},
        {"a file of text", "This is not a measurement.\nNor is this.\n",
         measurement_refusal::no_numeric_rows, fit_refusal::none},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        measurement_reading read = parse_impedance_measurement(c.text);
        ASSERT_EQ(read.problem.refusal, c.reading);
        if (c.reading != measurement_refusal::none)
            continue;
        fit_result r = fit_driver_impedance(read.measurement);
        EXPECT_EQ(r.refusal, c.fit);
        if (c.fit == fit_refusal::poor_fit) {
            EXPECT_GT(r.rms_error_percent, largest_fit_error_percent);
        }
    }
}

TEST(ImpedanceFit, AMeasurementMadeInCodeIsCheckedFirst) {
    impedance_measurement m = measured(synthetic_of(known_drivers[0]));
    m.points[100].magnitude_ohm = NAN;
    fit_result r = fit_driver_impedance(m);
    EXPECT_EQ(r.refusal, fit_refusal::measurement_invalid);
    EXPECT_EQ(r.measurement.refusal, measurement_refusal::value_not_finite);
    EXPECT_EQ(r.measurement.line, 101u);
}

} // namespace
} // namespace tuneloft
