// Behaviour both solvers share, as tables over solver and ends: two points, and the
// second solve on the factors of the first.
#include <random>
#include <string>
#include <vector>

#include "kor_test_support.h"
#include "solver_support.h"

namespace {

using splinetest::Ends;
using splinetest::GuardedArray;
using splinetest::SolverRun;

enum class Solver { interpolating, smoothing };

const char* solver_name(Solver solver) {
    return solver == Solver::interpolating ? "interpolating" : "smoothing";
}

// Two points: the chord (no curvature, the data kept) whatever the ends and slopes; a
// periodic smoothing fit sees one point of the period and its repetition, so its curve
// is the constant value of point 0, into which the closing value has been folded.
TEST(SplineSolvers, TwoPointsGiveTheChord) {
    kortest::static_host();
    struct Case {
        Solver solver;
        Ends ends;
        std::vector<double> u, v;
        std::vector<double> expected_g;
    };
    const std::vector<Case> cases = {
        {Solver::interpolating, Ends::natural, {1.0, 3.0}, {5.0, -2.0}, {5.0, -2.0}},
        {Solver::interpolating, Ends::clamped, {1.0, 3.0}, {5.0, -2.0}, {5.0, -2.0}},
        {Solver::interpolating, Ends::periodic, {1.0, 3.0}, {5.0, -2.0}, {5.0, -2.0}},
        {Solver::smoothing, Ends::natural, {0.0, 2.0}, {1.0, 4.0}, {1.0, 4.0}},
        {Solver::smoothing, Ends::clamped, {0.0, 2.0}, {1.0, 4.0}, {1.0, 4.0}},
        {Solver::smoothing, Ends::periodic, {0.0, 2.0}, {1.0, 4.0}, {1.0, 1.0}},
    };
    const std::vector<double> sigma{5.0, 7.0};
    const double slopes[2] = {10.0, -4.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(solver_name(c.solver)) + ", " + splinetest::ends_name(c.ends));
        const SolverRun run = c.solver == Solver::interpolating
                                  ? splinetest::run_interp(c.u, c.v, c.ends, slopes)
                                  : splinetest::run_smooth(c.u, c.v, sigma, c.ends, slopes);
        EXPECT_TRUE(run.within_bounds);
        EXPECT_EQ(run.g, c.expected_g);
        EXPECT_EQ(run.c, (std::vector<double>{0.0, 0.0}));
    }
}

// A solve with first = 0 reuses the factors of an earlier solve with the same knots (and
// weights) for new values and slopes: it leaves them as they were and gives the bits of a
// fresh solve.
TEST(SplineSolvers, SecondCallReusesTheFactors) {
    kortest::static_host();
    struct Case {
        Solver solver;
        std::vector<int32_t> sizes;
        unsigned seed;
    };
    const std::vector<Case> cases = {
        {Solver::interpolating, {3, 4, 10}, 42},
        {Solver::smoothing, {3, 4, 5, 6, 11}, 2024},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        for (Ends ends : {Ends::natural, Ends::clamped, Ends::periodic}) {
            for (int32_t n : c.sizes) {
                SCOPED_TRACE(std::string(solver_name(c.solver)) + ", " +
                             splinetest::ends_name(ends) + ", n = " + std::to_string(n));
                const std::vector<double> u = splinetest::random_knots(rng, n);
                const std::vector<double> sigma =
                    splinetest::sigma_of(3.0, splinetest::random_values(rng, n, 0.25, 4.0));
                std::vector<double> first_v = splinetest::random_values(rng, n);
                std::vector<double> second_v = splinetest::random_values(rng, n);
                if (ends == Ends::periodic && c.solver == Solver::interpolating) {
                    first_v[n - 1] = first_v[0];
                    second_v[n - 1] = second_v[0];
                }
                const double first_slopes[2] = {1.0, 0.5};
                const double second_slopes[2] = {-0.3, 2.0};
                auto run = [&](const std::vector<double>& v, const double* slopes,
                               GuardedArray* scratch, int32_t first) {
                    return c.solver == Solver::interpolating
                               ? splinetest::run_interp(u, v, ends, slopes, scratch, first)
                               : splinetest::run_smooth(u, v, sigma, ends, slopes, scratch, first);
                };
                const size_t scratch_size = c.solver == Solver::interpolating
                                                ? splinetest::interp_scratch_size(ends, n)
                                                : splinetest::smooth_scratch_size(ends, n);
                GuardedArray scratch(scratch_size);
                run(first_v, first_slopes, &scratch, 1);
                const std::vector<double> factors = scratch.values();
                const SolverRun reused = run(second_v, second_slopes, &scratch, 0);
                EXPECT_EQ(scratch.values(), factors);
                GuardedArray fresh_scratch(scratch_size);
                const SolverRun fresh = run(second_v, second_slopes, &fresh_scratch, 1);
                ASSERT_EQ(reused.c.size(), fresh.c.size());
                for (int32_t i = 0; i < n; ++i) {
                    EXPECT_TRUE(kortest::same_bits(reused.g[i], fresh.g[i])) << "g" << i;
                    EXPECT_TRUE(kortest::same_bits(reused.c[i], fresh.c[i])) << "c" << i;
                }
            }
        }
    }
}

}  // namespace
