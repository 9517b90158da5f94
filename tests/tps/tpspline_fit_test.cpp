// TPSPLINE fits against an independent dense solution of the smoothing problem.
#include <cmath>

#include "kor_test_support.h"
#include "tps_oracle.h"
#include "tps_test_data.h"

namespace {

using kortest::expect_clean;
using kortest::static_host;
using tpstest::summary_value;
using korhost::CallOutcome;
using korhost::Matrix;
using tpsoracle::dense_fit;
using tpstest::relative_gap;
using tpstest::summary_row;
using tpstest::to_eigen;
using tpstest::to_vector;

CallOutcome fit(const Matrix& x, const Matrix& y) {
    CallOutcome outcome = static_host().call("TPSPLINE", {x, y});
    expect_clean(outcome);
    return outcome;
}

CallOutcome fit(const Matrix& x, const Matrix& y, const Matrix& lambda) {
    CallOutcome outcome = static_host().call("TPSPLINE", {x, y, lambda});
    expect_clean(outcome);
    return outcome;
}

// One supplied value of log10(n*lambda): every result matches the dense solution.
struct FixedLambdaCase {
    const char* name;
    int n;
    int d;
    double log_n_lambda;
    uint64_t seed;
};

class FixedLambda : public testing::TestWithParam<FixedLambdaCase> {};

TEST_P(FixedLambda, MatchesDenseSolution) {
    const FixedLambdaCase& c = GetParam();
    tpstest::Data data = tpstest::surface(c.n, c.d, c.seed);
    CallOutcome outcome = fit(data.x, data.y, Matrix::scalar(c.log_n_lambda));
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    ASSERT_EQ(outcome.results.size(), 4u);
    EXPECT_EQ(outcome.results[0].rows, c.n);
    EXPECT_EQ(outcome.results[1].rows, c.n + c.d + 1);
    EXPECT_EQ(outcome.results[2].rows, c.n);
    EXPECT_EQ(outcome.results[3].rows, 1);
    // The arguments are left as they were.
    EXPECT_EQ(outcome.inputs[0].numbers, data.x.numbers);
    EXPECT_EQ(outcome.inputs[1].numbers, data.y.numbers);

    const double n_lambda = std::pow(10.0, c.log_n_lambda);
    tpsoracle::DenseFit dense = dense_fit(to_eigen(data.x), to_vector(data.y), n_lambda);
    EXPECT_LT(relative_gap(to_vector(outcome.results[0]), dense.fitted), 1e-9);
    EXPECT_LT(relative_gap(to_vector(outcome.results[1]), dense.coef), 1e-7);
    EXPECT_LT(relative_gap(to_vector(outcome.results[2]), dense.leverages), 1e-9);
    EXPECT_NEAR(outcome.results[3].numbers[0], dense.gcv, 1e-9 * dense.gcv);

    // The summary tells the same story.
    EXPECT_NEAR(summary_value(outcome, "GCV Estimate of Lambda"), n_lambda / c.n,
                1e-15 * n_lambda / c.n);
    EXPECT_NEAR(summary_value(outcome, "Residual Sum of Squares"), dense.rss, 1e-9 * dense.rss);
    EXPECT_NEAR(summary_value(outcome, "Trace of (I-A)"), dense.trace, 1e-9 * dense.trace);
    EXPECT_NEAR(summary_value(outcome, "Smoothing Penalty"), dense.penalty, 1e-7 * dense.penalty);
    EXPECT_EQ(summary_value(outcome, "Sum of Squares for Replication"), 0.0);
    // Without replicates the leverages add up to n - tr(I - A).
    EXPECT_NEAR(to_vector(outcome.results[2]).sum(), c.n - dense.trace, 1e-9 * c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixedLambda,
    testing::Values(FixedLambdaCase{"plane_rough", 25, 2, -2.0, 11},
                    FixedLambdaCase{"plane_smooth", 25, 2, 1.0, 12},
                    FixedLambdaCase{"line", 15, 1, -1.0, 13},
                    FixedLambdaCase{"space", 30, 3, -1.5, 14},
                    FixedLambdaCase{"three_on_a_line", 3, 1, 0.0, 15}),
    [](const testing::TestParamInfo<FixedLambdaCase>& info) { return info.param.name; });

// In one variable the thin-plate spline of order 2 is the natural cubic smoothing
// spline: it minimises sum (y - g)^2 + n*lambda * integral g''^2.  The Reinsch form
// g = (I + alpha Q R^-1 Q')^-1 y with alpha = n*lambda (band matrices Q and R built from
// the knot spacings) checks the kernel's normalisation and the scaling of lambda.
TEST(TpsplineFit, OneVariableIsTheCubicSmoothingSpline) {
    const int n = 12;
    std::vector<double> x(n);
    std::vector<double> y(n);
    tpstest::Lcg random(5);
    double position = 0.0;
    for (int i = 0; i < n; ++i) {
        position += 0.2 + random.uniform();
        x[i] = position;
        y[i] = std::cos(position) + 0.2 * random.uniform();
    }
    const double log_n_lambda = 0.5;
    const double alpha = std::pow(10.0, log_n_lambda);
    CallOutcome outcome = fit(Matrix::column(x), Matrix::column(y), Matrix::scalar(log_n_lambda));
    ASSERT_EQ(outcome.code, 0);

    Eigen::MatrixXd q = Eigen::MatrixXd::Zero(n, n - 2);
    Eigen::MatrixXd r = Eigen::MatrixXd::Zero(n - 2, n - 2);
    for (int j = 1; j < n - 1; ++j) {
        const double h0 = x[j] - x[j - 1];
        const double h1 = x[j + 1] - x[j];
        q(j - 1, j - 1) = 1.0 / h0;
        q(j, j - 1) = -1.0 / h0 - 1.0 / h1;
        q(j + 1, j - 1) = 1.0 / h1;
        r(j - 1, j - 1) = (h0 + h1) / 3.0;
        if (j < n - 2) {
            r(j - 1, j) = h1 / 6.0;
            r(j, j - 1) = h1 / 6.0;
        }
    }
    const Eigen::MatrixXd k = q * r.ldlt().solve(q.transpose());
    const Eigen::VectorXd yv = Eigen::Map<Eigen::VectorXd>(y.data(), n);
    const Eigen::VectorXd g =
        (Eigen::MatrixXd::Identity(n, n) + alpha * k).ldlt().solve(yv);
    EXPECT_LT(relative_gap(to_vector(outcome.results[0]), g), 1e-9);
    EXPECT_NEAR(summary_value(outcome, "Smoothing Penalty"), g.dot(k * g),
                1e-8 * g.dot(k * g));
}

// Without a lambda argument the search's choice minimises the GCV score: no point of a
// fine scan of log10(n*lambda) over the search interval scores lower.
TEST(TpsplineFit, GcvSearchFindsTheMinimum) {
    const struct {
        int n;
        int d;
        uint64_t seed;
        double noise;
    } cases[] = {{40, 2, 21, 0.3}, {30, 1, 22, 0.5}, {35, 2, 24, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", d = " + std::to_string(c.d));
        tpstest::Data data = tpstest::surface(c.n, c.d, c.seed, c.noise);
        CallOutcome outcome = fit(data.x, data.y);
        ASSERT_EQ(outcome.code, 0);
        ASSERT_EQ(outcome.results[3].rows, 1);
        const double n_lambda = summary_value(outcome, "GCV Estimate of Lambda") * c.n;
        const Eigen::MatrixXd x = to_eigen(data.x);
        const Eigen::VectorXd y = to_vector(data.y);
        tpsoracle::DenseFit chosen = dense_fit(x, y, n_lambda);
        // Result 4 is the score at the chosen lambda, and the fit is the fit there.
        EXPECT_NEAR(outcome.results[3].numbers[0], chosen.gcv, 1e-8 * chosen.gcv);
        EXPECT_LT(relative_gap(to_vector(outcome.results[0]), chosen.fitted), 1e-8);

        const double t_chosen = std::log10(n_lambda);
        double lowest = INFINITY;
        double t_lowest = 0.0;
        for (double t = -6.8; t <= 4.0; t += 0.01) {
            const double score = dense_fit(x, y, std::pow(10.0, t)).gcv;
            if (score < lowest) {
                lowest = score;
                t_lowest = t;
            }
        }
        EXPECT_LE(outcome.results[3].numbers[0], lowest * (1.0 + 1e-9))
            << "chosen t " << t_chosen << ", scan minimum at " << t_lowest;
        EXPECT_NEAR(t_chosen, t_lowest, 0.05);
    }
}

// Several supplied values: result 4 holds the score at each, and lambda is still the
// search's choice.
TEST(TpsplineFit, SuppliedGridFillsTheScores) {
    tpstest::Data data = tpstest::surface(30, 2, 31, 0.2);
    CallOutcome searched = fit(data.x, data.y);
    const std::vector<double> grid = {-2.0, 0.0, 2.0, -4.5};
    CallOutcome gridded = fit(data.x, data.y, Matrix::column(grid));
    ASSERT_EQ(searched.code, 0);
    ASSERT_EQ(gridded.code, 0);
    ASSERT_EQ(gridded.results[3].rows, static_cast<int32_t>(grid.size()));
    const Eigen::MatrixXd x = to_eigen(data.x);
    const Eigen::VectorXd y = to_vector(data.y);
    for (size_t i = 0; i < grid.size(); ++i) {
        const double expected = dense_fit(x, y, std::pow(10.0, grid[i])).gcv;
        EXPECT_NEAR(gridded.results[3].numbers[i], expected, 1e-8 * expected) << grid[i];
    }
    for (int r = 0; r < 3; ++r) {
        for (size_t i = 0; i < searched.results[r].numbers.size(); ++i) {
            EXPECT_TRUE(kortest::same_bits(searched.results[r].numbers[i],
                                           gridded.results[r].numbers[i]))
                << "result " << r + 1 << " element " << i;
        }
    }
    EXPECT_EQ(summary_value(searched, "GCV Estimate of Lambda"),
              summary_value(gridded, "GCV Estimate of Lambda"));
}

// Replicated design points: the fit is that of the observation-level problem, equal
// within each group, and the within-group scatter is the sum of squares for replication.
TEST(TpsplineFit, ReplicatesSolveTheObservationLevelProblem) {
    tpstest::Data base = tpstest::surface(15, 2, 41, 0.2);
    std::vector<int> rows;
    for (int i = 0; i < 15; ++i) rows.push_back(i);
    for (int i : {3, 3, 7, 0, 12}) rows.push_back(i);  // point 3 three times in all
    Matrix x = tpstest::reorder(base.x, rows);
    std::vector<double> y;
    tpstest::Lcg random(42);
    for (int row : rows) y.push_back(base.y.numbers[row] + 0.3 * (random.uniform() - 0.5));
    const int n = static_cast<int>(rows.size());

    const double log_n_lambda = -1.0;
    CallOutcome outcome = fit(x, Matrix::column(y), Matrix::scalar(log_n_lambda));
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.results[1].rows, 15 + 3);
    const Eigen::VectorXd yv = Eigen::Map<Eigen::VectorXd>(y.data(), n);
    tpsoracle::DenseFit dense = dense_fit(to_eigen(x), yv, std::pow(10.0, log_n_lambda));
    EXPECT_LT(relative_gap(to_vector(outcome.results[0]), dense.fitted), 1e-9);
    EXPECT_LT(relative_gap(to_vector(outcome.results[1]), dense.coef), 1e-7);
    EXPECT_LT(relative_gap(to_vector(outcome.results[2]), dense.leverages), 1e-9);
    EXPECT_NEAR(outcome.results[3].numbers[0], dense.gcv, 1e-9 * dense.gcv);
    EXPECT_NEAR(summary_value(outcome, "Residual Sum of Squares"), dense.rss, 1e-9 * dense.rss);
    EXPECT_NEAR(summary_value(outcome, "Trace of (I-A)"), dense.trace, 1e-9 * dense.trace);
    EXPECT_EQ(summary_value(outcome, "Number of Observations"), n);
    EXPECT_EQ(summary_value(outcome, "Number of Unique Design Points"), 15);

    // Within-group scatter, computed directly.
    double ss = 0.0;
    for (int point : {3, 7, 0, 12}) {
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (rows[i] == point) {
                sum += y[i];
                ++count;
            }
        }
        for (int i = 0; i < n; ++i) {
            if (rows[i] == point) ss += (y[i] - sum / count) * (y[i] - sum / count);
        }
    }
    EXPECT_NEAR(summary_value(outcome, "Sum of Squares for Replication"), ss, 1e-12);
    // Rows of one point share the fitted value and the leverage.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(outcome.results[0].numbers[i], outcome.results[0].numbers[rows[i]]);
        EXPECT_EQ(outcome.results[2].numbers[i], outcome.results[2].numbers[rows[i]]);
    }
}

// Responses that agree within each group give no scatter, and the merged point's
// leverage is shared among its rows.
TEST(TpsplineFit, AgreeingReplicatesHaveNoScatter) {
    tpstest::Data base = tpstest::surface(12, 2, 51);
    std::vector<int> rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 5, 9};
    CallOutcome outcome = fit(tpstest::reorder(base.x, rows), tpstest::reorder(base.y, rows),
                              Matrix::scalar(-1.0));
    ASSERT_EQ(outcome.code, 0);
    EXPECT_EQ(summary_value(outcome, "Sum of Squares for Replication"), 0.0);
    tpsoracle::DenseFit dense =
        dense_fit(to_eigen(tpstest::reorder(base.x, rows)), to_vector(tpstest::reorder(base.y, rows)), 0.1);
    EXPECT_LT(relative_gap(to_vector(outcome.results[2]), dense.leverages), 1e-9);
    EXPECT_EQ(outcome.results[2].numbers[5], outcome.results[2].numbers[12]);
}

// The order of the rows does not matter: the results follow the rows, and the
// coefficients (in sorted order of the unique points) are the same to the bit.
TEST(TpsplineFit, RowOrderDoesNotChangeTheFit) {
    tpstest::Data data = tpstest::surface(20, 2, 61);
    std::vector<int> order(20);
    for (int i = 0; i < 20; ++i) order[i] = (i * 7 + 3) % 20;
    std::vector<int> descending(20);
    for (int i = 0; i < 20; ++i) descending[i] = 19 - i;
    CallOutcome plain = fit(data.x, data.y);
    ASSERT_EQ(plain.code, 0);
    for (const auto& rows : {order, descending}) {
        CallOutcome moved = fit(tpstest::reorder(data.x, rows), tpstest::reorder(data.y, rows));
        ASSERT_EQ(moved.code, 0);
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(kortest::same_bits(moved.results[0].numbers[i], plain.results[0].numbers[rows[i]]));
            EXPECT_TRUE(kortest::same_bits(moved.results[2].numbers[i], plain.results[2].numbers[rows[i]]));
        }
        for (size_t i = 0; i < plain.results[1].numbers.size(); ++i) {
            EXPECT_TRUE(kortest::same_bits(moved.results[1].numbers[i], plain.results[1].numbers[i]));
        }
        EXPECT_TRUE(kortest::same_bits(moved.results[3].numbers[0], plain.results[3].numbers[0]));
    }
}

// The summary: title, labels in order with their types, and values that agree with the
// results.
TEST(TpsplineFit, SummaryTable) {
    tpstest::Data data = tpstest::surface(18, 2, 71);
    const double v = 0.25;
    CallOutcome outcome = fit(data.x, data.y, Matrix::scalar(v));
    ASSERT_EQ(outcome.code, 0);
    ASSERT_EQ(outcome.tables.size(), 1u);
    const korhost::SummaryTable& table = outcome.tables[0];
    EXPECT_EQ(table.manager_title, "SUMMARY OF TPSPLINE CALL");
    EXPECT_EQ(table.title, "Summary of Tpspline Call");
    EXPECT_TRUE(table.finished);
    EXPECT_TRUE(table.released);
    const struct {
        const char* label;
        bool integer;
    } expected[] = {
        {"Number of Observations", true},        {"Number of Unique Design Points", true},
        {"Dimension of Polynomial Space", true}, {"Number of Parameters", true},
        {"GCV Estimate of Lambda", false},       {"Smoothing Penalty", false},
        {"Residual Sum of Squares", false},      {"Trace of (I-A)", false},
        {"Sigma^2 Estimate", false},             {"Sum of Squares for Replication", false},
    };
    ASSERT_EQ(table.rows.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(table.rows[i].label, expected[i].label);
        EXPECT_EQ(table.rows[i].integer, expected[i].integer) << expected[i].label;
    }
    EXPECT_EQ(table.rows[0].value, 18);
    EXPECT_EQ(table.rows[1].value, 18);
    EXPECT_EQ(table.rows[2].value, 3);
    EXPECT_EQ(table.rows[3].value, 21);
    EXPECT_EQ(table.rows[4].value, std::pow(10.0, v) / 18);
    EXPECT_EQ(table.rows[8].value, table.rows[6].value / table.rows[7].value);
    EXPECT_EQ(table.rows[9].value, 0.0);
    // RSS is the residual sum of squares of the returned fit; the leverages add up to
    // n - tr(I - A).
    const Eigen::VectorXd residuals = to_vector(data.y) - to_vector(outcome.results[0]);
    EXPECT_NEAR(table.rows[6].value, residuals.squaredNorm(), 1e-10 * residuals.squaredNorm());
    EXPECT_NEAR(to_vector(outcome.results[2]).sum(), 18 - table.rows[7].value, 1e-10);
    // GCV = n RSS / tr(I - A)^2.
    EXPECT_NEAR(outcome.results[3].numbers[0],
                18 * table.rows[6].value / (table.rows[7].value * table.rows[7].value),
                1e-13 * outcome.results[3].numbers[0]);
    // The host freed the factoid when the module released it.
    EXPECT_EQ(korhost::output_live_factoids(), 0u);
}

// The kernel coefficients are orthogonal to the polynomial terms, and as lambda grows
// the fit tends to the least-squares plane.
TEST(TpsplineFit, ConstraintsAndLimit) {
    tpstest::Data data = tpstest::surface(22, 2, 81);
    const Eigen::MatrixXd x = to_eigen(data.x);
    const Eigen::MatrixXd unique = tpsoracle::design_points(x).unique;
    const Eigen::MatrixXd t = tpsoracle::basis(unique);
    CallOutcome rough = fit(data.x, data.y, Matrix::scalar(-3.0));
    ASSERT_EQ(rough.code, 0);
    const Eigen::VectorXd c = to_vector(rough.results[1]).tail(22);
    EXPECT_LT((t.transpose() * c).cwiseAbs().maxCoeff(), 1e-9 * c.cwiseAbs().maxCoeff());

    CallOutcome stiff = fit(data.x, data.y, Matrix::scalar(12.0));
    ASSERT_EQ(stiff.code, 0);
    const Eigen::MatrixXd tx = tpsoracle::basis(x);
    const Eigen::VectorXd plane = tx * tx.colPivHouseholderQr().solve(to_vector(data.y));
    EXPECT_LT(relative_gap(to_vector(stiff.results[0]), plane), 1e-6);
    EXPECT_NEAR(to_vector(stiff.results[2]).sum(), 3.0, 1e-6);
}

}  // namespace
