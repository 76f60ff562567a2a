#include "engine/response.hpp"

#include "engine/design_values.hpp"
#include "engine/int16_conversion.hpp"
#include "engine/transfer_coefficients.hpp"

#include <cmath>

namespace tuneloft {

namespace {

// The model's working quantities, one set for each computation.
struct response_model {
    int frequency = 0; // Hz, 10 to 200
    int base = 0;      // tenths of a dB added for two drivers
    double h = 0;      // tuning ratio fb / fs (0.0001 for a closed box)
    double h2 = 0;     // sqrt(h)
    double alpha = 0;  // compliance ratio vas / vb
    double a1 = 0, a2 = 0, a3 = 0;
    double f1 = 0; // normalising frequency, Hz
    double f = 0, f2 = 0, f4 = 0;
    double y = 0; // magnitude of the transfer function
    int cutoff = 0, halfcutoff = 0;
    double e = 0;  // amplifier voltage across one driver
    double k = 0;  // level constant
    double k1 = 0; // static cone displacement per volt, metres
    double y1 = 0; // relative cone excursion
    double e1 = 0; // voltage applied at this frequency
};

constexpr int lowest_frequency = 10;
constexpr int highest_frequency = 200;

void set_up(response_model& m, const box& t) {
    m.base = t.design_type != box_type::single ? 30 : 0;
    m.e = amplifier_voltage(t);
    m.k = level_constant(t);
    m.k1 = displacement_per_volt(t);
    transfer_coefficients c = coefficients_of(t);
    m.h = c.h;
    m.alpha = c.alpha;
    m.h2 = c.h2;
    m.a1 = c.a1;
    m.a2 = c.a2;
    m.a3 = c.a3;
    m.f1 = c.f1;
}

// The magnitude of s^4 / (s^4 + a1 s^3 + a2 s^2 + a3 s + 1) at s = j f.
void transfer_magnitude(response_model& m) {
    m.f = m.frequency / m.f1;
    m.f2 = std::pow(m.f, 2);
    m.f4 = std::pow(m.f, 4);
    m.y = m.f4 / std::sqrt(std::pow(m.f4 - m.a2 * m.f2 + 1, 2) +
                           std::pow(std::pow(m.f, 3) * m.a1 - m.a3 * m.f, 2));
}

// The drive voltage: the amplifier's, unless that would move the cone beyond
// xmax.
void limited_voltage(response_model& m, const box& t) {
    m.y1 = std::sqrt(std::pow(m.f2 / m.h - 1, 2) + std::pow(m.f / t.qloss, 2) / m.h) * m.y / m.f4;
    m.e1 = t.s.xmax / m.k1 / m.y1 / 39.37;
    if (!(m.e > m.e1))
        m.e1 = m.e;
}

void store_power_limited(const response_model& m, box& t, int i) {
    t.maxpower[i] = to_int16(std::pow(m.e1, 2.0) / t.s.re);
    t.maxresponse[i] = to_int16(200 * std::log10(m.k * m.y * m.e1 * 50000.0) + m.base);
}

// Whole decibels per octave below f3. Where the octave below f3 is not all
// on the grid (a cut-off of 11 to 18 Hz), the fall down to 10 Hz is scaled
// to a full octave; where f3 itself is off the grid, 0.
double slope_below(response_model& m, const box& t) {
    m.cutoff = to_int16(t.f3 - lowest_frequency);
    m.halfcutoff = to_int16(t.f3 / 2 - lowest_frequency);
    if (m.cutoff < 1 || m.cutoff >= curve_points)
        return 0;
    if (m.halfcutoff >= 0)
        return (t.response[m.cutoff] - t.response[m.halfcutoff]) / 10;
    double fall = (t.response[m.cutoff] - t.response[0]) / 10.0;
    double octaves =
        std::log2((m.cutoff + lowest_frequency) / static_cast<double>(lowest_frequency));
    return to_int16(fall / octaves);
}

} // namespace

void compute_response(box& t) {
    response_model m;
    set_up(m, t);
    for (m.frequency = lowest_frequency; m.frequency <= highest_frequency; ++m.frequency) {
        int i = m.frequency - lowest_frequency;
        transfer_magnitude(m);
        limited_voltage(m, t);
        t.response[i] = to_int16(200 * std::log10(m.y));
        if (t.response[i] < -30)
            t.f3 = m.frequency;
        store_power_limited(m, t, i);
    }
    clear_non_finite_values(t);
    t.slope = slope_below(m, t);
}

void compute_response_power(box& t) {
    response_model m;
    set_up(m, t);
    for (m.frequency = lowest_frequency; m.frequency <= highest_frequency; ++m.frequency) {
        transfer_magnitude(m);
        limited_voltage(m, t);
        store_power_limited(m, t, m.frequency - lowest_frequency);
    }
}

bool response_is_finite(const box& t) {
    response_model m;
    set_up(m, t);
    for (m.frequency = lowest_frequency; m.frequency <= highest_frequency; ++m.frequency) {
        transfer_magnitude(m);
        if (!std::isfinite(m.y))
            return false;
    }
    return true;
}

bool response_lost(const box& before, const box& after) {
    return response_is_finite(before) && !response_is_finite(after);
}

} // namespace tuneloft
