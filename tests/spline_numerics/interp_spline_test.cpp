// Interpolating cubic spline: the half second derivatives against a dense solve of the
// interpolation conditions, reproduction of splines and straight lines, small n.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kor_test_support.h"
#include "spline/spline_solvers.h"
#include "solver_support.h"

namespace {

using splinetest::Ends;
using splinetest::GuardedArray;
using splinetest::Pieces;
using splinetest::run_interp;
using splinetest::SolverRun;

// Each random case is checked twice: c against the dense solve, then the curve rebuilt from c, u
// and v against the conditions that define the spline. The second check does not use the dense
// solution, so a mistake shared by solver and reference would still show.
TEST(InterpSpline, MatchesDenseInterpolationConditions) {
    kortest::static_host();
    // One generator runs through the whole loop, so adding, removing or reordering sizes or end
    // kinds changes the data of all the cases after it.
    std::mt19937 rng(314);
    for (Ends ends : {Ends::natural, Ends::clamped, Ends::periodic}) {
        for (int32_t n : {3, 4, 5, 6, 9, 17, 40}) {
            SCOPED_TRACE(std::string(splinetest::ends_name(ends)) + ", n = " +
                         std::to_string(n));
            const std::vector<double> u = splinetest::random_knots(rng, n);
            std::vector<double> v = splinetest::random_values(rng, n);
            // A periodic curve returns to its starting value. Without this the check of the right
            // end of the last interval against v[n - 1] could not hold.
            if (ends == Ends::periodic) v[n - 1] = v[0];
            const double slopes[2] = {0.7, -1.3};
            const SolverRun run = run_interp(u, v, ends, slopes);
            EXPECT_TRUE(run.within_bounds);
            const Pieces oracle = splinetest::dense_interpolant(u, v, ends, slopes[0], slopes[1]);
            splinetest::expect_close(run.c, oracle.knot_half_curvatures(), 1e-11, "c");

            // The piecewise cubic built from c passes through the data, joins with
            // continuous slope and meets its end conditions.
            const Pieces s = splinetest::pieces_from_solver(u, v, run.c);
            // Positions are local to the interval: 0 is its left knot and h its right one.
            // Evaluating both ends tests each inner data value from both sides, and so the
            // continuity of the curve.
            for (int32_t i = 0; i + 1 < n; ++i) {
                const double h = u[i + 1] - u[i];
                EXPECT_NEAR(s.value(i, 0.0), v[i], 1e-13);
                EXPECT_NEAR(s.value(i, h), v[i + 1], 1e-11);
                // The last interval has no right neighbour to join. With n = 3 only the slope at
                // knot 1 is compared here; the slope at the last knot is checked below against the
                // end condition.
                if (i + 2 < n) {
                    EXPECT_NEAR(s.slope(i, h), s.b[i + 1], 1e-10) << "S' at " << i + 1;
                }
            }
            const double h_last = u[n - 1] - u[n - 2];
            const double end_slope = s.slope(n - 2, h_last);
            if (ends == Ends::clamped) {
                EXPECT_NEAR(s.b[0], slopes[0], 1e-10);
                EXPECT_NEAR(end_slope, slopes[1], 1e-10);
            } else if (ends == Ends::natural) {
                // Exact comparison: natural ends must give c = 0 itself, not a value that is zero
                // up to rounding.
                EXPECT_EQ(run.c[0], 0.0);
                EXPECT_EQ(run.c[n - 1], 0.0);
            } else {
                // The closing knot is the first knot again, so its c must be the same number bit
                // for bit, while the slopes come from different intervals and agree only up to
                // rounding.
                EXPECT_EQ(run.c[n - 1], run.c[0]);
                EXPECT_NEAR(end_slope, s.b[0], 1e-10);
            }
        }
    }
}

TEST(InterpSpline, ThreePointsNatural) {
    kortest::static_host();
    const std::vector<double> u{0.0, 0.5, 2.0}, v{1.0, 2.0, 0.5};
    const double h0 = 0.5, h1 = 1.5;
    // With c zero at both ends a single equation is left for the middle knot. The chord slopes are
    // 2 and -1, so c = (-1 - 2) / (2/3 * 2) = -2.25.
    const double expected = ((v[2] - v[1]) / h1 - (v[1] - v[0]) / h0) / (2.0 / 3.0 * (h0 + h1));
    const SolverRun run = run_interp(u, v, Ends::natural);
    EXPECT_EQ(run.c[0], 0.0);
    EXPECT_NEAR(run.c[1], expected, 1e-15);
    EXPECT_EQ(run.c[2], 0.0);
}

TEST(InterpSpline, StraightLinesGiveZeroCurvature) {
    kortest::static_host();
    std::mt19937 rng(11);
    const std::vector<double> u = splinetest::random_knots(rng, 12);
    std::vector<double> v(u.size());
    for (size_t i = 0; i < u.size(); ++i) v[i] = 2.5 - 0.75 * u[i];
    // Clamped ends reproduce the line only if they are given its own slope; other slopes would
    // bend the curve near the ends.
    const double chord[2] = {-0.75, -0.75};
    // Periodic ends are left out because a sloping line does not return to its first value.
    for (Ends ends : {Ends::natural, Ends::clamped}) {
        const SolverRun run = run_interp(u, v, ends, chord);
        for (double c : run.c) EXPECT_NEAR(c, 0.0, 1e-14) << splinetest::ends_name(ends);
    }
}

// A spline sampled at a refinement of its knots (each interval split in two) is its own
// interpolant on the finer knots: c must be half its second derivative there.
TEST(InterpSpline, ReproducesASplineFromFinerKnots) {
    kortest::static_host();
    std::mt19937 rng(2718);
    for (Ends ends : {Ends::natural, Ends::clamped, Ends::periodic}) {
        for (int32_t coarse : {2, 3, 4, 7}) {
            if (ends == Ends::periodic && coarse < 3) continue;
            SCOPED_TRACE(std::string(splinetest::ends_name(ends)) + ", coarse n = " +
                         std::to_string(coarse));
            const std::vector<double> knots = splinetest::random_knots(rng, coarse);
            std::vector<double> values = splinetest::random_values(rng, coarse);
            if (ends == Ends::periodic) values[coarse - 1] = values[0];
            const Pieces s = splinetest::dense_interpolant(knots, values, ends, 0.4, 2.0);
            std::vector<double> u, v, expected;
            for (int32_t i = 0; i + 1 < coarse; ++i) {
                const double h = knots[i + 1] - knots[i];
                // The split at 0.35 h is off centre, so the two halves differ in length. Seven
                // coarse knots become 13 fine ones.
                for (double s_local : {0.0, 0.35 * h}) {
                    u.push_back(knots[i] + s_local);
                    v.push_back(s.value(i, s_local));
                    expected.push_back(s.half_curvature(i, s_local));
                }
            }
            // The loop adds only the left knot and the inner point of each interval, so the
            // closing knot has to be added here.
            u.push_back(knots[coarse - 1]);
            v.push_back(ends == Ends::periodic ? v[0] : values[coarse - 1]);
            expected.push_back(s.knot_half_curvatures().back());
            // End slopes are read from the coarse spline itself, so that the clamped fit on the
            // finer knots gets the conditions this curve meets. The interpolant is unique, hence
            // it must be the same curve.
            const double slopes[2] = {s.b[0], s.slope(coarse - 2, knots[coarse - 1] -
                                                                      knots[coarse - 2])};
            const SolverRun run = run_interp(u, v, ends, slopes);
            splinetest::expect_close(run.c, expected, 1e-10, "c");
        }
    }
}

// With two intervals in the period each knot is the other's neighbour on both sides, so the
// couplings h0/3 and h1/3 fall on the same matrix element and must add up. Keeping just one of
// them would give a different c.
TEST(InterpSpline, PeriodicThreePointsHasTheSummedCoupling) {
    kortest::static_host();
    const std::vector<double> u{0.0, 1.0, 3.0}, v{1.0, -1.0, 1.0};
    const double h0 = 1.0, h1 = 2.0;
    // [(2/3)(h1+h0), (h0+h1)/3; (h0+h1)/3, (2/3)(h0+h1)] c = q
    const double q0 = (v[1] - v[0]) / h0 - (v[0] - v[1]) / h1;
    const double q1 = (v[0] - v[1]) / h1 - (v[1] - v[0]) / h0;
    Eigen::Matrix2d a;
    a << 2.0 / 3.0 * (h0 + h1), (h0 + h1) / 3.0, (h0 + h1) / 3.0, 2.0 / 3.0 * (h0 + h1);
    const Eigen::Vector2d c = a.fullPivLu().solve(Eigen::Vector2d(q0, q1));
    const SolverRun run = run_interp(u, v, Ends::periodic);
    EXPECT_NEAR(run.c[0], c(0), 1e-14);
    EXPECT_NEAR(run.c[1], c(1), 1e-14);
    EXPECT_EQ(run.c[2], run.c[0]);
}

}  // namespace
