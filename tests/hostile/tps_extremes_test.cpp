// TPSPLINE under hostile input, through the loaded module: four or more variables are
// refused, GCV scores are never negative or NaN (a true value or the missing value after
// a note), the summary's sigma^2 is never infinite, and log10(n*lambda) values beyond
// the range of doubles are refused.
#include <cmath>
#include <string>
#include <vector>

#include "kor_test_support.h"
#include "tps/tps_oracle.h"
#include "tps/tps_test_data.h"

namespace {

using kortest::Inputs;
using kortest::loaded_host;
using korhost::CallOutcome;
using korhost::Matrix;


bool mentions(const CallOutcome& outcome, const std::string& word) {
    for (const auto& note : outcome.notes) {
        if (note.find(word) != std::string::npos) return true;
    }
    return false;
}

const korhost::SummaryRow* summary_row(const CallOutcome& outcome, const std::string& label) {
    if (outcome.tables.empty()) return nullptr;
    for (const auto& row : outcome.tables.back().rows) {
        if (row.label == label) return &row;
    }
    return nullptr;
}

TEST(TpsVariables, FourOrMoreAreRefusedWithANoteOneToThreeStillFit) {
    for (int d = 1; d <= 7; ++d) {
        SCOPED_TRACE("d = " + std::to_string(d));
        const tpstest::Data data = tpstest::surface(30, d, 100 + d);
        CallOutcome fit = kortest::clean_call("TPSPLINE", {data.x, data.y});
        if (d >= 4) {
            EXPECT_EQ(fit.code, 11);
            EXPECT_TRUE(mentions(fit, "conditionally positive definite"));
            EXPECT_TRUE(fit.results.empty() || fit.results[0].rows == 0);
            EXPECT_TRUE(fit.tables.empty());
            continue;
        }
        ASSERT_EQ(fit.code, 0) << fit.host_text;
        // The fit is consistent with itself: TPSPLNEV at the design points gives the
        // fitted values.
        CallOutcome values = kortest::clean_call("TPSPLNEV", {data.x, data.x, fit.results.at(1)});
        ASSERT_EQ(values.code, 0) << values.host_text;
        for (int32_t i = 0; i < data.x.rows; ++i) {
            EXPECT_NEAR(values.results.at(0).at(i, 0), fit.results.at(0).at(i, 0), 1e-8) << i;
        }
    }
}

// GCV scores over grids reaching far towards interpolation, on data whose residuals
// vanish there: each score is either a non-negative number or the missing value, with
// a note when missing; the summary's RSS is never negative and sigma^2 never infinite.
TEST(TpsGcv, ScoresAreNeverNegativeOrNaN) {
    struct Case {
        const char* name;
        std::vector<double> x, y, lambdas;
    };
    const std::vector<double> x5 = {0, 1, 2, 3, 4};
    const std::vector<double> y5 = {1.104, -1.156, -82.65, 7.50, -0.00053};
    const std::vector<Case> cases = {
        {"grid towards interpolation", x5, y5, {-30, -20, -15, -10}},
        {"far below the range", x5, y5, {-400, -10, 0}},
        {"a single tiny lambda", x5, y5, {-1e6}},
        {"a single value at -400", x5, y5, {-400}},
        {"smooth grid", x5, y5, {-4, -2, 0, 2}},
        {"six points", {0, 0.5, 1.5, 2, 3, 4.5}, {3, -1, 2e3, 0.25, -7, 1}, {-300, -50, -12, -8, 3}},
        {"largest lambda", x5, y5, {308}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallOutcome fit = kortest::clean_call("TPSPLINE", {Matrix::column(c.x), Matrix::column(c.y),
                                            Matrix::column(c.lambdas)});
        ASSERT_EQ(fit.code, 0) << fit.host_text;
        for (int r = 0; r < 3; ++r) {
            for (double v : fit.results.at(r).numbers) EXPECT_TRUE(std::isfinite(v)) << "result " << r + 1;
        }
        // Where the dense solve is well conditioned, each score is its GCV value.
        const Matrix& scores = fit.results.at(3);
        ASSERT_EQ(scores.rows, static_cast<int32_t>(c.lambdas.size()));
        for (int32_t r = 0; r < scores.rows; ++r) {
            const double score = scores.at(r, scores.columns - 1);
            if (c.lambdas[r] < -6 || c.lambdas[r] > 3 || korhost::is_missing_value(score)) continue;
            const double dense = tpsoracle::dense_fit(Eigen::Map<const Eigen::VectorXd>(c.x.data(), c.x.size()),
                                                      Eigen::Map<const Eigen::VectorXd>(c.y.data(), c.y.size()),
                                                      std::pow(10.0, c.lambdas[r]))
                                     .gcv;
            EXPECT_NEAR(score, dense, 1e-8 * dense) << "log10(n lambda) " << c.lambdas[r];
        }
        bool any_missing = false;
        for (double score : fit.results.at(3).numbers) {
            if (korhost::is_missing_value(score)) {
                any_missing = true;
                continue;
            }
            EXPECT_TRUE(std::isfinite(score));
            EXPECT_GE(score, 0.0);
        }
        if (any_missing) {
            EXPECT_TRUE(mentions(fit, "missing value"));
        }
        const auto* rss = summary_row(fit, "Residual Sum of Squares");
        const auto* sigma2 = summary_row(fit, "Sigma^2 Estimate");
        ASSERT_NE(rss, nullptr);
        ASSERT_NE(sigma2, nullptr);
        EXPECT_GE(rss->value, 0.0);
        if (korhost::is_missing_value(sigma2->value)) {
            EXPECT_TRUE(mentions(fit, "Sigma^2"));
        } else {
            EXPECT_TRUE(std::isfinite(sigma2->value));
            EXPECT_GE(sigma2->value, 0.0);
        }
    }
}

// At an interpolating lambda no degrees of freedom remain: the score and sigma^2 are
// missing, and the fitted values are the responses.
TEST(TpsGcv, InterpolatingLambdaGivesMissingScoreAndSigma2) {
    const std::vector<double> y = {1.104, -1.156, -82.65, 7.50, -0.00053};
    CallOutcome fit = kortest::clean_call("TPSPLINE", {Matrix::column({0, 1, 2, 3, 4}), Matrix::column(y),
                                        Matrix::column({-1e6})});
    ASSERT_EQ(fit.code, 0) << fit.host_text;
    EXPECT_TRUE(korhost::is_missing_value(fit.results.at(3).at(0, 0)));
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(fit.results.at(0).at(i, 0), y[i], 1e-9);
    const auto* sigma2 = summary_row(fit, "Sigma^2 Estimate");
    ASSERT_NE(sigma2, nullptr);
    EXPECT_TRUE(korhost::is_missing_value(sigma2->value));
    EXPECT_EQ(summary_row(fit, "Residual Sum of Squares")->value, 0.0);
}

TEST(TpsLambdaRange, PowersOfTenBeyondTheLargestDoubleAreRefused) {
    const Matrix x = Matrix::column({0, 1, 2, 3, 4});
    const Matrix y = Matrix::column({1, 3, 2, 5, 4});
    struct Case {
        std::vector<double> lambdas;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {{309}, 11}, {{1e300}, 11}, {{0, 400}, 11}, {{308.2}, 0}, {{-500, 0}, 0}, {{308}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lambdas.back());
        CallOutcome fit = kortest::clean_call("TPSPLINE", {x, y, Matrix::column(c.lambdas)});
        EXPECT_EQ(fit.code, c.code) << fit.host_text;
        if (c.code == 11) {
            EXPECT_TRUE(mentions(fit, "largest double"));
        }
    }
}

}  // namespace
