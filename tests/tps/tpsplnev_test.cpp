// TPSPLNEV: evaluation of TPSPLINE's fit at new points.
#include <cmath>

#include "kor_test_support.h"
#include "tps_oracle.h"
#include "tps_test_data.h"

namespace {

using kortest::expect_clean;
using kortest::static_host;
using korhost::CallOutcome;
using korhost::Matrix;
using tpstest::relative_gap;
using tpstest::to_eigen;
using tpstest::to_vector;

CallOutcome evaluate(const Matrix& points, const Matrix& x, const Matrix& coef) {
    CallOutcome outcome = static_host().call("TPSPLNEV", {points, x, coef});
    expect_clean(outcome);
    return outcome;
}

Matrix fitted_coefficients(const Matrix& x, const Matrix& y, double log_n_lambda) {
    CallOutcome outcome = static_host().call("TPSPLINE", {x, y, Matrix::scalar(log_n_lambda)});
    EXPECT_EQ(outcome.code, 0);
    return outcome.results.size() > 1 ? outcome.results[1] : Matrix{};
}

// At the design points the spline reproduces TPSPLINE's fitted values, in one, two and
// three variables, with and without replicates.
TEST(Tpsplnev, ReproducesFittedValuesAtTheDesignPoints) {
    for (int d = 1; d <= 3; ++d) {
        for (bool replicated : {false, true}) {
            SCOPED_TRACE("d = " + std::to_string(d) + (replicated ? ", replicates" : ""));
            tpstest::Data data = tpstest::surface(20, d, 100 + d);
            Matrix x = data.x;
            Matrix y = data.y;
            if (replicated) {
                std::vector<int> rows;
                for (int i = 0; i < 20; ++i) rows.push_back(i);
                rows.push_back(4);
                rows.push_back(4);
                rows.push_back(17);
                x = tpstest::reorder(data.x, rows);
                y = tpstest::reorder(data.y, rows);
                y.numbers[20] += 0.5;
            }
            CallOutcome fit = static_host().call("TPSPLINE", {x, y});
            ASSERT_EQ(fit.code, 0);
            CallOutcome values = evaluate(x, x, fit.results[1]);
            ASSERT_EQ(values.code, 0);
            ASSERT_EQ(values.results.size(), 1u);
            ASSERT_EQ(values.results[0].rows, x.rows);
            ASSERT_EQ(values.results[0].columns, 1);
            EXPECT_LT(relative_gap(to_vector(values.results[0]), to_vector(fit.results[0])), 1e-10);
        }
    }
}

// Away from the design points the value is the surface built from the coefficients:
// the polynomial part plus one kernel term per unique point in sorted order.
TEST(Tpsplnev, EvaluatesTheSurfaceAtNewPoints) {
    tpstest::Data data = tpstest::surface(25, 2, 111);
    Matrix coef = fitted_coefficients(data.x, data.y, -1.0);
    tpstest::Data fresh = tpstest::surface(9, 2, 112);
    CallOutcome values = evaluate(fresh.x, data.x, coef);
    ASSERT_EQ(values.code, 0);
    const Eigen::MatrixXd unique = tpsoracle::design_points(to_eigen(data.x)).unique;
    const Eigen::VectorXd expected = tpsoracle::evaluate(to_eigen(fresh.x), unique, to_vector(coef));
    EXPECT_LT(relative_gap(to_vector(values.results[0]), expected), 1e-12);

    // A single point gives a 1 x 1 result.
    CallOutcome one = evaluate(Matrix::numeric(1, 2, {0.5, 0.5}), data.x, coef);
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(one.results[0].rows, 1);
    EXPECT_NEAR(one.results[0].numbers[0],
                tpsoracle::evaluate(Eigen::RowVector2d(0.5, 0.5), unique, to_vector(coef))(0), 1e-12);
}

// The design matrix may come in any row order and with repeated rows: the unique points
// are rebuilt the same way, so the values do not change.
TEST(Tpsplnev, RowOrderAndReplicatesOfTheDesignDoNotMatter) {
    tpstest::Data data = tpstest::surface(16, 2, 121);
    Matrix coef = fitted_coefficients(data.x, data.y, -0.5);
    tpstest::Data fresh = tpstest::surface(7, 2, 122);
    CallOutcome reference = evaluate(fresh.x, data.x, coef);
    ASSERT_EQ(reference.code, 0);
    std::vector<int> shuffled;
    for (int i = 0; i < 16; ++i) shuffled.push_back((i * 5 + 2) % 16);
    std::vector<int> repeated = shuffled;
    repeated.push_back(3);
    repeated.push_back(3);
    repeated.push_back(15);
    for (const auto& rows : {shuffled, repeated}) {
        CallOutcome values = evaluate(fresh.x, tpstest::reorder(data.x, rows), coef);
        ASSERT_EQ(values.code, 0);
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(kortest::same_bits(values.results[0].numbers[i], reference.results[0].numbers[i]));
        }
    }
}

// A point within 1e-4 of a design point gets kernel value 0 for it, as in the fit.
TEST(Tpsplnev, NearCoincidentPointsTakeKernelZero) {
    tpstest::Data data = tpstest::surface(10, 2, 131);
    Matrix coef = fitted_coefficients(data.x, data.y, 0.0);
    Matrix near = Matrix::numeric(1, 2, {data.x.at(0, 0) + 5e-5, data.x.at(0, 1)});
    CallOutcome values = evaluate(near, data.x, coef);
    ASSERT_EQ(values.code, 0);
    const Eigen::MatrixXd unique = tpsoracle::design_points(to_eigen(data.x)).unique;
    const Eigen::VectorXd expected = tpsoracle::evaluate(to_eigen(near), unique, to_vector(coef));
    EXPECT_NEAR(values.results[0].numbers[0], expected(0), 1e-12);
}

}  // namespace
