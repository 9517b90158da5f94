// Smoothing cubic splines (natural, clamped, periodic ends): the smoothed values and half
// second derivatives against a dense minimisation of
//   sum_i w_i (v_i - f(u_i))^2 + (smooth/2) * integral of f''^2,
// with sigma_i = smooth / w_i handed to the solvers, and the limiting cases.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kor_test_support.h"
#include "spline/spline_solvers.h"
#include "solver_support.h"

using namespace korcurve;

namespace {

using splinetest::Ends;
using splinetest::GuardedArray;

using splinetest::run_smooth;
using splinetest::sigma_of;
using splinetest::SolverRun;

// Weights end up as divisors in sigma = smooth / w, so they have to stay clear of zero.
std::vector<double> random_weights(std::mt19937& rng, int32_t n) {
    return splinetest::random_values(rng, n, 0.25, 4.0);
}

// Before C++26 std::to_string writes a double with six decimals, so a smooth of 1e-11 appears as
// 0.000000 in the trace.
std::string label(Ends ends, int32_t n, double smooth) {
    return std::string(splinetest::ends_name(ends)) + ", n = " + std::to_string(n) +
           ", smooth = " + std::to_string(smooth);
}

// Periodic sizes 3 .. 7 give m = 2 .. 6 unknowns: every way in which the wrap-around
// elements fall onto band elements or into the closing rows.
TEST(SmoothingSpline, MinimisesTheCriterion) {
    kortest::static_host();
    std::mt19937 rng(1234);
    for (Ends ends : {Ends::natural, Ends::clamped, Ends::periodic}) {
        for (int32_t n : {3, 4, 5, 6, 7, 8, 13, 30}) {
            for (double smooth : {0.02, 1.0, 50.0}) {
                SCOPED_TRACE(label(ends, n, smooth));
                const std::vector<double> u = splinetest::random_knots(rng, n, 0.3, 1.7);
                // The closing value is left different from v[0] even for periodic ends: it does
                // not enter that fit, and the checks below still demand equal g and c at the two
                // ends.
                const std::vector<double> v = splinetest::random_values(rng, n);
                const std::vector<double> w = random_weights(rng, n);
                const double slopes[2] = {-0.6, 1.1};
                // The solver sees only the quotient sigma, while the dense minimisation takes w
                // and smooth separately, so the comparison also covers the way the two are
                // combined.
                const SolverRun run = run_smooth(u, v, sigma_of(smooth, w), ends, slopes);
                EXPECT_TRUE(run.within_bounds);
                const splinetest::SmoothingResult oracle =
                    splinetest::dense_smoothing(u, v, w, smooth, ends, slopes[0], slopes[1]);
                splinetest::expect_close(run.g, oracle.g, 1e-9, "g");
                splinetest::expect_close(run.c, oracle.c, 1e-9, "c");
                if (ends == Ends::periodic) {
                    EXPECT_EQ(run.g[n - 1], run.g[0]);
                    EXPECT_EQ(run.c[n - 1], run.c[0]);
                } else if (ends == Ends::natural) {
                    // Smoothing moves the values, but natural ends still require c to be exactly
                    // zero there.
                    EXPECT_EQ(run.c[0], 0.0);
                    EXPECT_EQ(run.c[n - 1], 0.0);
                }
            }
        }
    }
}

// The closing point's value and weight do not enter a periodic fit.
TEST(SmoothingSpline, PeriodicIgnoresTheClosingPoint) {
    kortest::static_host();
    std::mt19937 rng(8);
    for (int32_t n : {3, 5, 9}) {
        const std::vector<double> u = splinetest::random_knots(rng, n);
        std::vector<double> v = splinetest::random_values(rng, n);
        std::vector<double> sigma = sigma_of(2.0, random_weights(rng, n));
        const SolverRun plain = run_smooth(u, v, sigma, Ends::periodic);
        // Both closing entries are moved far from their old size: sigma was 2 / w, between 0.5 and
        // 8 for weights of 0.25 to 4.
        v[n - 1] = 99.0;
        sigma[n - 1] = 1e6;
        const SolverRun changed = run_smooth(u, v, sigma, Ends::periodic);
        // Equality is bit for bit, since even a use of the closing point that cancels up to
        // rounding would be a dependence on it.
        EXPECT_EQ(plain.g, changed.g) << "n = " << n;
        EXPECT_EQ(plain.c, changed.c) << "n = " << n;
    }
}

// The slope of a periodic curve returns to its start, so f'' integrates to zero over the period.
// As f'' is linear on each interval, that integral is (h0 + h1)(c0 + c1), hence c1 = -c0 whatever
// the weights and interval lengths.
TEST(SmoothingSpline, PeriodicTwoPointPeriodIsAntisymmetric) {
    kortest::static_host();
    const std::vector<double> u{0.0, 0.8, 2.0}, v{1.0, 3.0, 0.0}, w{1.0, 2.0, 1.0};
    const SolverRun run = run_smooth(u, v, sigma_of(0.5, w), Ends::periodic);
    EXPECT_NEAR(run.c[1], -run.c[0], 1e-14);
    // Smoothing pulls the two values together without swapping their order. The data step is 2,
    // and the fitted one stays strictly between 0 and 2, at about 0.19.
    EXPECT_GT(run.g[1] - run.g[0], 0.0);
    EXPECT_LT(run.g[1] - run.g[0], v[1] - v[0]);
}

TEST(SmoothingSpline, LargeSmoothingGivesTheWeightedLeastSquaresLine) {
    kortest::static_host();
    std::mt19937 rng(77);
    const int32_t n = 15;
    const std::vector<double> u = splinetest::random_knots(rng, n);
    const std::vector<double> v = splinetest::random_values(rng, n);
    const std::vector<double> w = random_weights(rng, n);
    Eigen::MatrixXd design(n, 2);
    Eigen::VectorXd target(n);
    for (int32_t i = 0; i < n; ++i) {
        // Scaling a row by the root of its weight makes its squared residual w_i (v_i - a - b
        // u_i)^2, so an ordinary least squares solve yields the weighted line.
        const double root = std::sqrt(w[i]);
        design(i, 0) = root;
        design(i, 1) = root * u[i];
        target(i) = root * v[i];
    }
    const Eigen::Vector2d line = design.colPivHouseholderQr().solve(target);
    // A straight line costs nothing in the integral of f''^2, and natural ends leave its height
    // and slope free. With smooth this large almost no curvature pays off, and only the weighted
    // residuals decide which line is taken.
    const SolverRun run = run_smooth(u, v, sigma_of(1e9, w), Ends::natural);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(run.g[i], line(0) + line(1) * u[i], 1e-6) << "g" << i;
        EXPECT_NEAR(run.c[i], 0.0, 1e-8) << "c" << i;
    }
}

TEST(SmoothingSpline, TinySmoothingGivesTheInterpolatingSpline) {
    kortest::static_host();
    std::mt19937 rng(606);
    for (Ends ends : {Ends::natural, Ends::clamped, Ends::periodic}) {
        for (int32_t n : {3, 4, 5, 6, 12}) {
            SCOPED_TRACE(label(ends, n, 1e-11));
            const std::vector<double> u = splinetest::random_knots(rng, n);
            std::vector<double> v = splinetest::random_values(rng, n);
            // The interpolating spline needs closed data, and g is compared with all of v,
            // including the closing value that the periodic smoothing ignores.
            if (ends == Ends::periodic) v[n - 1] = v[0];
            const double slopes[2] = {0.25, -2.0};
            const SolverRun run = run_smooth(u, v, sigma_of(1e-11, random_weights(rng, n)),
                                             ends, slopes);
            // interp_spline is called directly here and takes the integer kinds, so the test's own
            // enumeration has to be translated.
            const int32_t kind = ends == Ends::natural   ? kEndNatural
                                 : ends == Ends::clamped ? kEndClamped
                                                         : kEndPeriodic;
            std::vector<double> c(n), scratch(3 * n);
            interp_spline(u.data(), v.data(), n, kind, slopes, c.data(), scratch.data(), 1);
            // The reference is the interpolation solver, not the dense solve, so this ties the two
            // solvers to each other in the limit. The tolerance leaves room for the small
            // smoothing that remains.
            splinetest::expect_close(run.c, c, 1e-8, "c");
            splinetest::expect_close(run.g, v, 1e-8, "g");
        }
    }
}

// Data lying on a curve without curvature make both terms of the criterion zero, so that curve is
// the minimiser for any smooth and any positive weights. Weights are drawn anew for each smooth.
TEST(SmoothingSpline, DataWithoutCurvatureStayUnchanged) {
    kortest::static_host();
    std::mt19937 rng(31);
    const int32_t n = 10;
    const std::vector<double> u = splinetest::random_knots(rng, n);
    for (double smooth : {0.1, 10.0, 1e6}) {
        const std::vector<double> sigma = sigma_of(smooth, random_weights(rng, n));
        // A straight line with natural ends.
        std::vector<double> line(n);
        for (int32_t i = 0; i < n; ++i) line[i] = -1.5 + 0.8 * u[i];
        const SolverRun open = run_smooth(u, line, sigma, Ends::natural);
        splinetest::expect_close(open.c, std::vector<double>(n, 0.0), 1e-12, "line c");
        splinetest::expect_close(open.g, line, 1e-12, "line g");
        // A constant over one period.
        const std::vector<double> flat(n, 2.75);
        const SolverRun periodic = run_smooth(u, flat, sigma, Ends::periodic);
        splinetest::expect_close(periodic.c, std::vector<double>(n, 0.0), 1e-12, "flat c");
        splinetest::expect_close(periodic.g, flat, 1e-12, "flat g");
    }
}

TEST(SmoothingSpline, ClampedEndsKeepTheirDerivatives) {
    kortest::static_host();
    std::mt19937 rng(5150);
    for (int32_t n : {3, 4, 8, 20}) {
        for (double smooth : {0.5, 100.0}) {
            SCOPED_TRACE(label(Ends::clamped, n, smooth));
            const std::vector<double> u = splinetest::random_knots(rng, n);
            const std::vector<double> v = splinetest::random_values(rng, n);
            const double slopes[2] = {3.0, -0.25};
            const SolverRun run =
                run_smooth(u, v, sigma_of(smooth, random_weights(rng, n)), Ends::clamped, slopes);
            // The curve is rebuilt from the smoothed g, because c belongs to those values;
            // combined with the original v it would not give the end slopes.
            const splinetest::Pieces s = splinetest::pieces_from_solver(u, run.g, run.c);
            EXPECT_NEAR(s.b[0], slopes[0], 1e-10);
            EXPECT_NEAR(s.slope(n - 2, u[n - 1] - u[n - 2]), slopes[1], 1e-10);
            // The largest shift over all knots shows that smoothing took place. Without it, a
            // solver that merely interpolated would pass the slope checks too.
            double moved = 0.0;
            for (int32_t i = 0; i < n; ++i) moved = std::fmax(moved, std::fabs(run.g[i] - v[i]));
            EXPECT_GT(moved, 1e-3);  // the values are smoothed, not interpolated
        }
    }
}

}  // namespace
