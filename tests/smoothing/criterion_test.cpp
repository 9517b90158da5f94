// The O(n) criterion against the dense model: trace of the influence matrix, weighted
// residual sum of squares and V at several smooth values, and the fitted values against
// SPLINEC's own fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "command/smoothing/smoothing_criterion.h"
#include "criterion_support.h"
#include "kor_test_support.h"
#include "smoothing_cases.h"

namespace {

using namespace smtest;
using korcmd::CriterionValue;
using korcmd::CriterionWork;
using korcmd::SmoothingProblem;
using korcmd::SmoothingSystem;

std::vector<DataCase> criterion_cases() {
    std::vector<DataCase> cases;
    cases.push_back(ordinary_case("natural", 60, 1, Ends::natural, false));
    cases.push_back(ordinary_case("natural_200", 200, 2, Ends::natural, false));
    cases.push_back(ordinary_case("natural_weighted", 60, 3, Ends::natural, true));
    cases.push_back(awkward_weights_case());
    cases.push_back(ordinary_case("natural_4", 4, 4, Ends::natural, false));
    cases.push_back(clamped_case("clamped", 50, 6, 20.0, -35.0));
    cases.push_back(clamped_case("clamped_5", 5, 7, 0.0, 60.0));
    cases.push_back(ordinary_case("periodic", 50, 8, Ends::periodic, true));
    for (int32_t n : {4, 5, 6, 7, 8, 9, 10}) {  // the small cyclic systems, both sides of the border
        cases.push_back(ordinary_case("periodic_" + std::to_string(n), n, 20 + n, Ends::periodic, true));
    }
    cases.push_back(curve_case("curve", 40, 9, Ends::natural));
    cases.push_back(curve_case("closed_curve", 60, 10, Ends::periodic));
    DataCase clamped_curve = curve_case("clamped_curve", 40, 12, Ends::clamped);
    clamped_curve.request.slopes_given = true;
    clamped_curve.request.slope_angle[0] = 80.0;
    clamped_curve.request.slope_angle[1] = 200.0;
    cases.push_back(clamped_curve);
    cases.push_back(doubling_back_case());
    // The periodic closing row differs from the first in value: a second observation.
    for (auto& c : cases) {
        if (c.ends == Ends::periodic && !c.curve) c.data[c.data.size() - c.columns + 1] += 0.1;
    }
    return cases;
}

class CriterionAgainstDense : public ::testing::TestWithParam<DataCase> {};

TEST_P(CriterionAgainstDense, TraceRssAndScoreAgree) {
    const DataCase& c = GetParam();
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    ASSERT_EQ(problem.parametric, c.curve);
    CriterionWork work;
    const OracleRows rows = oracle_rows(c);
    double slopes[2][2];
    oracle_slopes(c, slopes);
    ASSERT_EQ(problem.rows_used, static_cast<int32_t>(rows.x.size()));
    // From nearly interpolating to nearly the free part alone.
    const std::vector<double> smooth_values =
        c.rows() > 100 ? std::vector<double>{1e-4, 1.0} : std::vector<double>{1e-6, 1e-4, 1e-2, 1.0, 100.0};
    for (double smooth : smooth_values) {
        const CriterionValue value = korcmd::evaluate_smoothing_criterion(system, smooth, true, &work);
        const OracleResult dense = oracle_fit(rows, c.curve, c.ends, smooth, slopes);
        const std::string at = c.name + " at S=" + std::to_string(smooth);
        expect_dense_values(value, dense, at);
        // The trace alone gives the same df.
        const CriterionValue trace_only =
            korcmd::evaluate_smoothing_criterion(system, smooth, false, &work);
        EXPECT_EQ(trace_only.df, value.df) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CriterionAgainstDense, ::testing::ValuesIn(criterion_cases()),
                         [](const auto& info) { return info.param.name; });

// Several smooth values in one pass (side by side in the recurrences) give each value's
// numbers exactly as one value alone does, whatever their number and order.
TEST_P(CriterionAgainstDense, SeveralValuesInOnePassEqualOneAtATime) {
    const DataCase& c = GetParam();
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    const std::vector<double> smooth = {1e-2, 1e-6, 100.0, 1.0, 1e-4, 3e-3, 1e8};
    for (bool with_rss : {true, false}) {
        for (int32_t count = 1; count <= static_cast<int32_t>(smooth.size()); ++count) {
            CriterionWork together_work;
            std::vector<CriterionValue> together(count);
            korcmd::evaluate_smoothing_criteria(system, smooth.data(), count, with_rss,
                                                &together_work, together.data());
            for (int32_t k = 0; k < count; ++k) {
                CriterionWork alone_work;
                const CriterionValue alone =
                    korcmd::evaluate_smoothing_criterion(system, smooth[k], with_rss, &alone_work);
                const std::string at = c.name + " count " + std::to_string(count) + " value " +
                                       std::to_string(k) + (with_rss ? " with rss" : "");
                EXPECT_EQ(together[k].smooth, smooth[k]) << at;
                EXPECT_EQ(together[k].df, alone.df) << at;
                EXPECT_EQ(together[k].residual_df, alone.residual_df) << at;
                EXPECT_EQ(together[k].trace_error, alone.trace_error) << at;
                EXPECT_EQ(together[k].rss, alone.rss) << at;
                EXPECT_EQ(together[k].gcv, alone.gcv) << at;
            }
        }
    }
}

// The values of the criterion's fit at the knots are those of SPLINEC's fit at the same
// smooth value (its coefficient rows start with the knot and the value there).
class CriterionFitIsSplines : public ::testing::TestWithParam<DataCase> {};

TEST_P(CriterionFitIsSplines, FittedValuesMatchTheModule) {
    const DataCase& c = GetParam();
    SmoothingProblem problem;
    SmoothingSystem system;
    ASSERT_TRUE(prepare(c, &problem, &system));
    CriterionWork work;
    kortest::Inputs inputs(6);
    inputs[0] = korhost::Matrix::numeric(static_cast<int32_t>(c.rows()), c.columns, c.data);
    std::vector<std::string> type = {c.request.periodic ? "periodic" : "zero",
                                     c.request.parametric ? "parametric" : "nonparametric"};
    if (c.request.periodic || c.request.parametric) inputs[4] = korhost::Matrix::text(1, 2, type);
    if (c.request.slopes_given) {
        inputs[5] = korhost::Matrix::row({c.request.slope_angle[0], c.request.slope_angle[1]});
    }
    for (double smooth : {1e-4, 1e-2, 1.0}) {
        korcmd::evaluate_smoothing_criterion(system, smooth, true, &work);
        inputs[1] = korhost::Matrix::scalar(smooth);
        const auto outcome = kortest::static_host().call("SPLINEC", inputs);
        ASSERT_EQ(outcome.code, 0);
        const korhost::Matrix& coef = outcome.results[1];
        ASSERT_EQ(coef.rows, problem.knots);
        for (int32_t k = 0; k < problem.coordinates; ++k) {
            const std::vector<double> g =
                korcmd::smoothing_fitted_values(problem, system, work, smooth, k);
            double scale = 0.0;
            for (double v : problem.value[k]) scale = std::max(scale, std::fabs(v));
            // A periodic fit's last coefficient row holds the knot alone.
            const int32_t rows_with_values = problem.knots - (c.request.periodic ? 1 : 0);
            for (int32_t j = 0; j < rows_with_values; ++j) {
                EXPECT_EQ(coef.at(j, 0), problem.u[j]) << c.name << " knot " << j;
                EXPECT_NEAR(coef.at(j, 1 + 4 * k), g[j], 1e-11 * scale)
                    << c.name << " S=" << smooth << " coordinate " << k << " knot " << j;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CriterionFitIsSplines, ::testing::ValuesIn(criterion_cases()),
                         [](const auto& info) { return info.param.name; });

// A closing row that repeats the first point exactly closes the curve and is no second
// observation: the fit counts the point once, with the mean of both weights.
TEST(CriterionClosingPoint, RepeatedClosingPointCountsOnceWithTheMeanWeight) {
    DataCase c = ordinary_case("closing", 30, 40, Ends::periodic, true);
    const int32_t last = static_cast<int32_t>(c.rows()) - 1;
    c.data[3 * last + 1] = c.data[1];
    c.data[2] = 1.0;
    c.data[3 * last + 2] = 3.0;
    SmoothingProblem problem;
    std::string error;
    ASSERT_TRUE(korcmd::build_smoothing_problem(c.data.data(), c.rows(), 3, c.request, &problem,
                                                &error)) << error;
    EXPECT_EQ(problem.rows_used, last);
    SmoothingSystem system;
    korcmd::prepare_smoothing_system(problem, &system);
    CriterionWork work;
    // The dense model of the same fit: the first row weighs the mean, 2, and the closing
    // row, which still marks the end of the period, weighs next to nothing.
    OracleRows rows = oracle_rows(c);
    rows.w[0] = 2.0;
    rows.w.back() = 1e-300;
    double slopes[2][2] = {};
    for (double smooth : {1e-3, 1e-1}) {
        const CriterionValue value = korcmd::evaluate_smoothing_criterion(system, smooth, true, &work);
        const OracleResult dense = oracle_fit(rows, false, Ends::periodic, smooth, slopes);
        const double n = last;
        const double rss = dense.rss;
        expect_close(value.df, dense.df, 1e-9, "df");
        expect_close(value.rss, rss, 1e-9, "rss");
        expect_close(value.gcv, n * rss / ((n - dense.df) * (n - dense.df)), 1e-9, "gcv");
    }
}

}  // namespace
