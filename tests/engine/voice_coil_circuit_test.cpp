// The voice coil in the box circuit, against what stands outside it: the
// impedance of the lumped elements with the coil in series (the fit's
// synthetic measurements compute it on their own), the closed box's textbook
// circuit at voltage drive with Re + Zvc in place of Re, and the limit above
// the cone's resonance, where the response falls as Re / (Re + Zvc) does.
// Beside them, the driver's extras as the design takes them: the piston, and
// the agreement of a given Bl and Mms with the record.
#include "engine/box_circuit.hpp"
#include "engine/driver_extras.hpp"
#include "engine/voice_coil.hpp"
#include "support/synthetic_impedance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace tuneloft {
namespace {

using complex = std::complex<double>;
using std::numbers::pi;

constexpr double rho_air = 1.18;
constexpr double rho_c2_air = 1.18 * 345.0 * 345.0; // rho c^2

// A 10-inch woofer: fs 28 Hz, Re 5.8 ohms, Qms 4.5, Qes 0.35, Mms 50 g,
// Sd 330 cm^2.
testing::synthetic_driver coil_woofer(double le_h, double n) {
    testing::synthetic_driver d = testing::synthetic_driver_of(28, 5.8, 4.5, 0.35, 0.050, le_h, n);
    d.sd_m2 = 0.033;
    return d;
}

lumped_driver lumped_of_synthetic(const testing::synthetic_driver& s) {
    lumped_driver d;
    d.re = s.re_ohm;
    d.bl = s.bl_tm;
    d.mms = s.mms_kg;
    d.cms = s.cms_m_per_n;
    d.rms = s.rms_kg_s;
    d.sd = s.sd_m2;
    d.voice_coil = {s.coil_k, s.coil_n};
    return d;
}

box_circuit coil_circuit(const testing::synthetic_driver& s, circuit_box kind) {
    box_circuit c;
    c.kind = kind;
    c.driver = lumped_of_synthetic(s);
    c.box_m3 = s.box_m3;
    c.fb_hz = s.port_hz;
    c.qloss = kind == circuit_box::ported ? 7 : 0;
    c.voltage = 2.83;
    return c;
}

double coil_sweep_step(int i, int count, double from, double to) {
    return from * std::pow(to / from, static_cast<double>(i) / (count - 1));
}

TEST(VoiceCoilCircuit, ImpedanceIsTheLumpedElementsWithTheCoilInSeries) {
    struct coil_case {
        const char* name;
        double le_h;
        double n;
        double box_m3;
        double port_hz;
    };
    const coil_case cases[] = {
        {"semi-inductance, closed", 0.0011, 0.68, 0.040, 0},
        {"plain inductance, closed", 0.0009, 1, 0.040, 0},
        {"semi-inductance, ported", 0.0011, 0.68, 0.060, 30},
    };
    for (const coil_case& k : cases) {
        testing::synthetic_driver s = coil_woofer(k.le_h, k.n);
        s.box_m3 = k.box_m3;
        s.port_hz = k.port_hz;
        box_circuit c = coil_circuit(s, k.port_hz > 0 ? circuit_box::ported : circuit_box::closed);
        for (int i = 0; i < 40; ++i) {
            double f = coil_sweep_step(i, 40, 10, 20000);
            complex expected = testing::synthetic_impedance(s, f);
            complex z = solve_circuit(c, f).impedance;
            EXPECT_NEAR(std::abs(z - expected) / std::abs(expected), 0, 1e-9) << k.name << " " << f;
        }
    }
}

// The closed box by hand: the cone's velocity is the force over the
// mechanical impedance with the box's air and the electrical damping,
// v = (Bl V / Ze) / (Zm + Sd^2 / (j w Cab) + Bl^2 / Ze), Ze = Re + Zvc; the
// pressure at 1 m in half space j w rho Sd v / (2 pi).
TEST(VoiceCoilCircuit, ClosedBoxAgreesWithItsTextbookCircuitAtVoltageDrive) {
    testing::synthetic_driver s = coil_woofer(0.0011, 0.68);
    s.box_m3 = 0.040;
    box_circuit c = coil_circuit(s, circuit_box::closed);
    for (int i = 0; i < 30; ++i) {
        double f = coil_sweep_step(i, 30, 10, 10000);
        complex jw(0, 2 * pi * f);
        complex ze = s.re_ohm + s.coil_k * std::pow(jw, s.coil_n);
        complex zm = s.rms_kg_s + jw * s.mms_kg + 1.0 / (jw * s.cms_m_per_n) +
                     s.sd_m2 * s.sd_m2 * rho_c2_air / (jw * s.box_m3);
        complex velocity = s.bl_tm * c.voltage / ze / (zm + s.bl_tm * s.bl_tm / ze);
        complex pressure = jw * rho_air * s.sd_m2 * velocity / (2 * pi);
        double excursion_mm = std::sqrt(2.0) * std::abs(velocity) / std::abs(jw) * 1000;

        extended_point p = circuit_quantities_at(c, f).point;
        EXPECT_NEAR(p.spl_db, 20 * std::log10(std::abs(pressure) / 2e-5), 1e-9) << f;
        EXPECT_NEAR(p.excursion_mm, excursion_mm, 1e-9 * excursion_mm) << f;
        double phase = std::arg(pressure) * 180 / pi;
        EXPECT_NEAR(std::remainder(p.phase_deg - phase, 360.0), 0, 1e-7) << f;
    }
}

// Well above resonance the cone is mass-controlled, Zm = Rms + j w Mms (the
// springs of the suspension and the box left out, (fc / f)^2 of it), and
// v = Bl V / (Ze Zm + Bl^2): the response relative to the passband without
// the coil is (Re Zm + Bl^2) / (Ze Zm + Bl^2) times that of the driver
// without it, which is 0 dB there. Of a plain inductance, that falls towards
// Re / (Re + j w Le): -3 dB near Re / (2 pi Le), the phase towards -90 degrees.
TEST(VoiceCoilCircuit, AboveResonanceTheResponseFallsAsReOverReAndTheCoil) {
    const double le = 0.001;
    testing::synthetic_driver s = coil_woofer(le, 1);
    s.box_m3 = 0.040;
    box_circuit coil = coil_circuit(s, circuit_box::closed);
    box_circuit bare = coil;
    bare.driver.voice_coil = {};
    auto ratio = [&](double f) {
        complex jw(0, 2 * pi * f);
        complex zm = s.rms_kg_s + jw * s.mms_kg;
        double bl2 = s.bl_tm * s.bl_tm;
        return (s.re_ohm * zm + bl2) / ((s.re_ohm + jw * le) * zm + bl2);
    };
    for (double f : {3000.0, 5000.0, 10000.0, 20000.0}) {
        extended_point with = circuit_quantities_at(coil, f).point;
        extended_point without = circuit_quantities_at(bare, f).point;
        EXPECT_NEAR(without.response_db, 0, 0.01) << f;
        EXPECT_NEAR(with.response_db, 20 * std::log10(std::abs(ratio(f))), 0.01) << f;
        EXPECT_NEAR(with.phase_deg - without.phase_deg, std::arg(ratio(f)) * 180 / pi, 0.05) << f;
        double step = f * 1e-4;
        double delay_ms = -1000 * std::arg(ratio(f + step) / ratio(f - step)) / (2 * pi * 2 * step);
        EXPECT_NEAR(with.group_delay_ms - without.group_delay_ms, delay_ms, 0.01 * delay_ms) << f;
    }
    double corner = s.re_ohm / (2 * pi * le);
    EXPECT_NEAR(circuit_quantities_at(coil, 4 * corner).point.response_db,
                20 * std::log10(1 / std::sqrt(17.0)), 0.3);
    EXPECT_LT(circuit_quantities_at(coil, 20000).point.phase_deg -
                  circuit_quantities_at(bare, 20000).point.phase_deg,
              -85);
}

driver plain_record(double fs, double qes, double qts, double vas_ft3, double re, double size_in) {
    driver d{};
    std::strcpy(d.brand, "Test");
    d.fs = fs;
    d.qes = qes;
    d.qts = qts;
    d.qms = qts * qes / (qes - qts);
    d.vas = vas_ft3;
    d.re = re;
    d.size = size_in;
    return d;
}

// A given Sd is the piston: Cms = Vas / (rho c^2 Sd^2), Mms = 1 / (w^2 Cms),
// Bl = sqrt(w Mms Re / Qes); the Q values and so the shape stay.
TEST(DriverExtras, AGivenPistonSetsTheMassAndForceFactorFromTheRecord) {
    box t{};
    t.s = plain_record(28, 0.35, 0.324, 2, 5.8, 10);
    t.vas = t.s.vas;
    driver_extras x;
    x.sd_m2 = 0.033;
    lumped_driver d = lumped_driver_of(t, x);
    double vas_m3 = 2 * 0.028316846592;
    double cms = vas_m3 / (rho_c2_air * 0.033 * 0.033);
    double w = 2 * pi * 28;
    double mms = 1 / (w * w * cms);
    EXPECT_DOUBLE_EQ(d.sd, 0.033);
    EXPECT_NEAR(d.cms, cms, 1e-12 * cms);
    EXPECT_NEAR(d.mms, mms, 1e-12 * mms);
    EXPECT_NEAR(d.bl, std::sqrt(w * mms * 5.8 / 0.35), 1e-9);
    EXPECT_NEAR(d.rms, w * mms * (1 / 0.324 - 1 / 0.35), 1e-9);
    EXPECT_EQ(d.voice_coil.k, 0);

    // Without extras, exactly the record's driver.
    lumped_driver plain = lumped_driver_of(t, driver_extras{});
    lumped_driver reference = lumped_driver_of(t);
    EXPECT_EQ(std::memcmp(&plain, &reference, sizeof plain), 0);

    // Bl and Mms within 5 % of the record's agree; further, they do not.
    x.mms_kg = mms * 1.04;
    x.bl_tm = std::sqrt(w * mms * 5.8 / 0.35) * 0.94;
    extras_agreement a = agreement_of(t.s, x);
    EXPECT_NEAR(a.record_mms_kg, mms, 1e-12 * mms);
    EXPECT_FALSE(a.mms_disagrees);
    EXPECT_TRUE(a.bl_disagrees);
}

TEST(DriverExtras, ValuesOutOfRangeAreRefused) {
    struct refusal_case {
        const char* name;
        driver_extras x;
        extras_refusal refusal;
    };
    const refusal_case cases[] = {
        {"none given", {}, extras_refusal::none},
        {"a lossy coil", {{0.03, 0.7}, 7, 0.03, 0.02}, extras_refusal::none},
        {"a negative K", {{-0.001, 1}, 0, 0, 0}, extras_refusal::voice_coil_not_usable},
        {"an infinite K", {{INFINITY, 1}, 0, 0, 0}, extras_refusal::voice_coil_not_usable},
        {"n above 1", {{0.001, 1.2}, 0, 0, 0}, extras_refusal::voice_coil_not_usable},
        {"n of 0", {{0.001, 0}, 0, 0, 0}, extras_refusal::voice_coil_not_usable},
        {"a negative Bl", {{}, -7, 0, 0}, extras_refusal::bl_not_positive},
        {"a NaN Mms", {{}, 0, NAN, 0}, extras_refusal::mms_not_positive},
        {"a negative Sd", {{}, 0, 0, -0.01}, extras_refusal::sd_not_positive},
    };
    for (const refusal_case& c : cases)
        EXPECT_EQ(check_extras(c.x), c.refusal) << c.name;
}

} // namespace
} // namespace tuneloft
