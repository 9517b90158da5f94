// TPSPLINE where GCV heads toward interpolation (noise-free and nearly noise-free
// surfaces): the residual sum of squares, sigma^2 and the GCV scores against a dense
// solve of the defining equations in long double.
#include <cmath>
#include <cstdint>
#include <vector>

#include "kor_test_support.h"
#include "tps_test_data.h"
#include "tpspline/gcv.h"
#include "tpspline/qr.h"

using namespace korcurve;

namespace {

using kortest::expect_clean;
using kortest::static_host;
using tpstest::summary_value;
using korhost::CallOutcome;
using korhost::Matrix;
using LMatrix = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
using LVector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// The order-2 radial function in d variables at squared distance r2, with the
// kernel's eight-digit pi, in long double.
long double radial(int d, long double r2) {
    if (r2 < 1e-8L) return 0.0L;
    const long double r = std::sqrt(r2);
    const long double pi = 3.1415926L;
    switch (d) {
    case 1:
        return r * r * r / 12.0L;
    case 2:
        return r2 * std::log(r) / (8.0L * pi);
    default:
        return -r / (8.0L * pi);
    }
}

struct DenseAnswer {
    LVector fitted;
    long double rss = 0;
    long double trace = 0;  // tr(I - A)
    long double gcv = 0;
};

// Distinct design points (rows of x, n x d), responses y: the minimiser of
// |y - f|^2 + n*lambda c'Ec, f = E c + T delta, T'c = 0, solves the bordered system
// [E + n*lambda I, T; T', 0] [c; delta] = [y; 0].  Its residuals are n*lambda c, and
// I - A is n*lambda times the leading n x n block of the system's inverse.
DenseAnswer dense_solve(const std::vector<double>& x, int n, int d, const std::vector<double>& y,
                        long double n_lambda) {
    const int m = d + 1;
    LMatrix system = LMatrix::Zero(n + m, n + m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            long double r2 = 0;
            for (int l = 0; l < d; ++l) {
                const long double gap = static_cast<long double>(x[i * d + l]) - x[j * d + l];
                r2 += gap * gap;
            }
            system(i, j) = radial(d, r2);
        }
        system(i, i) += n_lambda;
        system(i, n) = system(n, i) = 1.0L;
        for (int l = 0; l < d; ++l) system(i, n + 1 + l) = system(n + 1 + l, i) = x[i * d + l];
    }
    LVector rhs = LVector::Zero(n + m);
    for (int i = 0; i < n; ++i) rhs(i) = y[i];
    const Eigen::PartialPivLU<LMatrix> lu(system);
    const LVector solution = lu.solve(rhs);
    const LMatrix inverse = lu.inverse();

    DenseAnswer answer;
    answer.fitted = rhs.head(n) - n_lambda * solution.head(n);
    answer.rss = n_lambda * n_lambda * solution.head(n).squaredNorm();
    answer.trace = n_lambda * inverse.topLeftCorner(n, n).trace();
    answer.gcv = n * answer.rss / (answer.trace * answer.trace);
    return answer;
}

struct SurfaceCase {
    const char* name;
    int n;
    int d;
    double width;  // the design fills [0, width]^d
    double noise;  // relative to the surface's range of 1
    uint64_t seed;  // 0: the grid surface below instead
};

// n distinct random points and a smooth surface on a large level, so that the
// projected responses are large beside the residuals near interpolation.
void make_surface(const SurfaceCase& c, std::vector<double>* x, std::vector<double>* y) {
    if (c.seed == 0) {
        // A bump and a wave on a level of 100, on a grid of 15 x 11 points 6 apart.
        x->clear();
        y->clear();
        for (double r = 1; r <= 88; r += 6) {
            for (double col = 1; col <= 61; col += 6) {
                x->push_back(r);
                x->push_back(col);
                y->push_back(100 + 60 * std::exp(-((r - 30) * (r - 30) + (col - 30) * (col - 30)) / 400) +
                             20 * std::sin(r / 9) * std::cos(col / 7));
            }
        }
        return;
    }
    tpstest::Lcg random(c.seed);
    x->assign(static_cast<size_t>(c.n) * c.d, 0.0);
    y->assign(c.n, 0.0);
    for (int i = 0; i < c.n; ++i) {
        double value = 100.0;
        for (int l = 0; l < c.d; ++l) {
            const double u = random.uniform();
            (*x)[static_cast<size_t>(i) * c.d + l] = c.width * u;
            value += std::sin(3.0 * u + l) * (l == 0 ? 1.0 : std::cos(2.0 * u));
        }
        (*y)[i] = value + c.noise * (random.uniform() - 0.5);
    }
}

class NearInterpolation : public testing::TestWithParam<SurfaceCase> {};

// The search's own choice: the summary's RSS and sigma^2 and the score in result 4 are
// those of the dense solution at the chosen lambda.
TEST_P(NearInterpolation, ChosenLambdaMatchesDenseSolve) {
    const SurfaceCase& c = GetParam();
    std::vector<double> x, y;
    make_surface(c, &x, &y);
    CallOutcome outcome = static_host().call("TPSPLINE", {Matrix::numeric(c.n, c.d, x), Matrix::column(y)});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    const long double n_lambda = static_cast<long double>(summary_value(outcome, "GCV Estimate of Lambda")) * c.n;
    const DenseAnswer dense = dense_solve(x, c.n, c.d, y, n_lambda);

    const double rss = summary_value(outcome, "Residual Sum of Squares");
    const double trace = summary_value(outcome, "Trace of (I-A)");
    const double sigma2 = summary_value(outcome, "Sigma^2 Estimate");
    EXPECT_NEAR(rss, dense.rss, 1e-9 * dense.rss);
    EXPECT_NEAR(trace, dense.trace, 1e-9 * dense.trace);
    EXPECT_NEAR(sigma2, dense.rss / dense.trace, 1e-9 * dense.rss / dense.trace);
    EXPECT_NEAR(outcome.results[3].numbers[0], dense.gcv, 1e-9 * dense.gcv);
    for (int i = 0; i < c.n; ++i) {
        EXPECT_NEAR(outcome.results[0].numbers[i], dense.fitted(i), 1e-12 * 100) << i;
    }
}

// Scores at supplied values of log10(n*lambda), from below the search interval to well
// inside it.
TEST_P(NearInterpolation, SuppliedScoresMatchDenseSolve) {
    const SurfaceCase& c = GetParam();
    std::vector<double> x, y;
    make_surface(c, &x, &y);
    const std::vector<double> values = {-7.0, -6.5, -6.0, -5.0, -3.0};
    CallOutcome outcome = static_host().call(
        "TPSPLINE", {Matrix::numeric(c.n, c.d, x), Matrix::column(y), Matrix::column(values)});
    expect_clean(outcome);
    ASSERT_EQ(outcome.code, 0) << outcome.host_text;
    ASSERT_EQ(outcome.results[3].rows, static_cast<int32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) {
        const DenseAnswer dense = dense_solve(x, c.n, c.d, y, std::pow(10.0L, static_cast<long double>(values[k])));
        const double score = outcome.results[3].numbers[k];
        EXPECT_NEAR(score, dense.gcv, 1e-9 * dense.gcv) << "log10(n lambda) " << values[k];
    }
}

// The base and the scores straight from the reduced problem, with every value kept and
// with trailing values of 0, whose eigenvectors the base must take in.  Without a
// polynomial part Q is the identity, and the reduced kernel is B = U diag(s^2) U'.
// Responses: a large part in the span of the kept eigenvectors, and a part of length
// 1e-7 outside it (none when every value is kept).  Against the definition: I - A =
// U diag(n*lambda / (s_i^2 + n*lambda)) U', every projection taken in long double.
TEST(NearInterpolationBase, RemainderAndScores) {
    kortest::static_host();
    // U: the Sylvester-Hadamard matrix of order 16 divided by 4, exactly orthogonal in
    // double, so that B has exact zero eigenvalues for the oracle too.
    const int k = 16;
    std::vector<double> u(static_cast<size_t>(k) * k);
    LMatrix rounded_basis(k, k);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const int sign = __builtin_popcount(static_cast<unsigned>(i & j)) % 2 == 0 ? 1 : -1;
            u[static_cast<size_t>(i) * k + j] = 0.25 * sign;
            rounded_basis(i, j) = 0.25L * sign;
        }
    }
    for (int kept : {k, k - 5}) {
        SCOPED_TRACE(kept);
        std::vector<double> s(k, 0.0);
        LVector y = LVector::Zero(k);
        for (int i = 0; i < kept; ++i) {
            s[i] = std::pow(0.5, i);
            y += (100.0L + i) * rounded_basis.col(i);
        }
        if (kept < k) y += 1e-7L * (rounded_basis.col(kept) - rounded_basis.col(k - 1)) / std::sqrt(2.0L);
        std::vector<double> work(k);
        for (int i = 0; i < k; ++i) work[i] = static_cast<double>(y(i));
        BaseRss base{-1.0, -1.0};
        int32_t status = -9;
        const CallOutcome call = korhost::run_in_call(
            [&] { status = transform_response(nullptr, k, 0, u.data(), k, kept, work.data(), &base); });
        EXPECT_EQ(call.unreleased_blocks, 0u);
        ASSERT_EQ(status, 0);
        if (kept == k) {
            EXPECT_EQ(base.remainder, 0.0);
        }

        LVector exact_y(k);
        for (int i = 0; i < k; ++i) exact_y(i) = static_cast<double>(y(i));
        const LVector outside = exact_y - rounded_basis.leftCols(kept) * (rounded_basis.leftCols(kept).transpose() * exact_y);
        EXPECT_NEAR(base.remainder, static_cast<double>(outside.squaredNorm()), 1e-9 * 1e-14 + 1e-20);

        GcvState state{k, 0, base, 0, 0};
        const LVector projections = rounded_basis.transpose() * exact_y;
        for (double t : {-14.0, -12.0, -8.0, -2.0}) {
            const long double n_lambda = std::pow(10.0L, static_cast<long double>(t));
            long double rss = 0;
            long double trace = 0;
            for (int i = 0; i < k; ++i) {
                const long double shrink = n_lambda / (static_cast<long double>(s[i]) * s[i] + n_lambda);
                rss += shrink * shrink * projections(i) * projections(i);
                trace += shrink;
            }
            const double score = gcv_score(t, s.data(), work.data(), kept, &state);
            EXPECT_NEAR(state.rss, static_cast<double>(rss), 1e-9 * static_cast<double>(rss)) << t;
            EXPECT_NEAR(state.trace, static_cast<double>(trace), 1e-9 * static_cast<double>(trace)) << t;
            EXPECT_NEAR(score, static_cast<double>(k * rss / (trace * trace)), 1e-9 * score) << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, NearInterpolation,
    testing::Values(SurfaceCase{"line_exact", 60, 1, 0.3, 0.0, 31},
                    SurfaceCase{"line_low_noise", 60, 1, 0.3, 1e-7, 32},
                    SurfaceCase{"plane_exact", 150, 2, 0.2, 0.0, 33},
                    SurfaceCase{"plane_low_noise", 150, 2, 0.2, 1e-7, 34},
                    SurfaceCase{"space_exact", 150, 3, 0.2, 0.0, 35},
                    SurfaceCase{"space_low_noise", 150, 3, 0.2, 1e-7, 36},
                    SurfaceCase{"grid_exact", 165, 2, 0.0, 0.0, 0}),
    [](const testing::TestParamInfo<SurfaceCase>& info) { return info.param.name; });

}  // namespace
