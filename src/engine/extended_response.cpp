#include "engine/extended_response.hpp"

#include "engine/transfer_coefficients.hpp"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace tuneloft {

namespace {

using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr double not_known = std::numeric_limits<double>::quiet_NaN();

double degrees(double radians) {
    return radians * 180.0 / pi;
}

double piston_area(const box& t) {
    double diameter = t.s.size * metres_per_inch;
    return pi / 4 * diameter * diameter;
}

// The magnitude of G at s = j x exactly as the classic curves compute it, so
// that response_db truncates to the stored response.
double transfer_magnitude(const transfer_coefficients& c, double x) {
    double x2 = std::pow(x, 2);
    double x4 = std::pow(x, 4);
    return x4 / std::sqrt(std::pow(x4 - c.a2 * x2 + 1, 2) +
                          std::pow(std::pow(x, 3) * c.a1 - c.a3 * x, 2));
}

// The denominator of G and its derivative at s = j x.
complex denominator(const transfer_coefficients& c, complex s) {
    return (((s + c.a1) * s + c.a2) * s + c.a3) * s + 1.0;
}
complex denominator_slope(const transfer_coefficients& c, complex s) {
    return ((4.0 * s + 3 * c.a1) * s + 2 * c.a2) * s + c.a3;
}

// The cone's excursion relative to its static displacement at the same
// voltage: |(1 + s/(QL sqrt h) + s^2/h) G(s) / s^4|.
double relative_excursion(const transfer_coefficients& c, const box& t, double x, double y) {
    return std::sqrt(std::pow(std::pow(x, 2) / c.h - 1, 2) + std::pow(x / t.qloss, 2) / c.h) * y /
           std::pow(x, 4);
}

// The impedance of one driver in its box (the voice coil's inductance left
// out): Re plus the motional impedance Bl^2 / Zm, Zm the cone's mechanical
// impedance with the box's air behind it; for a ported box the box's
// compliance in parallel with the port's mass tuned to fb and the leak of
// its Q loss.
complex one_driver_impedance(const box& t, const lumped_driver& d, double frequency) {
    double omega = 2 * pi * frequency;
    complex jw(0, omega);
    double cab =
        t.vb * cubic_metres_per_cubic_foot / (air_density * speed_of_sound * speed_of_sound);
    complex box_admittance = jw * cab;
    if (t.enclosure == enclosure_type::ported) {
        double omega_b = 2 * pi * t.fb;
        double map = 1 / (omega_b * omega_b * cab);
        double ral = t.qloss / (omega_b * cab);
        box_admittance += 1.0 / (jw * map) + 1.0 / ral;
    }
    complex zm = d.rms + jw * d.mms + 1.0 / (jw * d.cms) + d.sd * d.sd / box_admittance;
    return d.re + d.bl * d.bl / zm;
}

double wiring_factor(const box& t) {
    if (t.design_type == box_type::single)
        return 1;
    return t.wiring == wiring_type::parallel ? 0.5 : 2;
}

} // namespace

lumped_driver lumped_driver_of(const box& t) {
    return lumped_driver_of(t, piston_area(t));
}

lumped_driver lumped_driver_of(const box& t, double sd_m2) {
    lumped_driver d;
    double omega_s = 2 * pi * t.s.fs;
    d.re = t.s.re;
    d.sd = sd_m2;
    d.cms = t.vas * cubic_metres_per_cubic_foot /
            (air_density * speed_of_sound * speed_of_sound * d.sd * d.sd);
    d.mms = 1 / (omega_s * omega_s * d.cms);
    d.rms = omega_s * d.mms * (1 / t.s.qts - 1 / t.s.qes);
    d.bl = std::sqrt(omega_s * d.mms * t.s.re / t.s.qes);
    return d;
}

bool has_port_velocity(const box& t) {
    return t.enclosure == enclosure_type::ported && is_true(t.duct) && t.duct_area > 0;
}

extended_point extended_point_at(const box& t, double frequency) {
    transfer_coefficients c = coefficients_of(t);
    extended_point p;
    p.frequency_hz = frequency;
    double x = frequency / c.f1;
    double y = transfer_magnitude(c, x);
    complex s(0, x);
    complex d = denominator(c, s);
    p.response_db = 20 * std::log10(y);
    // G = s^4 / D and s^4 is real and positive on the axis.
    p.phase_deg = degrees(-std::arg(d));
    p.group_delay_ms = 1000 * std::real(denominator_slope(c, s) / d) / (2 * pi * c.f1);

    double e = amplifier_voltage(t);
    // A driver the constants cannot be formed for (a Qes of 0, say) gives no
    // level, excursion or impedance rather than infinities.
    bool driver_known = std::isfinite(level_constant(t)) && std::isfinite(displacement_per_volt(t));
    double two_drivers_db = t.design_type != box_type::single ? 3.0 : 0.0;
    p.spl_db = 20 * std::log10(level_constant(t) * y * e * 50000.0) + two_drivers_db;
    double excursion_m =
        peak_per_rms * displacement_per_volt(t) * e * relative_excursion(c, t, x, y);
    p.excursion_mm = 1000 * excursion_m;

    p.port_velocity_m_s = not_known;
    if (has_port_velocity(t)) {
        double r = frequency / t.fb;
        double port_share = 1 / std::abs(complex(1 - r * r, r / t.qloss));
        double duct_area = t.duct_area * metres_per_inch * metres_per_inch;
        p.port_velocity_m_s =
            2 * pi * frequency * excursion_m * piston_area(t) * port_share / duct_area;
    }

    complex z = one_driver_impedance(t, lumped_driver_of(t), frequency) * wiring_factor(t);
    p.impedance_ohm = std::abs(z);
    p.impedance_phase_deg = degrees(std::arg(z));
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()))
        p.impedance_ohm = p.impedance_phase_deg = not_known;
    if (!driver_known)
        p.spl_db = p.excursion_mm = p.port_velocity_m_s = not_known;
    return p;
}

std::vector<extended_point> extended_response(const box& t,
                                              const std::vector<double>& frequencies) {
    std::vector<extended_point> points;
    points.reserve(frequencies.size());
    for (double f : frequencies)
        points.push_back(extended_point_at(t, f));
    return points;
}

std::vector<double> frequency_grid(double from_hz, double to_hz, int points_per_octave) {
    std::vector<double> grid;
    if (!(from_hz > 0) || !(to_hz >= from_hz))
        return grid;
    if (points_per_octave <= 0) {
        for (int i = 0; from_hz + i <= to_hz; ++i)
            grid.push_back(from_hz + i);
        return grid;
    }
    for (int i = 0;; ++i) {
        double f = from_hz * std::exp2(static_cast<double>(i) / points_per_octave);
        if (f > to_hz * (1 + 1e-12))
            break;
        grid.push_back(f);
    }
    return grid;
}

} // namespace tuneloft
