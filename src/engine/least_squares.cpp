/*
 * Minimises half the sum of squared residuals with Levenberg-Marquardt steps. Each pass adds the
 * damping mu to the diagonal of J^T J, solves for a step and evaluates the residuals there. A step
 * that lowers the cost replaces parameters, residuals, Jacobian and normal equations together, so
 * they belong to the same point; otherwise only the damping grows. A small gradient, step or cost
 * decrease sets converged; running out of iterations does not.
 */
#include "engine/least_squares.hpp"

#include <algorithm>
#include <cmath>

namespace tuneloft {

namespace {

// Solves a x = b in place of b for a symmetric positive definite a
// (n x n, row-major); false when a is not.
bool cholesky_solve(std::vector<double> a, std::vector<double>& b, std::size_t n) {
    // Factors a into L L^T, writing L over the lower triangle of the local copy; the upper
    // triangle is not read.
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        // Written as a negation so that NaN fails too. b is still untouched at this point.
        if (!(d > 0) || !std::isfinite(d))
            return false;
        a[j * n + j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / a[j * n + j];
        }
    }
    // Forward substitution with L, then backward with its transpose, hence the swapped indices in
    // the second loop.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k)
            b[i] -= a[i * n + k] * b[k];
        b[i] /= a[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k)
            b[i] -= a[k * n + i] * b[k];
        b[i] /= a[i * n + i];
    }
    return true;
}

// The half makes the gradient exactly J^T r, with no factor 2.
double half_sum_of_squares(const std::vector<double>& r) {
    double s = 0;
    for (double x : r)
        s += x * x;
    return s / 2;
}

double norm(const std::vector<double>& x) {
    double s = 0;
    for (double v : x)
        s += v * v;
    return std::sqrt(s);
}

double largest_magnitude(const std::vector<double>& x) {
    double m = 0;
    for (double v : x)
        m = std::max(m, std::abs(v));
    return m;
}

// J^T J and J^T r.
void normal_equations(const std::vector<double>& jacobian, const std::vector<double>& r,
                      std::size_t n, std::vector<double>& a, std::vector<double>& g) {
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (std::size_t i = 0; i < r.size(); ++i) {
        const double* row = &jacobian[i * n];
        for (std::size_t j = 0; j < n; ++j) {
            g[j] += row[j] * r[i];
            for (std::size_t k = 0; k <= j; ++k)
                a[j * n + k] += row[j] * row[k];
        }
    }
    // Only the lower triangle was summed above; the symmetric half is copied from it.
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < j; ++k)
            a[k * n + j] = a[j * n + k];
}

} // namespace

least_squares_result levenberg_marquardt(const residual_function& f, std::vector<double> start,
                                         std::size_t residual_count,
                                         const least_squares_settings& settings) {
    std::size_t n = start.size();
    least_squares_result result;
    result.parameters = std::move(start);
    std::vector<double>& p = result.parameters;
    std::vector<double> r(residual_count), jacobian(residual_count * n);
    std::vector<double> trial_r(residual_count), trial_jacobian(residual_count * n);
    std::vector<double> a(n * n), g(n), damped(n * n), step(n), trial(n);

    f(p, r, &jacobian);
    result.cost = half_sum_of_squares(r);
    if (!std::isfinite(result.cost))
        return result;
    normal_equations(jacobian, r, n, a, g);
    if (largest_magnitude(g) <= settings.gradient_tolerance) {
        result.converged = true;
        return result;
    }
    double largest_diagonal = 0;
    for (std::size_t j = 0; j < n; ++j)
        largest_diagonal = std::max(largest_diagonal, a[j * n + j]);
    // Scales the damping to the problem: a largest diagonal of 200 starts mu at 0.2. The floor
    // keeps mu above zero when the diagonal is all zero, as doubling could not raise it from
    // there.
    double mu = 1e-3 * std::max(largest_diagonal, 1e-300);
    double nu = 2;

    // Rejected steps and failed solves count as iterations too, which bounds the loop.
    while (result.iterations < settings.most_iterations) {
        ++result.iterations;
        damped = a;
        for (std::size_t j = 0; j < n; ++j) {
            damped[j * n + j] += mu;
            step[j] = -g[j];
        }
        if (!cholesky_solve(damped, step, n)) {
            // Growth speeds up with each failure in a row: from 0.2, mu goes to 0.4, 1.6, then
            // 12.8.
            mu *= nu;
            nu *= 2;
            continue;
        }
        // The tolerance added to the norm keeps the limit above zero when the parameters are all
        // zero.
        if (norm(step) <= settings.step_tolerance * (norm(p) + settings.step_tolerance)) {
            result.converged = true;
            break;
        }
        for (std::size_t j = 0; j < n; ++j)
            trial[j] = p[j] + step[j];
        f(trial, trial_r, &trial_jacobian);
        double trial_cost = half_sum_of_squares(trial_r);
        // The decrease in cost that the linearised residuals promise for this step; rho compares
        // the real decrease with it.
        double predicted = 0;
        for (std::size_t j = 0; j < n; ++j)
            predicted += step[j] * (mu * step[j] - g[j]);
        predicted /= 2;
        // A trial whose cost is not finite counts as a rejected step, so the search backs off
        // towards the current point.
        double rho = std::isfinite(trial_cost) ? (result.cost - trial_cost) / predicted : -1;
        if (rho > 0) {
            // Taken before the cost is overwritten below.
            double decrease = result.cost - trial_cost;
            p.swap(trial);
            r.swap(trial_r);
            jacobian.swap(trial_jacobian);
            result.cost = trial_cost;
            normal_equations(jacobian, r, n, a, g);
            if (largest_magnitude(g) <= settings.gradient_tolerance ||
                decrease <= settings.cost_tolerance * result.cost) {
                result.converged = true;
                break;
            }
            // A step as good as predicted (rho 1) cuts mu to a third, rho 0.5 leaves it, and rho
            // near 0 almost doubles it.
            mu *= std::max(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
            nu = 2;
        } else {
            mu *= nu;
            nu *= 2;
        }
    }
    return result;
}

} // namespace tuneloft
