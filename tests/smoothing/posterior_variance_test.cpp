// The posterior variance factor a(x) of the cubic smoothing spline against a dense
// model of the same posterior, and the coverage its bands promise.
//
// The dense model holds f as a cubic Hermite function over the knots with x added as a
// knot of its own (weight 0: the limit of an observation whose weight tends to zero),
// forms the posterior precision W + (S/2) * (the Hermite form of the integral of f''^2)
// over every value and free slope, and inverts it in long double: a(x) is its diagonal
// element at x's value.  At a knot, weight times a is the leverage A_ii.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "command/smoothing/posterior_variance.h"
#include "command/smoothing/smoothing_search.h"
#include "smoothing_cases.h"
#include "smoothing_oracle.h"

namespace {

using namespace smtest;
using korcmd::PosteriorVariance;
using korcmd::SmoothingProblem;

// a(x) from the dense posterior precision over the knots u (weights w) and x.  Given
// slopes stay at the original first and last knots (a point beyond them gets a free
// value and slope of its own); with periodic ends the last knot is knot 0 of the next
// period (its weight already folded into knot 0's) and x lies within the period.
double dense_factor(const std::vector<double>& knots, const std::vector<double>& weights, Ends ends,
                    double smooth, double x) {
    const bool slopes_given = ends == Ends::clamped;
    const bool periodic = ends == Ends::periodic;
    std::vector<double> u = knots;
    std::vector<double> w = weights;
    const auto at = std::lower_bound(u.begin(), u.end(), x);
    int32_t target = static_cast<int32_t>(at - u.begin());
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(knots.size()) - 1;
    if (at == u.end() || *at != x) {
        w.insert(w.begin() + target, 0.0);
        u.insert(at, x);
        if (target <= first) ++first;
        if (target <= last) ++last;
    }
    const int32_t m = static_cast<int32_t>(u.size());
    const int32_t closing = periodic ? m - 1 : -1;
    if (target == closing) target = 0;
    const int32_t values = periodic ? m - 1 : m;
    auto value_index = [&](int32_t j) { return j == closing ? 0 : j; };
    std::vector<int32_t> slope_of(static_cast<size_t>(m), -1);
    int32_t size = values;
    for (int32_t j = 0; j < m; ++j) {
        if (slopes_given && (j == first || j == last)) continue;
        slope_of[j] = j == closing ? slope_of[0] : size++;
    }
    MatrixXd precision = MatrixXd::Zero(size, size);
    for (int32_t j = 0; j < values; ++j) precision(j, j) += static_cast<Real>(w[j]);
    for (int32_t i = 0; i + 1 < m; ++i) {
        const Real h = static_cast<Real>(u[i + 1]) - u[i];
        const Real start[4] = {-6 / (h * h), 6 / (h * h), -4 / h, -2 / h};
        const Real end[4] = {6 / (h * h), -6 / (h * h), 2 / h, 4 / h};
        const int32_t index[4] = {value_index(i), value_index(i + 1), slope_of[i], slope_of[i + 1]};
        // (S/2) (h/3) (a^2 + a b + b^2), a and b f'' at the interval's ends; the
        // bracket below is twice the form's matrix.
        const Real f = static_cast<Real>(smooth) / 4 * h / 3;
        for (int32_t p = 0; p < 4; ++p) {
            for (int32_t q = 0; q < 4; ++q) {
                if (index[p] < 0 || index[q] < 0) continue;
                precision(index[p], index[q]) +=
                    f * (2 * start[p] * start[q] + start[p] * end[q] + end[p] * start[q] +
                         2 * end[p] * end[q]);
            }
        }
    }
    // Equilibrated, so that the short intervals' large entries cost no accuracy.
    VectorXd scale(size);
    for (int32_t k = 0; k < size; ++k) scale(k) = 1 / std::sqrt(precision(k, k));
    const MatrixXd scaled = scale.asDiagonal() * precision * scale.asDiagonal();
    VectorXd unit = VectorXd::Zero(size);
    unit(target) = scale(target);
    const VectorXd column = scaled.partialPivLu().solve(unit);
    return static_cast<double>(column(target) * scale(target));
}

// Even knots, unit weights.
DataCase even_case(int32_t n) {
    DataCase c;
    c.name = "even";
    Stream s(5);
    for (int32_t i = 0; i < n; ++i) {
        const double x = 10.0 * i / (n - 1);
        add_row(&c, x, std::sin(x) + 0.3 * s.noise());
    }
    return c;
}

DataCase periodic_even_case(int32_t n) {
    DataCase c = even_case(n);
    c.name = "even_periodic";
    c.ends = Ends::periodic;
    c.request.periodic = true;
    return c;
}

// Knots in pairs a gap of 2e-4 of the range apart (the last row, a periodic fit's
// closing point, kept).
DataCase clustered_posterior_case(Ends ends = Ends::natural) {
    DataCase c = ordinary_case(ends == Ends::periodic ? "clustered_periodic" : "clustered", 45, 17, ends, true);
    for (size_t r = 0; r + 2 < static_cast<size_t>(c.rows()); r += 3) {
        const double x = c.data[r * c.columns];
        double& next = c.data[(r + 1) * c.columns];
        next = std::min(next, x + 2e-3);
    }
    return c;
}

// The dense model in long double loses digits where a short interval meets heavy
// smoothing (its scaled condition grows like S / h^3): the clustered cases stop at
// S = 1 and are probed at their knots and midpoints only.
struct FactorCase {
    DataCase data;
    bool outside;  // points beyond the ends too (open ends)
    double heaviest = 1e4;
    bool inside_short = true;  // points a tenth of the way into every interval
};

std::vector<FactorCase> factor_cases() {
    return {{even_case(40), true},
            {ordinary_case("uneven_weighted", 50, 3, Ends::natural, true), true},
            {clustered_posterior_case(), true, 1.0, false},
            {awkward_weights_case(), true},
            {clamped_case("given_slopes", 40, 6, 20.0, -35.0), true},
            {periodic_even_case(40), false},
            {ordinary_case("uneven_weighted_periodic", 50, 3, Ends::periodic, true), false},
            {clustered_posterior_case(Ends::periodic), false, 1.0, false},
            {curve_case("curve", 40, 4, Ends::natural), true},
            {curve_case("closed_curve", 40, 8, Ends::periodic), false},
            {doubling_back_case(), true}};
}

// Knots, midpoints, points a tenth of the way into an interval, and beyond the ends.
std::vector<double> probe_points(const std::vector<double>& u, const FactorCase& fc) {
    std::vector<double> x(u.begin(), u.end());
    for (size_t i = 0; i + 1 < u.size(); i += 2) {
        x.push_back(0.5 * (u[i] + u[i + 1]));
        if (fc.inside_short) x.push_back(u[i] + 0.1 * (u[i + 1] - u[i]));
    }
    if (fc.outside) {
        const double range = u.back() - u.front();
        for (double d : {1e-3, 0.1, 1.0}) {
            x.push_back(u.front() - d * range);
            x.push_back(u.back() + d * range);
        }
    }
    return x;
}

// Natural, given-slope and periodic ends, y(x) and curves (a(t) is shared by x(t) and
// y(t)): a(x) at knots, inside intervals and beyond open ends, and the leverages.
TEST(PosteriorVariance, FactorEqualsTheDensePosteriorEverywhere) {
    for (const FactorCase& fc : factor_cases()) {
        const SmoothingProblem problem = problem_of(fc.data);
        for (double smooth : {1e-4, 1.0, 1e4}) {
            if (smooth > fc.heaviest) continue;
            PosteriorVariance posterior;
            ASSERT_EQ(korcmd::prepare_posterior_variance(problem, smooth, &posterior),
                      korcmd::kPosteriorOk);
            for (double x : probe_points(problem.u, fc)) {
                const double expected = dense_factor(problem.u, problem.weight, fc.data.ends, smooth, x);
                const double actual = korcmd::posterior_factor(posterior, x);
                EXPECT_LE(std::fabs(actual - expected), 1e-9 * expected)
                    << fc.data.name << " S=" << smooth << " x=" << x << ": " << actual
                    << " against " << expected;
            }
            for (int32_t i = 0; i < problem.observations(); ++i) {
                const double at_knot = korcmd::posterior_factor_at_knot(posterior, i);
                EXPECT_DOUBLE_EQ(at_knot, korcmd::posterior_factor(posterior, problem.u[i]));
                EXPECT_NEAR(posterior.leverage[i], problem.weight[i] * at_knot,
                            1e-12 * posterior.leverage[i]);
            }
        }
    }
}

// The end of a period is its start.
TEST(PosteriorVariance, PeriodicFactorCloses) {
    const SmoothingProblem problem = problem_of(ordinary_case("p", 30, 2, Ends::periodic, true));
    PosteriorVariance posterior;
    ASSERT_EQ(korcmd::prepare_posterior_variance(problem, 1.0, &posterior), korcmd::kPosteriorOk);
    const double start = korcmd::posterior_factor(posterior, problem.u.front());
    EXPECT_EQ(korcmd::posterior_factor(posterior, problem.u.back()), start);
    const double h = problem.u.back() - problem.u[problem.knots - 2];
    EXPECT_NEAR(korcmd::posterior_factor(posterior, problem.u.back() - 1e-9 * h), start, 1e-7 * start);
    EXPECT_NEAR(korcmd::posterior_factor(posterior, problem.u.front() + 1e-9 * h), start, 1e-7 * start);
}

TEST(PosteriorVariance, FactorIsTheLimitOfAVanishingObservation) {
    const SmoothingProblem problem = problem_of(even_case(30));
    PosteriorVariance posterior;
    ASSERT_EQ(korcmd::prepare_posterior_variance(problem, 1.0, &posterior), korcmd::kPosteriorOk);
    for (double x : {2.345, 11.0}) {
        std::vector<double> u = problem.u;
        std::vector<double> w = problem.weight;
        const auto at = std::lower_bound(u.begin(), u.end(), x);
        const int32_t k = static_cast<int32_t>(at - u.begin());
        w.insert(w.begin() + k, 1e-8);
        u.insert(at, x);
        PosteriorVariance with_point;
        SmoothingProblem extended = problem;
        extended.u = u;
        extended.weight = w;
        extended.value[0].insert(extended.value[0].begin() + k, 0.0);
        extended.knots += 1;
        extended.rows_used += 1;
        ASSERT_EQ(korcmd::prepare_posterior_variance(extended, 1.0, &with_point),
                  korcmd::kPosteriorOk);
        const double limit = with_point.leverage[k] / 1e-8;
        EXPECT_NEAR(korcmd::posterior_factor(posterior, x), limit, 1e-6 * limit) << x;
    }
}

// df and, per coordinate, RSS and sigma^2 of the fit over the rows (ties, unusable
// weights and a period's closing row included) against the dense fit of the rows
// themselves.
TEST(PosteriorVariance, ScaleOfTheFitEqualsTheDenseFit) {
    for (const FactorCase& fc : factor_cases()) {
        const SmoothingProblem problem = problem_of(fc.data);
        const OracleRows rows = oracle_rows(fc.data);
        for (double smooth : {1e-2, 1.0, 1e2}) {
            PosteriorVariance posterior;
            ASSERT_EQ(korcmd::prepare_posterior_variance(problem, smooth, &posterior),
                      korcmd::kPosteriorOk);
            const OracleResult dense = oracle_fit(rows, problem.parametric, fc.data.ends, smooth, problem.end_slope);
            EXPECT_NEAR(posterior.df, dense.df, 1e-9 * dense.df) << fc.data.name;
            EXPECT_EQ(posterior.coordinates, problem.parametric ? 2 : 1);
            for (int32_t c = 0; c < posterior.coordinates; ++c) {
                double rss = 0.0;
                for (size_t r = 0; r < rows.w.size(); ++r) {
                    const double v = posterior.coordinates == 2 && c == 0 ? rows.x[r] : rows.y[r];
                    rss += rows.w[r] * (v - dense.fitted[c][r]) * (v - dense.fitted[c][r]);
                }
                EXPECT_NEAR(posterior.rss[c], rss, 1e-9 * rss) << fc.data.name << " coordinate " << c;
                EXPECT_NEAR(posterior.sigma2[c], rss / dense.residual_df, 1e-9 * rss / dense.residual_df)
                    << fc.data.name << " coordinate " << c;
            }
        }
    }
}

TEST(PosteriorVariance, RefusesTooFewKnots) {
    SmoothingProblem two = problem_of(even_case(30));
    two.knots = 2;
    PosteriorVariance posterior;
    EXPECT_EQ(korcmd::prepare_posterior_variance(two, 1.0, &posterior),
              korcmd::kPosteriorTooFewKnots);
}

// Repeated noisy samples of a known curve, S chosen by GCV each time: the 95% bands at
// the data and halfway between cover the curve at about 95% of the points on average
// (Nychka 1988), not at each point.  Fixed seeds: the figure is the same on every run.
constexpr double kZ95 = 1.959963984540054;

double coverage_truth(double x) { return std::exp(-3.0 * x) * std::sin(3.0 * M_PI * x) + x; }

// 200 samples of 100 rows at x_i = (i + 0.5 + jitter) / 100 with noise 0.15, each fitted
// with GCV's S; `count(problem, posterior, sigma, &covered, &points)` tallies the points
// of one sample.  Returns the share covered.
template <typename Count>
double coverage_over_samples(uint32_t seed, double jitter_width, Count count) {
    constexpr int32_t kSamples = 200;
    constexpr int32_t kRows = 100;
    std::mt19937 engine(seed);
    std::normal_distribution<double> noise(0.0, 0.15);
    std::uniform_real_distribution<double> jitter(-jitter_width, jitter_width);
    int64_t covered = 0;
    int64_t points = 0;
    for (int32_t sample = 0; sample < kSamples; ++sample) {
        DataCase c;
        for (int32_t i = 0; i < kRows; ++i) {
            const double x = (i + 0.5 + (jitter_width > 0.0 ? jitter(engine) : 0.0)) / kRows;
            add_row(&c, x, coverage_truth(x) + noise(engine));
        }
        const SmoothingProblem problem = problem_of(c);
        korcmd::SmoothingChoice choice;
        std::string error;
        EXPECT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
        PosteriorVariance posterior;
        EXPECT_EQ(korcmd::prepare_posterior_variance(problem, choice.chosen.smooth, &posterior),
                  korcmd::kPosteriorOk);
        if (::testing::Test::HasFailure()) return 0.0;
        count(problem, posterior, std::sqrt(posterior.sigma2[0]), &covered, &points);
    }
    return static_cast<double>(covered) / static_cast<double>(points);
}

TEST(PosteriorVariance, BandsCoverTheCurveAtTheirLevelOnAverage) {
    const double coverage = coverage_over_samples(
        2024, 0.0, [](const SmoothingProblem& problem, const PosteriorVariance& posterior, double sigma,
                      int64_t* covered, int64_t* points) {
            for (int32_t i = 0; i < problem.knots; ++i) {
                const double half = kZ95 * sigma * std::sqrt(korcmd::posterior_factor_at_knot(posterior, i));
                *covered += std::fabs(posterior.fitted[i] - coverage_truth(problem.u[i])) <= half;
                ++*points;
            }
        });
    EXPECT_GT(coverage, 0.92);
    EXPECT_LT(coverage, 0.985);
    RecordProperty("coverage", std::to_string(coverage));
}

// At new points, halfway between the knots, the same promise: the fit there is the cubic
// Hermite combination of the knots' values and slopes.
TEST(PosteriorVariance, BandsCoverTheCurveAtNewPointsOnAverage) {
    const double coverage = coverage_over_samples(
        4242, 0.3, [](const SmoothingProblem& problem, const PosteriorVariance& posterior, double sigma,
                      int64_t* covered, int64_t* points) {
            for (int32_t i = 0; i + 1 < problem.knots; ++i) {
                const double h = problem.u[i + 1] - problem.u[i];
                const double x = problem.u[i] + 0.5 * h;
                const double fit = 0.5 * (posterior.fitted[i] + posterior.fitted[i + 1]) +
                                   h / 8.0 * (posterior.slope[i] - posterior.slope[i + 1]);
                const double half = kZ95 * sigma * std::sqrt(korcmd::posterior_factor(posterior, x));
                *covered += std::fabs(fit - coverage_truth(x)) <= half;
                ++*points;
            }
        });
    EXPECT_GT(coverage, 0.92);
    EXPECT_LT(coverage, 0.985);
    RecordProperty("coverage", std::to_string(coverage));
}

}  // namespace
