// The automatic choice's orthogonal evaluation: tr A, the residuals and V against the
// dense model where n allows (natural, given-slope and periodic ends, weights, curves, knots
// clustered down to gaps of 1e-4 of the range), and at 10^5 random knots, where the
// band evaluation fails its trace identity under heavy smoothing, the criterion's
// values against SPLINE's own leverages and a search that covers the whole range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "command/smoothing/orthogonal_lanes.h"
#include "command/smoothing/smoothing_criterion.h"
#include "command/smoothing/smoothing_search.h"
#include "criterion_support.h"
#include "kor_test_support.h"
#include "smoothing_cases.h"
#include "spline/spline_solvers.h"

namespace {

using namespace smtest;
using korcmd::CriterionValue;
using korcmd::CriterionWork;
using korcmd::SmoothingProblem;
using korcmd::SmoothingSystem;

// Knots in clusters: pairs and triples a gap of 1e-4 of the range apart.
DataCase clustered_case(const std::string& name, Ends ends, int32_t rows = 60) {
    DataCase c = ordinary_case(name, rows, 31, ends, true);
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    for (size_t r = 0; r + 1 < static_cast<size_t>(c.rows()); r += 3) {
        const size_t next = (r + 1) * c.columns;
        const double x = c.data[r * c.columns];
        const double gap = 1e-4 * 60.0;
        if (c.data[next] > x + gap) c.data[next] = x + gap;
        c.data[next + 1] = c.data[r * c.columns + 1] + noise(rng);
    }
    return c;
}

// With open ends, cases below kTwoEndedKnots take the reduction from one end, the others
// the one from both ends, with an even and an odd number of intervals.
std::vector<DataCase> orthogonal_cases() {
    static_assert(korcurve::kTwoEndedKnots == 64, "the cases straddle the two-ended reduction's threshold");
    std::vector<DataCase> cases;
    cases.push_back(ordinary_case("natural", 60, 1, Ends::natural, false));
    cases.push_back(ordinary_case("natural_weighted", 65, 3, Ends::natural, true));
    cases.push_back(clamped_case("clamped", 64, 6, 20.0, -35.0));
    cases.push_back(clamped_case("clamped_longer", 101, 7, -50.0, 10.0));
    cases.push_back(curve_case("curve", 40, 9, Ends::natural));
    cases.push_back(curve_case("curve_longer", 90, 10, Ends::natural));
    cases.push_back(clustered_case("clustered", Ends::natural));
    cases.push_back(clustered_case("clustered_longer", Ends::natural, 150));
    cases.push_back(clustered_case("clustered_periodic", Ends::periodic));
    cases.push_back(ordinary_case("periodic_weighted", 60, 12, Ends::periodic, true));
    cases.push_back(curve_case("periodic_curve", 40, 13, Ends::periodic));
    return cases;
}

TEST(OrthogonalCriterion, AgreesWithTheDenseModel) {
    kortest::static_host();
    for (const DataCase& c : orthogonal_cases()) {
        SmoothingProblem problem;
        SmoothingSystem system;
        ASSERT_TRUE(prepare(c, &problem, &system));
        CriterionWork work;
        const OracleRows rows = oracle_rows(c);
        double slopes[2][2];
        oracle_slopes(c, slopes);
        for (double smooth : {1e-6, 1e-4, 1e-2, 1.0, 100.0, 1e4}) {
            const CriterionValue value = korcmd::evaluate_orthogonal_criterion(system, smooth, &work);
            const OracleResult dense = oracle_fit(rows, c.curve, c.ends, smooth, slopes);
            const std::string at = c.name + " at S=" + std::to_string(smooth);
            expect_dense_values(value, dense, at);
        }
    }
}

// The same values with open ends, all six side by side in the orthogonal passes.
TEST(OrthogonalCriterion, ValuesSideBySideAgreeWithTheDenseModel) {
    kortest::static_host();
    const std::vector<double> smooth = {1e-6, 1e-4, 1e-2, 1.0, 100.0, 1e4};
    for (const DataCase& c : orthogonal_cases()) {
        if (c.ends == Ends::periodic) continue;
        SmoothingProblem problem;
        SmoothingSystem system;
        ASSERT_TRUE(prepare(c, &problem, &system));
        CriterionWork work;
        std::vector<CriterionValue> values(smooth.size());
        korcmd::evaluate_orthogonal_lanes(system, smooth.data(), static_cast<int32_t>(smooth.size()),
                                          &work, values.data());
        const OracleRows rows = oracle_rows(c);
        double slopes[2][2];
        oracle_slopes(c, slopes);
        for (size_t k = 0; k < smooth.size(); ++k) {
            const OracleResult dense = oracle_fit(rows, c.curve, c.ends, smooth[k], slopes);
            EXPECT_EQ(values[k].smooth, smooth[k]);
            expect_dense_values(values[k], dense, c.name + " at S=" + std::to_string(smooth[k]));
        }
    }
}

// 240 rows in pairs and triples whose members lie 1e-9 of the range apart: the band
// evaluation fails its trace identity from S = 1e-8 up and holds below 1e-12.
DataCase tight_clusters_case(const std::string& name, Ends ends, bool weighted) {
    DataCase c = ends == Ends::clamped ? clamped_case(name, 240, 17, 30.0, -10.0)
                                       : ordinary_case(name, 240, 17, ends, weighted);
    Stream s(23);
    for (size_t r = 0; r + 1 < static_cast<size_t>(c.rows()); r += 3) {
        const size_t next = (r + 1) * c.columns;
        c.data[next] = c.data[r * c.columns] + 1e-9 * 10.0;
        c.data[next + 1] = c.data[r * c.columns + 1] + 0.4 * s.noise();
    }
    return c;
}

void expect_same_value(const CriterionValue& actual, const CriterionValue& expected,
                       const std::string& at) {
    EXPECT_EQ(actual.smooth, expected.smooth) << at;
    EXPECT_EQ(actual.df, expected.df) << at;
    EXPECT_EQ(actual.residual_df, expected.residual_df) << at;
    EXPECT_EQ(actual.rss, expected.rss) << at;
    EXPECT_EQ(actual.gcv, expected.gcv) << at;
    EXPECT_EQ(actual.trace_error, expected.trace_error) << at;
}

// Values evaluated side by side (batches of 2 to 5 from a list that mixes values the
// band evaluation keeps with values it hands to the orthogonal reduction) are, field by
// field, what each value alone gives: the orthogonal passes what the single orthogonal
// evaluation gives (from 64 knots both run the reduction from both ends, which
// AHundredThousandRows compares with SPLINE's one-ended leverages), the whole criterion
// what its single evaluation gives.
TEST(OrthogonalCriterion, ValuesSideBySideEqualOneAtATime) {
    kortest::static_host();
    const std::vector<double> smooth = {1e-8, 1e-16, 1e4, 1e-12, 1e8, 1.0, 1e-20, 1e12, 0.1, 1e6, 1e10, 1e-3};
    const int32_t listed = static_cast<int32_t>(smooth.size());
    const std::vector<DataCase> cases = {
        tight_clusters_case("clusters_natural", Ends::natural, false),
        tight_clusters_case("clusters_natural_weighted", Ends::natural, true),
        tight_clusters_case("clusters_clamped", Ends::clamped, false),
        ordinary_case("ordinary_weighted", 80, 5, Ends::natural, true),
        clamped_case("ordinary_clamped", 80, 6, 20.0, -35.0),
        curve_case("curve", 60, 9, Ends::natural),
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmoothingProblem problem;
        SmoothingSystem system;
        ASSERT_TRUE(prepare(c, &problem, &system));
        std::vector<CriterionValue> orthogonal(listed), alone(listed);
        int32_t handed_over = 0;
        for (int32_t k = 0; k < listed; ++k) {
            CriterionWork work;
            orthogonal[k] = korcmd::evaluate_orthogonal_criterion(system, smooth[k], &work);
            alone[k] = korcmd::evaluate_smoothing_criterion(system, smooth[k], true, &work);
            // A band value does not equal the orthogonal one in every bit.
            if (alone[k].df == orthogonal[k].df && alone[k].rss == orthogonal[k].rss) ++handed_over;
        }
        if (c.name.rfind("clusters", 0) == 0) {
            EXPECT_GT(handed_over, 0);
            EXPECT_LT(handed_over, listed);
        }
        for (int32_t count = 2; count <= 5; ++count) {
            for (int32_t first = 0; first + count <= listed; ++first) {
                const std::string at = "batch of " + std::to_string(count) + " from " + std::to_string(first);
                CriterionWork work;
                std::vector<CriterionValue> lanes(count), together(count);
                korcmd::evaluate_orthogonal_lanes(system, smooth.data() + first, count, &work, lanes.data());
                korcmd::evaluate_smoothing_criteria(system, smooth.data() + first, count, true, &work,
                                                    together.data());
                for (int32_t k = 0; k < count; ++k) {
                    expect_same_value(lanes[k], orthogonal[first + k], at + " lanes, value " + std::to_string(k));
                    expect_same_value(together[k], alone[first + k], at + " criterion, value " + std::to_string(k));
                }
            }
        }
    }
}

// A work remembers the smallest smooth value whose band evaluation failed; later values
// at or above it go to the orthogonal reduction without the band pass, and have its bits
// exactly, while smaller ones still get the band's own value.  One value at a time and
// in batches.
TEST(OrthogonalCriterion, ValuesAboveABandFailureSkipTheBandPass) {
    kortest::static_host();
    const std::vector<double> smooth = {1e-20, 1e-16, 1e-12, 1e-8, 1e-3, 1.0, 1e4, 1e8, 1e12};
    const int32_t listed = static_cast<int32_t>(smooth.size());
    // Where the band value still stands but differs from the orthogonal one in its bits,
    // so that a skip shows.
    const int32_t boundary = 2;
    for (const DataCase& c : {tight_clusters_case("clusters_natural", Ends::natural, true),
                              tight_clusters_case("clusters_clamped", Ends::clamped, false),
                              tight_clusters_case("clusters_periodic", Ends::periodic, false)}) {
        SCOPED_TRACE(c.name);
        SmoothingProblem problem;
        SmoothingSystem system;
        ASSERT_TRUE(prepare(c, &problem, &system));
        std::vector<CriterionValue> orthogonal(listed), alone(listed);
        double first_failure = INFINITY;
        for (int32_t k = 0; k < listed; ++k) {
            CriterionWork fresh;
            orthogonal[k] = korcmd::evaluate_orthogonal_criterion(system, smooth[k], &fresh);
            alone[k] = korcmd::evaluate_smoothing_criterion(system, smooth[k], true, &fresh);
            // A failure is recorded at the value itself, and the value is the orthogonal one.
            if (fresh.band_fails_from == INFINITY) continue;
            EXPECT_EQ(fresh.band_fails_from, smooth[k]);
            expect_same_value(alone[k], orthogonal[k], "handed over at " + std::to_string(smooth[k]));
            first_failure = std::min(first_failure, smooth[k]);
        }
        ASSERT_GT(first_failure, smooth[boundary]);
        ASSERT_LT(first_failure, INFINITY);
        ASSERT_NE(alone[boundary - 1].df, orthogonal[boundary - 1].df);
        ASSERT_NE(alone[boundary].df, orthogonal[boundary].df);
        // Calls on one work, from the largest value down, record the smallest failure.
        CriterionWork descending;
        for (int32_t k = listed - 1; k >= 0; --k) {
            korcmd::evaluate_smoothing_criterion(system, smooth[k], true, &descending);
        }
        EXPECT_EQ(descending.band_fails_from, first_failure);
        // With a failure known at the boundary: one at a time and in one batch.
        CriterionWork single;
        single.band_fails_from = smooth[boundary];
        CriterionWork batch;
        batch.band_fails_from = smooth[boundary];
        std::vector<CriterionValue> together(listed);
        korcmd::evaluate_smoothing_criteria(system, smooth.data(), listed, true, &batch, together.data());
        for (int32_t k = 0; k < listed; ++k) {
            const CriterionValue& expected = k >= boundary ? orthogonal[k] : alone[k];
            const std::string at = std::to_string(smooth[k]);
            expect_same_value(korcmd::evaluate_smoothing_criterion(system, smooth[k], true, &single), expected,
                              "one at a time at " + at);
            expect_same_value(together[k], expected, "batch at " + at);
        }
    }
}

// 10^5 rows, x uniform on [0, 100), y = sin(x/5) + noise of 0.3.
DataCase large_sine() {
    DataCase c;
    c.name = "large";
    c.columns = 2;
    c.ends = Ends::natural;
    std::mt19937_64 rng(40);
    std::uniform_real_distribution<double> x(0.0, 100.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> xs(100000);
    for (double& v : xs) v = x(rng);
    std::sort(xs.begin(), xs.end());
    for (double v : xs) add_row(&c, v, std::sin(v / 5.0) + noise(rng));
    return c;
}

TEST(OrthogonalCriterion, AHundredThousandRows) {
    kortest::static_host();
    const DataCase c = large_sine();
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    const int32_t n = problem.knots;
    CriterionWork work;
    std::vector<double> sigma(n), g(n), leverage(n), scratch(korcurve::kOrthogonalScratchPerKnot * n);
    for (double smooth : {1.0, 1e3, 1e6}) {
        SCOPED_TRACE("smooth " + std::to_string(smooth));
        const CriterionValue value = korcmd::evaluate_smoothing_criterion(system, smooth, true, &work);
        for (int32_t i = 0; i < n; ++i) sigma[i] = smooth / problem.weight[i];
        korcurve::smooth_spline_leverages(problem.u.data(), problem.value[0].data(), n, sigma.data(),
                                          nullptr, g.data(), leverage.data(), scratch.data());
        double df = 0.0, rss = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            df += leverage[i];
            rss += problem.weight[i] * (problem.value[0][i] - g[i]) * (problem.value[0][i] - g[i]);
            EXPECT_GT(leverage[i], 0.0);
            EXPECT_LE(leverage[i], 1.0);
        }
        expect_close(value.df, df, 1e-8, "df");
        expect_close(value.rss, rss + problem.within_knot_rss, 1e-8, "rss");
        EXPECT_GT(value.df, 2.0);
    }
    // The three side by side, as the search asks for them.
    const double smooth[3] = {1.0, 1e3, 1e6};
    CriterionValue together[3];
    korcmd::evaluate_smoothing_criteria(system, smooth, 3, true, &work, together);
    for (int32_t k = 0; k < 3; ++k) {
        CriterionWork alone_work;
        const CriterionValue alone = korcmd::evaluate_smoothing_criterion(system, smooth[k], true, &alone_work);
        EXPECT_EQ(together[k].df, alone.df) << smooth[k];
        EXPECT_EQ(together[k].rss, alone.rss) << smooth[k];
        EXPECT_EQ(together[k].gcv, alone.gcv) << smooth[k];
    }
    korcmd::SmoothingChoice choice;
    std::string error;
    ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
    EXPECT_TRUE(choice.note.empty()) << choice.note;
    // The noise is 0.3 and the curve a few cycles of a sine: a few tens of df.
    EXPECT_GT(choice.chosen.df, 10.0);
    EXPECT_LT(choice.chosen.df, 150.0);
}

// 10^5 random rows of three periods of a sine on [0, 100), periodic ends: the band
// evaluation fails its trace identity under heavy smoothing (the choice used to stop at
// df 500), the orthogonal one covers the whole range down to the constant.
TEST(OrthogonalCriterion, PeriodicHundredThousandRows) {
    kortest::static_host();
    DataCase c;
    c.name = "large_periodic";
    c.columns = 2;
    c.ends = Ends::periodic;
    c.request.periodic = true;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> x(0.0, 100.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    auto truth = [](double v) { return std::sin(2.0 * M_PI * 3.0 * v / 100.0); };
    std::vector<double> xs(100000);
    for (double& v : xs) v = x(rng);
    std::sort(xs.begin(), xs.end());
    for (double v : xs) add_row(&c, v, truth(v) + noise(rng));
    add_row(&c, 100.0, truth(100.0) + noise(rng));  // the period's end
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    CriterionWork work;
    // Heavy smoothing leaves little more than the constant; every leverage a probability.
    const CriterionValue flat = korcmd::evaluate_orthogonal_criterion(system, 1e14, &work);
    EXPECT_GT(flat.df, 1.0);
    EXPECT_LT(flat.df, 1.0 + 1e-3);
    for (int32_t i = 0; i < problem.observations(); ++i) {
        ASSERT_GT(work.leverage[i], 0.0);
        ASSERT_LE(work.leverage[i], 1.0);
    }
    korcmd::SmoothingChoice choice;
    std::string error;
    ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
    EXPECT_TRUE(choice.note.empty()) << choice.note;
    EXPECT_GT(choice.chosen.df, 5.0);
    EXPECT_LT(choice.chosen.df, 60.0);
    // The chosen curve against the truth, at the knots.
    korcmd::evaluate_orthogonal_criterion(system, choice.chosen.smooth, &work);
    double squares = 0.0;
    for (int32_t i = 0; i < problem.observations(); ++i) {
        const double e = work.fitted[i] - truth(problem.u[i]);
        squares += e * e;
    }
    EXPECT_LT(std::sqrt(squares / problem.observations()), 0.01);
}

}  // namespace

namespace {

// Pairs of x 1e-7 apart put the scale of S (the ratio of the traces of the interval and
// roughness matrices, about gap^3) below the smallest smoothing value: the search starts
// at that smallest value and must still walk the whole range up to the straight line.
TEST(OrthogonalCriterion, SearchFromTheSmallestSmoothValue) {
    kortest::static_host();
    DataCase c;
    c.name = "pairs";
    c.columns = 2;
    c.ends = Ends::natural;
    std::mt19937 rng(41);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (int32_t k = 0; k < 150; ++k) {
        const double x = k / 150.0;
        add_row(&c, x, std::sin(6.0 * x) + noise(rng));
        add_row(&c, x + 1e-7, std::sin(6.0 * x) + noise(rng));
    }
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    ASSERT_LT(system.r_trace / system.p_trace, korcmd::smallest_smoothing_value());
    korcmd::SmoothingChoice choice;
    std::string error;
    ASSERT_TRUE(korcmd::choose_smooth_by_gcv(problem, &choice, &error)) << error;
    EXPECT_TRUE(choice.note.empty()) << choice.note;
    EXPECT_GT(choice.chosen.df, 4.0);
    EXPECT_LT(choice.chosen.df, 40.0);
    EXPECT_LT(choice.evaluated.front().smooth * 1e10, choice.evaluated.back().smooth);
}

}  // namespace
