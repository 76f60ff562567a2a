// The Levenberg-Marquardt solver on problems of known minimum.
#include "engine/least_squares.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tuneloft {
namespace {

// Rosenbrock's valley as residuals, 10 (y - x^2) and 1 - x: the classic
// test of a damped Gauss-Newton step, the minimum 0 at (1, 1).
void rosenbrock(const std::vector<double>& p, std::vector<double>& r, std::vector<double>* j) {
    r[0] = 10 * (p[1] - p[0] * p[0]);
    r[1] = 1 - p[0];
    if (j)
        *j = {-20 * p[0], 10, -1, 0};
}

TEST(LeastSquares, FindsTheBottomOfRosenbrocksValley) {
    least_squares_result r = levenberg_marquardt(rosenbrock, {-1.2, 1}, 2);
    EXPECT_TRUE(r.converged);
    EXPECT_NEAR(r.parameters[0], 1, 1e-6);
    EXPECT_NEAR(r.parameters[1], 1, 1e-6);
    EXPECT_LT(r.cost, 1e-12);
}

// A straight line through four points by least squares, against the normal
// equations solved by hand: y = 1 + 2x with the points off by +-0.1.
TEST(LeastSquares, ALinearProblemGivesTheLeastSquaresLine) {
    const double xs[] = {0, 1, 2, 3};
    const double ys[] = {1.1, 2.9, 5.1, 6.9};
    auto line = [&](const std::vector<double>& p, std::vector<double>& r, std::vector<double>* j) {
        for (int i = 0; i < 4; ++i) {
            r[i] = p[0] + p[1] * xs[i] - ys[i];
            if (j) {
                (*j)[2 * i] = 1;
                (*j)[2 * i + 1] = xs[i];
            }
        }
    };
    least_squares_result r = levenberg_marquardt(line, {0, 0}, 4);
    EXPECT_TRUE(r.converged);
    // Slope = (4 sum xy - sum x sum y) / (4 sum x^2 - (sum x)^2) = 1.96,
    // intercept = (sum y - 1.96 sum x) / 4 = 1.06.
    EXPECT_NEAR(r.parameters[1], 1.96, 1e-9);
    EXPECT_NEAR(r.parameters[0], 1.06, 1e-9);
}

TEST(LeastSquares, ANonFiniteStartIsNotConverged) {
    auto broken = [](const std::vector<double>&, std::vector<double>& r, std::vector<double>* j) {
        r[0] = NAN;
        if (j)
            (*j)[0] = 1;
    };
    least_squares_result r = levenberg_marquardt(broken, {1}, 1);
    EXPECT_FALSE(r.converged);
    EXPECT_EQ(r.iterations, 0);
}

} // namespace
} // namespace tuneloft
