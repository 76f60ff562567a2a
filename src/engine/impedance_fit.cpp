#include "engine/impedance_fit.hpp"

#include "engine/driver_formulas.hpp"
#include "engine/least_squares.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tuneloft {

namespace {

using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// The fitted parameters. Logarithms keep fs, the Q and the resistances
// positive; the coil's exponent is n = n0 + (1 - n0) sin^2 u, which keeps
// it within [n0, 1] with no bound for the solver to meet. The coil's size
// is fitted as its impedance at 1 kHz, Kr = K (2 pi 1000)^n, since K itself
// moves by decades as n moves and the two would hardly be told apart.
enum parameter : std::size_t { log_fs, log_qms, log_res, log_kr, exponent_angle, log_re };
using parameter_set = std::array<double, 6>;

// Measured coils have n of 0.5 to 0.9. Towards 0 the coil becomes a second
// resistance in series, which no measurement tells from Re, and a fit of a
// coil too small to see would slide there and take some of Re with it.
constexpr double lowest_coil_exponent = 0.25;

// The band up to this many times fs is the driver's (see the fit).
constexpr double driver_band_factor = 4;
// A fit whose error exceeds its point-to-point scatter by this factor has
// left something smooth unexplained.
constexpr double noise_excess = 1.1;

double coil_exponent(double u) {
    return lowest_coil_exponent + (1 - lowest_coil_exponent) * std::sin(u) * std::sin(u);
}

struct fit_point {
    double frequency_hz = 0;
    double log_per_khz = 0; // ln(f / 1 kHz)
    complex measured;
    double magnitude = 0;
    double weight = 0; // the point's share of its band in log frequency
    double scale = 0;  // sqrt(weight) / |measured|
};

// The measurement's first `count` points, each weighing by half the log
// distance to each neighbour, the weights of the band summing to 1.
std::vector<fit_point> band_points(const impedance_measurement& m, std::size_t count) {
    std::vector<fit_point> points(count);
    double total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const impedance_point& source = m.points[i];
        fit_point& p = points[i];
        p.frequency_hz = source.frequency_hz;
        p.log_per_khz = std::log(source.frequency_hz / equivalent_inductance_hz);
        p.measured = m.has_phase ? complex_impedance(source) : complex(source.magnitude_ohm);
        p.magnitude = source.magnitude_ohm;
        double below = std::log(m.points[i > 0 ? i - 1 : i].frequency_hz);
        double above = std::log(m.points[i + 1 < count ? i + 1 : i].frequency_hz);
        p.weight = (above - below) / 2;
        total += p.weight;
    }
    for (fit_point& p : points) {
        p.weight /= total;
        p.scale = std::sqrt(p.weight) / p.magnitude;
    }
    return points;
}

struct resonance_estimate {
    fit_refusal refusal = fit_refusal::none;
    std::size_t peak = 0;
    double fs_hz = 0;
    double peak_ohm = 0;
    double low_hz = 0; // where the magnitude crosses the -3 dB level below and above the peak
    double high_hz = 0;
};

// The frequency between points i and i + 1 where the magnitude crosses
// `level`, on a log-frequency axis.
double crossing(const std::vector<fit_point>& p, std::size_t i, double level) {
    double a = p[i].magnitude;
    double b = p[i + 1].magnitude;
    double t = a == b ? 0.5 : (level - a) / (b - a);
    return std::exp(std::log(p[i].frequency_hz) +
                    t * (std::log(p[i + 1].frequency_hz) - std::log(p[i].frequency_hz)));
}

// The resonance is the highest point that stands well above the lowest
// magnitude and from which the curve falls to the -3 dB level (the
// geometric mean of it and the lowest magnitude) on both sides inside the
// band. A curve that only falls from the band's low end has its resonance
// at or below that end; a rise at the top end is the voice coil's.
resonance_estimate find_resonance(const std::vector<fit_point>& p, double lowest) {
    std::size_t n = p.size();
    std::vector<double> min_above(n);
    double m = p[n - 1].magnitude;
    for (std::size_t i = n; i-- > 0;) {
        min_above[i] = m;
        m = std::min(m, p[i].magnitude);
    }
    resonance_estimate r;
    bool found = false;
    double min_below = p[0].magnitude;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        double z = p[i].magnitude;
        double level = std::sqrt(z * lowest);
        if (z >= smallest_peak_ratio * lowest && min_below <= level && min_above[i] <= level &&
            (!found || z > r.peak_ohm)) {
            found = true;
            r.peak = i;
            r.peak_ohm = z;
        }
        min_below = std::min(min_below, z);
    }
    if (!found) {
        double z = p[0].magnitude;
        bool falls_from_low_end =
            z >= smallest_peak_ratio * lowest && min_above[0] <= std::sqrt(z * lowest);
        r.refusal = falls_from_low_end ? fit_refusal::resonance_at_edge : fit_refusal::no_resonance;
        return r;
    }

    double level = std::sqrt(r.peak_ohm * lowest);
    std::size_t below = r.peak;
    while (p[below].magnitude > level)
        --below;
    std::size_t above = r.peak;
    while (p[above].magnitude > level)
        ++above;
    if (static_cast<int>(above - below) - 1 < fewest_points_across_resonance) {
        r.refusal = fit_refusal::resonance_undersampled;
        return r;
    }
    r.low_hz = crossing(p, below, level);
    r.high_hz = crossing(p, above - 1, level);

    // The top of a parabola through the peak and its neighbours, in log f.
    double x0 = std::log(p[r.peak - 1].frequency_hz);
    double x1 = std::log(p[r.peak].frequency_hz);
    double x2 = std::log(p[r.peak + 1].frequency_hz);
    double y0 = p[r.peak - 1].magnitude;
    double y1 = r.peak_ohm;
    double y2 = p[r.peak + 1].magnitude;
    double d01 = (y1 - y0) / (x1 - x0);
    double d12 = (y2 - y1) / (x2 - x1);
    double curvature = (d12 - d01) / (x2 - x0);
    double top = curvature < 0 ? (x0 + x1) / 2 - d01 / (2 * curvature) : x1;
    r.fs_hz = std::exp(std::clamp(top, x0, x2));
    return r;
}

// The coil's start: the angle of what the start's motional part leaves of
// the impedance at the band's top gives n (0.7 without phase), and its
// magnitude there Kr; a top that shows no rise gives a small coil.
void start_voice_coil(const std::vector<fit_point>& p, bool has_phase, double re, double res,
                      double qms, double fs, parameter_set& start) {
    const fit_point& top = p.back();
    double x = top.frequency_hz / fs - fs / top.frequency_hz;
    complex fixed = re + res / complex(1, qms * x);
    double n = 0.7;
    if (has_phase) {
        double angle = std::arg(top.measured - fixed);
        n = std::clamp(angle / (pi / 2), 0.3, 0.95);
    }
    complex e = std::polar(std::exp(n * top.log_per_khz), n * pi / 2);
    double b = std::real(std::conj(fixed) * e);
    double e2 = std::norm(e);
    double c = std::norm(fixed) - top.magnitude * top.magnitude;
    double discriminant = b * b - e2 * c;
    double kr = 0.05 * re / std::abs(e);
    if (c < 0 && discriminant > 0)
        kr = std::max(kr, (-b + std::sqrt(discriminant)) / e2);
    start[log_kr] = std::log(kr);
    start[exponent_angle] =
        std::asin(std::sqrt((n - lowest_coil_exponent) / (1 - lowest_coil_exponent)));
}

// The residuals: the model's relative error at each point of a band (real
// and imaginary parts, or the magnitude's), and their derivatives with
// respect to the parameters being fitted; the others keep their values.
struct impedance_residuals {
    std::vector<fit_point> points;
    bool has_phase = true;
    parameter_set values;
    std::vector<std::size_t> fitted;

    std::size_t count() const { return has_phase ? 2 * points.size() : points.size(); }

    std::vector<double> start() const {
        std::vector<double> q;
        for (std::size_t k : fitted)
            q.push_back(values[k]);
        return q;
    }

    parameter_set all(const std::vector<double>& q) const {
        parameter_set p = values;
        for (std::size_t k = 0; k < fitted.size(); ++k)
            p[fitted[k]] = q[k];
        return p;
    }

    void operator()(const std::vector<double>& q, std::vector<double>& r,
                    std::vector<double>* jacobian) const {
        parameter_set p = all(q);
        double fs = std::exp(p[log_fs]);
        double qms = std::exp(p[log_qms]);
        double res = std::exp(p[log_res]);
        double kr = std::exp(p[log_kr]);
        double n = coil_exponent(p[exponent_angle]);
        double dn_du = (1 - lowest_coil_exponent) * std::sin(2 * p[exponent_angle]);
        double re = std::exp(p[log_re]);
        complex coil_angle = std::polar(1.0, n * pi / 2);
        complex jq(0, qms);
        std::size_t columns = fitted.size();
        complex dz[6];
        for (std::size_t i = 0; i < points.size(); ++i) {
            const fit_point& point = points[i];
            double ratio = point.frequency_hz / fs;
            double x = ratio - 1 / ratio;
            complex d = 1.0 + jq * x;
            complex motional = res / d;
            complex coil = kr * std::exp(n * point.log_per_khz) * coil_angle;
            complex z = re + coil + motional;
            if (jacobian) {
                dz[log_fs] = motional * jq * (ratio + 1 / ratio) / d;
                dz[log_qms] = -motional * jq * x / d;
                dz[log_res] = motional;
                dz[log_kr] = coil;
                dz[exponent_angle] = coil * complex(point.log_per_khz, pi / 2) * dn_du;
                dz[log_re] = re;
            }
            if (has_phase) {
                complex e = (z - point.measured) * point.scale;
                r[2 * i] = e.real();
                r[2 * i + 1] = e.imag();
                if (jacobian)
                    for (std::size_t k = 0; k < columns; ++k) {
                        complex dk = dz[fitted[k]] * point.scale;
                        (*jacobian)[2 * i * columns + k] = dk.real();
                        (*jacobian)[(2 * i + 1) * columns + k] = dk.imag();
                    }
            } else {
                double magnitude = std::abs(z);
                r[i] = (magnitude - point.magnitude) * point.scale;
                if (jacobian)
                    for (std::size_t k = 0; k < columns; ++k)
                        (*jacobian)[i * columns + k] =
                            std::real(std::conj(z) * dz[fitted[k]]) / magnitude * point.scale;
            }
        }
    }
};

bool positive_and_finite(double x) {
    return std::isfinite(x) && x > 0;
}

// The model of the parameters; Re as given where it was held.
impedance_model model_of(const parameter_set& q, double held_re) {
    impedance_model m;
    m.fs_hz = std::exp(q[log_fs]);
    m.qms = std::exp(q[log_qms]);
    m.re_ohm = held_re > 0 ? held_re : std::exp(q[log_re]);
    m.qes = m.qms * m.re_ohm / std::exp(q[log_res]);
    m.voice_coil.n = coil_exponent(q[exponent_angle]);
    m.voice_coil.k =
        std::exp(q[log_kr]) / std::pow(2 * pi * equivalent_inductance_hz, m.voice_coil.n);
    return m;
}

// The model's magnitude error at each point, relative to the measured one.
struct fit_errors {
    double rms = 0;     // weighted, as fit_result's
    double scatter = 0; // the same of the differences between neighbours, over sqrt(2)
};

fit_errors errors_of(const impedance_model& model, const std::vector<fit_point>& points) {
    fit_errors e;
    double previous = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const fit_point& p = points[i];
        double error = std::abs(model_impedance(model, p.frequency_hz)) / p.magnitude - 1;
        e.rms += p.weight * error * error;
        if (i > 0)
            e.scatter += p.weight * (error - previous) * (error - previous) / 2;
        previous = error;
    }
    e.rms = std::sqrt(e.rms);
    e.scatter = std::sqrt(e.scatter);
    return e;
}

struct fit_stage {
    parameter_set q{};
    bool converged = true;
    int iterations = 0;
};

void solve(fit_stage& stage, const std::vector<fit_point>& points, bool has_phase,
           std::vector<std::size_t> fitted) {
    impedance_residuals residuals{points, has_phase, stage.q, std::move(fitted)};
    least_squares_result solved =
        levenberg_marquardt(residuals, residuals.start(), residuals.count());
    stage.q = residuals.all(solved.parameters);
    stage.converged = stage.converged && solved.converged;
    stage.iterations += solved.iterations;
}

// At most `count` of the measurement's points, none closer in log
// frequency than a `count`th of its band to the one kept before it. The
// first and the last are kept, and all of a sweep in as many log steps or
// fewer.
impedance_measurement thinned_to(const impedance_measurement& m, std::size_t count) {
    if (m.points.size() <= count)
        return m;
    impedance_measurement out;
    out.has_phase = m.has_phase;
    double span = std::log(m.points.back().frequency_hz / m.points.front().frequency_hz);
    double step = span / static_cast<double>(count - 1);
    double next = 0;
    for (std::size_t i = 0; i + 1 < m.points.size(); ++i) {
        double at = std::log(m.points[i].frequency_hz / m.points.front().frequency_hz);
        if (at >= next) {
            out.points.push_back(m.points[i]);
            next = at + step;
        }
    }
    if (out.points.size() == count)
        out.points.pop_back();
    out.points.push_back(m.points.back());
    return out;
}

fit_result refused(fit_refusal refusal) {
    fit_result r;
    r.refusal = refusal;
    return r;
}

} // namespace

std::complex<double> model_impedance(const impedance_model& m, double frequency_hz) {
    double x = frequency_hz / m.fs_hz - m.fs_hz / frequency_hz;
    double res = m.re_ohm * m.qms / m.qes;
    return m.re_ohm + voice_coil_impedance(m.voice_coil, frequency_hz) +
           res / complex(1, m.qms * x);
}

impedance_measurement model_measurement(const impedance_model& m,
                                        const std::vector<double>& frequencies) {
    impedance_measurement out;
    out.points.reserve(frequencies.size());
    for (double f : frequencies) {
        complex z = model_impedance(m, f);
        out.points.push_back({f, std::abs(z), std::arg(z) * 180 / pi});
    }
    return out;
}

fit_result fit_driver_impedance(const impedance_measurement& m, const fit_options& options) {
    fit_result result;
    result.measurement = check_impedance_measurement(m);
    if (result.measurement.refusal != measurement_refusal::none) {
        result.refusal = fit_refusal::measurement_invalid;
        return result;
    }
    if (!(options.re_ohm >= 0) || !std::isfinite(options.re_ohm))
        return refused(fit_refusal::re_not_positive);

    impedance_measurement thinned = thinned_to(m, most_fitted_points);
    std::vector<fit_point> points = band_points(thinned, thinned.points.size());
    double lowest = points[0].magnitude;
    for (const fit_point& p : points)
        lowest = std::min(lowest, p.magnitude);
    bool re_held = options.re_ohm > 0;
    if (re_held && options.re_ohm > largest_re_excess * lowest)
        return refused(fit_refusal::re_above_measurement);

    resonance_estimate resonance = find_resonance(points, lowest);
    if (resonance.refusal != fit_refusal::none)
        return refused(resonance.refusal);

    // The classic start: Re the lowest magnitude, Res what the peak adds to
    // it, Qms from the width between the -3 dB points.
    double re = re_held ? options.re_ohm : lowest;
    double res = std::max(resonance.peak_ohm - re, 0.1 * re);
    double qms = resonance.fs_hz * std::sqrt(resonance.peak_ohm / lowest) /
                 (resonance.high_hz - resonance.low_hz);
    parameter_set start{};
    start[log_fs] = std::log(resonance.fs_hz);
    start[log_qms] = std::log(qms);
    start[log_res] = std::log(res);
    start[log_re] = std::log(re);
    start_voice_coil(points, m.has_phase, re, res, qms, resonance.fs_hz, start);

    std::vector<std::size_t> driver_parameters{log_fs, log_qms, log_res, log_kr, exponent_angle};
    if (!re_held)
        driver_parameters.push_back(log_re);
    fit_stage whole{start};
    solve(whole, points, m.has_phase, driver_parameters);
    fit_stage chosen = whole;

    // A coil is not quite a semi-inductance everywhere; where the model
    // does not follow it, the whole band's least squares pulls Re and the Q
    // values away to follow the top of the band (by tens of percent for an
    // Le + (L2 || R2) coil). So the driver is also fitted on the band up to
    // a few times fs, and then the coil on the whole band with the driver
    // held. The whole band's fit is kept only where it explains the
    // measurement to its noise: its error no larger than its scatter from
    // point to point, so that nothing smooth is left for another shape of
    // coil to explain.
    std::size_t low_band = 0;
    while (low_band < points.size() &&
           points[low_band].frequency_hz <= driver_band_factor * resonance.fs_hz)
        ++low_band;
    low_band = std::max(low_band, fewest_measurement_points);
    fit_errors whole_errors = errors_of(model_of(whole.q, options.re_ohm), points);
    bool whole_explains =
        whole.converged && whole_errors.rms <= noise_excess * whole_errors.scatter;
    if (low_band < points.size() && !whole_explains) {
        fit_stage banded{start};
        solve(banded, band_points(thinned, low_band), m.has_phase, driver_parameters);
        parameter_set& q = banded.q;
        start_voice_coil(points, m.has_phase, std::exp(q[log_re]), std::exp(q[log_res]),
                         std::exp(q[log_qms]), std::exp(q[log_fs]), q);
        solve(banded, points, m.has_phase, {log_kr, exponent_angle});
        banded.iterations += whole.iterations;
        chosen = banded;
    }

    impedance_model& model = result.model;
    model = model_of(chosen.q, options.re_ohm);
    result.iterations = chosen.iterations;
    bool converged = chosen.converged;
    result.qts = total_q(model.qes, model.qms);
    result.rms_error_percent = 100 * errors_of(model, points).rms;
    result.magnitude_only = !m.has_phase;
    result.re_held = re_held;

    bool usable_values = positive_and_finite(model.fs_hz) && positive_and_finite(model.qms) &&
                         positive_and_finite(model.qes) && positive_and_finite(model.re_ohm) &&
                         positive_and_finite(result.qts) && usable(model.voice_coil) &&
                         std::isfinite(result.rms_error_percent);
    if (!usable_values) {
        result.refusal = fit_refusal::parameters_not_usable;
    } else if (!converged) {
        result.refusal = fit_refusal::not_converged;
    } else if (model.fs_hz < m.points.front().frequency_hz ||
               model.fs_hz > m.points.back().frequency_hz) {
        result.refusal = fit_refusal::parameters_not_usable;
    } else if (result.rms_error_percent > largest_fit_error_percent) {
        result.refusal = fit_refusal::poor_fit;
    }
    return result;
}

} // namespace tuneloft
