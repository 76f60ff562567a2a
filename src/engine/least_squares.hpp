// Nonlinear least squares by Levenberg-Marquardt, for the few parameters
// of a fitted model: minimises F(p) = 1/2 sum r_i(p)^2 given the residuals
// and their Jacobian. The damping follows Nielsen's rule (K. Madsen,
// H. B. Nielsen, O. Tingleff, "Methods for non-linear least squares
// problems", 2004, algorithm 3.16); the damped normal equations, a few
// unknowns, are solved by Cholesky.
#pragma once

#include <functional>
#include <vector>

namespace tuneloft {

// Fills `residuals` at `parameters` and, when `jacobian` is not null, the
// Jacobian row by row (residuals x parameters, d r_i / d p_j at
// i * parameters + j). Both vectors come sized.
using residual_function =
    std::function<void(const std::vector<double>& parameters, std::vector<double>& residuals,
                       std::vector<double>* jacobian)>;

struct least_squares_settings {
    int most_iterations = 300;
    double gradient_tolerance = 1e-12; // on the largest |J^T r|
    double step_tolerance = 1e-11;     // on the step, relative to the parameters
    double cost_tolerance = 1e-13;     // on an accepted step's decrease, relative to F
};

struct least_squares_result {
    std::vector<double> parameters;
    double cost = 0; // F at the parameters
    int iterations = 0;
    bool converged = false; // a tolerance was met before the iterations ran out
};

least_squares_result levenberg_marquardt(const residual_function& f, std::vector<double> start,
                                         std::size_t residual_count,
                                         const least_squares_settings& settings = {});

} // namespace tuneloft
