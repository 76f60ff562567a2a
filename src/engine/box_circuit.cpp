#include "engine/box_circuit.hpp"

#include "engine/transfer_coefficients.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace tuneloft {

namespace {

using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
constexpr double not_known = std::numeric_limits<double>::quiet_NaN();
constexpr double reference_pressure = 20e-6; // Pa, 0 dB SPL
constexpr double distance_m = 1;

double air_compliance(double volume_m3) {
    return volume_m3 / (air_density * speed_of_sound * speed_of_sound);
}

// A chamber's air with a port tuned to `fb_hz` and the leak of its Q loss
// (none for a Q loss of 0): its acoustic admittance, and the port's mass.
struct vented_chamber {
    complex admittance;
    double port_mass = 0;
};

vented_chamber vented(double volume_m3, double fb_hz, double qloss, complex s) {
    double cab = air_compliance(volume_m3);
    double omega_b = 2 * pi * fb_hz;
    vented_chamber v;
    v.port_mass = 1 / (omega_b * omega_b * cab);
    v.admittance = s * cab + 1.0 / (s * v.port_mass);
    if (qloss > 0)
        v.admittance += omega_b * cab / qloss;
    return v;
}

// The acoustic admittance of the passive radiators together.
complex radiators_admittance(const passive_radiator& r, complex s) {
    complex one = r.rms + s * r.mms + 1.0 / (s * r.cms);
    return static_cast<double>(r.count) * r.sd * r.sd / one;
}

complex second_order_highpass(complex s, double omega_c, double q) {
    return s * s / (s * s + s * (omega_c / q) + omega_c * omega_c);
}

double degrees(double radians) {
    return radians * 180.0 / pi;
}

// The driver's passband pressure on an infinite baffle for `voltage`.
double passband_pressure(const box_circuit& c, double voltage) {
    const lumped_driver& d = c.driver;
    return air_density * d.bl * d.sd * voltage / (2 * pi * distance_m * d.re * d.mms);
}

} // namespace

std::complex<double> highpass_response(const highpass_filter& f, double frequency_hz) {
    if (f.order <= 0)
        return 1.0;
    complex s(0, 2 * pi * frequency_hz);
    double wc = 2 * pi * f.corner_hz;
    switch (f.order) {
    case 1:
        return s / (s + wc);
    case 2:
        return second_order_highpass(s, wc, f.q > 0 ? f.q : std::numbers::sqrt2 / 2);
    case 3:
        return s / (s + wc) * second_order_highpass(s, wc, 1.0);
    default:
        // Butterworth's fourth order: Q = 1 / (2 cos(pi/8)) and 1 / (2 cos(3 pi/8)).
        return second_order_highpass(s, wc, 1 / (2 * std::cos(pi / 8))) *
               second_order_highpass(s, wc, 1 / (2 * std::cos(3 * pi / 8)));
    }
}

box_circuit circuit_of(const box& t) {
    box_circuit c;
    c.kind = t.enclosure == enclosure_type::ported ? circuit_box::ported : circuit_box::closed;
    c.driver = lumped_driver_of(t);
    c.box_m3 = t.vb * cubic_metres_per_cubic_foot;
    if (c.kind == circuit_box::ported) {
        c.fb_hz = t.fb;
        c.qloss = t.qloss;
        if (has_port_velocity(t))
            c.port_area_m2 = t.duct_area * metres_per_inch * metres_per_inch;
    }
    c.voltage = amplifier_voltage(t);
    bool two = t.design_type != box_type::single;
    c.level_offset_db = two ? 3.0 : 0.0;
    c.impedance_factor = !two ? 1.0 : t.wiring == wiring_type::parallel ? 0.5 : 2.0;
    return c;
}

circuit_point solve_circuit(const box_circuit& c, double frequency_hz) {
    const lumped_driver& d = c.driver;
    double omega = 2 * pi * frequency_hz;
    complex s(0, omega);
    complex voltage = c.voltage * highpass_response(c.highpass, frequency_hz);

    // The chamber the cone drives with an acoustic admittance that may be
    // zero (a lossless port at its tuning, where the cone stands still): the
    // box behind it, or a bandpass box's front chamber. The sums below are
    // multiplied out by that admittance so that they stay finite there.
    complex chamber_admittance;
    complex other_side = 0.0; // a bandpass box's rear chamber, an impedance
    vented_chamber chamber;
    switch (c.kind) {
    case circuit_box::closed:
        chamber_admittance = s * air_compliance(c.box_m3);
        break;
    case circuit_box::ported:
        chamber = vented(c.box_m3, c.fb_hz, c.qloss, s);
        chamber_admittance = chamber.admittance;
        break;
    case circuit_box::passive:
        chamber_admittance = s * air_compliance(c.box_m3) + radiators_admittance(c.radiator, s);
        if (c.qloss > 0 && c.fb_hz > 0)
            chamber_admittance += 2 * pi * c.fb_hz * air_compliance(c.box_m3) / c.qloss;
        break;
    case circuit_box::bandpass4:
        chamber = vented(c.front_m3, c.fb_hz, c.qloss, s);
        chamber_admittance = chamber.admittance;
        other_side = 1.0 / (s * air_compliance(c.box_m3));
        break;
    }
    const complex& y = chamber_admittance;
    double sd2 = d.sd * d.sd;
    complex cone = d.rms + s * d.mms + 1.0 / (s * d.cms) + sd2 * other_side;
    // The chamber's pressure per unit of the cone's flow into it is 1/y; its
    // pressure itself is the cone's flow over y. The force is Bl V / Ze and
    // the electrical damping Bl^2 / Ze, Ze the coil's resistance and, where
    // the driver has one, its voice coil in series. Without a coil Ze stays
    // a real number: dividing by it as a complex one could move the last bit
    // of every result of a driver that has none.
    complex chamber_pressure;
    complex coil = 0.0;
    if (d.voice_coil.k == 0) {
        complex force = d.bl * voltage / d.re;
        chamber_pressure = d.sd * force / (y * (cone + d.bl * d.bl / d.re) + sd2);
    } else {
        coil = voice_coil_impedance(d.voice_coil, frequency_hz);
        complex ze = d.re + coil;
        chamber_pressure = d.sd * (d.bl * voltage / ze) / (y * (cone + d.bl * d.bl / ze) + sd2);
    }
    circuit_point p;
    p.frequency_hz = frequency_hz;
    complex cone_flow = chamber_pressure * y;
    p.cone_velocity = cone_flow / d.sd;

    complex radiated = cone_flow;
    switch (c.kind) {
    case circuit_box::closed:
        break;
    case circuit_box::ported:
    case circuit_box::passive:
        // The box's pressure (the cone draws air out of it as it moves out)
        // drives the port or the radiators and the leak, all out into the
        // room: what radiates is the cone's flow less what the box's air
        // takes up.
        p.vent_flow = -chamber_pressure * (c.kind == circuit_box::ported
                                               ? 1.0 / (s * chamber.port_mass)
                                               : radiators_admittance(c.radiator, s));
        radiated = s * air_compliance(c.box_m3) * chamber_pressure;
        break;
    case circuit_box::bandpass4:
        // Only the front chamber radiates, through its port and its leak.
        p.vent_flow = chamber_pressure / (s * chamber.port_mass);
        radiated = cone_flow - s * air_compliance(c.front_m3) * chamber_pressure;
        break;
    }
    p.pressure = s * air_density * radiated / (2 * pi * distance_m);
    // Bl^2 over the cone's mechanical impedance with the chamber's air.
    complex motional = d.bl * d.bl * y / (y * cone + sd2);
    p.impedance = d.voice_coil.k == 0 ? (d.re + motional) * c.impedance_factor
                                      : (d.re + coil + motional) * c.impedance_factor;
    return p;
}

point_levels levels_of(const box_circuit& c, const circuit_point& p) {
    double omega = 2 * pi * p.frequency_hz;
    point_levels l;
    l.spl_db = 20 * std::log10(std::abs(p.pressure) / reference_pressure) + c.level_offset_db;
    l.excursion_mm = peak_per_rms * 1000 * std::abs(p.cone_velocity) / omega;
    l.vent_flow_m3_s = peak_per_rms * std::abs(p.vent_flow);
    l.radiator_excursion_mm = not_known;
    if (c.kind == circuit_box::passive && c.radiator.count > 0)
        l.radiator_excursion_mm = peak_per_rms * 1000 * std::abs(p.vent_flow) /
                                  (c.radiator.count * c.radiator.sd * omega);
    return l;
}

double port_velocity_m_s(const box_circuit& c, const point_levels& levels) {
    if ((c.kind == circuit_box::ported || c.kind == circuit_box::bandpass4) && c.port_area_m2 > 0)
        return levels.vent_flow_m3_s / c.port_area_m2;
    return not_known;
}

circuit_quantities circuit_levels_at(const box_circuit& c, double frequency_hz) {
    circuit_point p = solve_circuit(c, frequency_hz);
    point_levels levels = levels_of(c, p);
    circuit_quantities q;
    extended_point& x = q.point;
    x.frequency_hz = frequency_hz;
    x.response_db = 20 * std::log10(std::abs(p.pressure) / passband_pressure(c, c.voltage));
    x.phase_deg = degrees(std::arg(p.pressure));
    x.spl_db = levels.spl_db;
    x.excursion_mm = levels.excursion_mm;
    x.port_velocity_m_s = port_velocity_m_s(c, levels);
    q.radiator_excursion_mm = levels.radiator_excursion_mm;
    x.impedance_ohm = std::abs(p.impedance);
    x.impedance_phase_deg = degrees(std::arg(p.impedance));
    return q;
}

circuit_quantities circuit_quantities_at(const box_circuit& c, double frequency_hz) {
    circuit_quantities q = circuit_levels_at(c, frequency_hz);
    // -d(phase)/d(omega) from the phase a small step either side.
    double step = frequency_hz * 1e-5;
    complex below = solve_circuit(c, frequency_hz - step).pressure;
    complex above = solve_circuit(c, frequency_hz + step).pressure;
    q.point.group_delay_ms = -1000 * std::arg(above / below) / (2 * pi * 2 * step);
    return q;
}

std::vector<extended_point> circuit_response(const box_circuit& c,
                                             const std::vector<double>& frequencies) {
    std::vector<extended_point> points;
    points.reserve(frequencies.size());
    for (double f : frequencies)
        points.push_back(circuit_quantities_at(c, f).point);
    return points;
}

double driver_vas_m3(const lumped_driver& d) {
    return d.cms * (air_density * speed_of_sound * speed_of_sound) * d.sd * d.sd;
}

double radiator_tuning_hz(const box_circuit& c) {
    const passive_radiator& r = c.radiator;
    if (r.count <= 0 || !(r.sd > 0))
        return not_known;
    double acoustic_mass = r.mms / (r.sd * r.sd * r.count);
    double acoustic_compliance = r.cms * r.sd * r.sd * r.count;
    double box = air_compliance(c.box_m3);
    double tuning = std::sqrt((1 / box + 1 / acoustic_compliance) / acoustic_mass) / (2 * pi);
    return std::isfinite(tuning) ? tuning : not_known;
}

} // namespace tuneloft
