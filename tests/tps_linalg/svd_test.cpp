// Singular value decomposition against Eigen's JacobiSVD and the identity A A' = U S^2 U'.
#include <cmath>
#include <limits>

#include "linalg_support.h"
#include "tpspline/svd.h"

using namespace korcurve;

namespace {

using tpstest::RowMatrix;

struct SvdRun {
    int32_t status = 0;
    int32_t failed_value = -1;
    RowMatrix u;
    Eigen::VectorXd s;
};

SvdRun svd(const RowMatrix& a, int32_t lda) {
    kortest::static_host();
    const int32_t n = static_cast<int32_t>(a.rows());
    std::vector<double> storage = tpstest::storage_of(a, lda, 123.0);
    std::vector<double> s(n, -1.0), e(n, -1.0);
    SvdRun run;
    run.status = svd_decompose(n, storage.data(), lda, s.data(), e.data(), &run.failed_value);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = n; j < lda; ++j) EXPECT_EQ(storage[i * lda + j], 123.0);
    }
    run.u = tpstest::copy_of(storage, n, n, lda);
    run.s = Eigen::Map<Eigen::VectorXd>(s.data(), n);
    return run;
}

// The column's sign is fixed: a clearly non-zero sum is positive; when the sum nearly
// vanishes, the first entry of largest magnitude is positive.
void expect_signed(const RowMatrix& u) {
    for (int32_t c = 0; c < u.cols(); ++c) {
        const double sum = u.col(c).sum();
        if (std::fabs(sum) > 1e-6) {
            EXPECT_GT(sum, 0.0) << "column " << c;
            continue;
        }
        const double largest = u.col(c).cwiseAbs().maxCoeff();
        for (int32_t r = 0; r < u.rows(); ++r) {
            if (std::fabs(u(r, c)) > largest - 1e-6) {
                EXPECT_GT(u(r, c), 0.0) << "column " << c << " row " << r;
                break;
            }
        }
    }
}

// Everything that must hold for any A: Eigen's singular values, decreasing order,
// orthonormal U, A A' = U S^2 U', definite signs.
void expect_decomposes(const RowMatrix& a, const SvdRun& run) {
    const int32_t n = static_cast<int32_t>(a.rows());
    ASSERT_EQ(run.status, 0);
    const Eigen::VectorXd reference = Eigen::JacobiSVD<RowMatrix>(a).singularValues();
    const double scale = reference(0) > 0 ? reference(0) : 1.0;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(run.s(i), reference(i), 1e-13 * scale) << "value " << i;
        EXPECT_GE(run.s(i), 0.0);
        if (i > 0) {
            EXPECT_LE(run.s(i), run.s(i - 1));
        }
    }
    EXPECT_LT((run.u.transpose() * run.u - RowMatrix::Identity(n, n)).norm(), 1e-13 * n);
    const RowMatrix aat = a * a.transpose();
    const RowMatrix us2ut = run.u * run.s.cwiseAbs2().asDiagonal() * run.u.transpose();
    EXPECT_LT((aat - us2ut).norm(), 1e-13 * n * scale * scale);
    expect_signed(run.u);
}

TEST(Svd, RandomSquareMatrices) {
    std::mt19937 rng(23);
    for (int32_t n : {1, 2, 3, 5, 8, 13, 20, 40}) {
        for (int32_t extra : {0, 3}) {
            SCOPED_TRACE("n " + std::to_string(n) + " lda " + std::to_string(n + extra));
            const RowMatrix a = tpstest::copy_of(tpstest::random_values(rng, n * n), n, n, n);
            expect_decomposes(a, svd(a, n + extra));
        }
    }
}

TEST(Svd, LowerTriangularFactors) {
    std::mt19937 rng(29);
    for (int32_t n : {2, 6, 15}) {
        RowMatrix a = tpstest::copy_of(tpstest::random_values(rng, n * n), n, n, n);
        a = RowMatrix(a.triangularView<Eigen::Lower>());
        expect_decomposes(a, svd(a, n));
    }
}

TEST(Svd, RankDeficientMatrices) {
    std::mt19937 rng(31);
    for (int32_t n : {3, 6, 10}) {
        for (int32_t rank : {0, 1, n / 2, n - 1}) {
            SCOPED_TRACE("n " + std::to_string(n) + " rank " + std::to_string(rank));
            const RowMatrix g = tpstest::copy_of(tpstest::random_values(rng, n * n), n, n, n);
            const RowMatrix h = tpstest::copy_of(tpstest::random_values(rng, n * n), n, n, n);
            const RowMatrix a = g.leftCols(rank) * h.leftCols(rank).transpose();
            expect_decomposes(a, svd(a, n));
        }
    }
    // Exact zeros on the bidiagonal: a zero first column, a zero middle row.
    RowMatrix twice(2, 2);
    twice << 0, 1, 0, 1;
    const SvdRun run = svd(twice, 2);
    expect_decomposes(twice, run);
    EXPECT_NEAR(run.s(0), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(run.u(0, 0), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(run.u(1, 0), std::sqrt(0.5), 1e-15);
    RowMatrix middle(3, 3);
    middle << 1, 2, 0, 0, 0, 0, 3, 1, 1;
    expect_decomposes(middle, svd(middle, 3));
    RowMatrix corner(3, 3);
    corner << 0, 0, 0, 4, 0, 0, 1, 2, 0;
    expect_decomposes(corner, svd(corner, 4));
}

TEST(Svd, ScaleOfTheMatrixDoesNotMatter) {
    std::mt19937 rng(37);
    const int32_t n = 7;
    const RowMatrix a = tpstest::copy_of(tpstest::random_values(rng, n * n), n, n, n);
    const SvdRun plain = svd(a, n);
    for (double scale : {1e-160, 1e-100, 1e100, 1e150}) {
        SCOPED_TRACE(scale);
        const SvdRun scaled = svd(a * scale, n);
        ASSERT_EQ(scaled.status, 0);
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(scaled.s(i) / scale, plain.s(i), 1e-13);
        EXPECT_LT((scaled.u - plain.u).norm(), 1e-12);
    }
}

RowMatrix matrix(int32_t n, std::initializer_list<double> values) {
    RowMatrix m(n, n);
    int32_t k = 0;
    for (double v : values) m(k / n, k % n) = v, ++k;
    return m;
}

TEST(Svd, SmallCases) {
    struct Case {
        const char* name;
        RowMatrix a;
        std::vector<double> s;
        RowMatrix u;
    };
    const Case cases[] = {
        {"positive 1x1", matrix(1, {3.0}), {3.0}, matrix(1, {1.0})},
        // V is not formed, so the sign of a negative 1 x 1 is lost.
        {"negative 1x1", matrix(1, {-3.0}), {3.0}, matrix(1, {1.0})},
        {"diag(2, 1)", matrix(2, {2, 0, 0, 1}), {2, 1}, matrix(2, {1, 0, 0, 1})},
        {"diag(1, 2)", matrix(2, {1, 0, 0, 2}), {2, 1}, matrix(2, {0, 1, 1, 0})},
        {"zero", matrix(3, {0, 0, 0, 0, 0, 0, 0, 0, 0}), {0, 0, 0},
         matrix(3, {1, 0, 0, 0, 1, 0, 0, 0, 1})},
        // Values (1, 1, 2) before the sort: the selection sort swaps the first and the
        // third, which reverses the two equal values.
        {"diag(1, 1, 2)", matrix(3, {1, 0, 0, 0, 1, 0, 0, 0, 2}), {2, 1, 1},
         matrix(3, {0, 0, 1, 0, 1, 0, 1, 0, 0})},
        {"diag(-1, -1, -2)", matrix(3, {-1, 0, 0, 0, -1, 0, 0, 0, -2}), {2, 1, 1},
         matrix(3, {0, 0, 1, 0, 1, 0, 1, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.a.rows());
        const SvdRun run = svd(c.a, n);
        ASSERT_EQ(run.status, 0);
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(run.s(i), c.s[i], 1e-15);
        EXPECT_LT((run.u - c.u).norm(), 1e-15) << run.u;
    }
}

TEST(Svd, SignOfColumnsWhoseSumVanishes) {
    // U's first column (1, -1)/sqrt 2 sums to zero: the earlier of the two equally large
    // entries decides, and it is made positive.
    const double c = std::sqrt(0.5);
    RowMatrix u0 = matrix(2, {-c, c, c, c});
    const RowMatrix a = u0 * Eigen::Vector2d(3.0, 1.0).asDiagonal();
    const SvdRun run = svd(a, 2);
    ASSERT_EQ(run.status, 0);
    EXPECT_LT((run.u - matrix(2, {c, c, -c, c})).norm(), 1e-15) << run.u;

    // (1, -9, 8)/sqrt 146 sums to zero; its dominant entry -9 comes out positive.
    Eigen::Vector3d u1(1.0, -9.0, 8.0);
    u1 /= std::sqrt(146.0);
    RowMatrix start = RowMatrix::Identity(3, 3);
    start.col(0) = u1;
    RowMatrix q = Eigen::HouseholderQR<RowMatrix>(start).householderQ();
    const RowMatrix b = q * Eigen::Vector3d(5.0, 3.0, 1.0).asDiagonal();
    const SvdRun run3 = svd(b, 3);
    expect_decomposes(b, run3);
    EXPECT_LT((run3.u.col(0) + u1).norm(), 1e-14) << run3.u;
}

TEST(Svd, NoConvergenceIsReported) {
    // A NaN never passes a convergence test: after 50 sweeps on the last value the
    // decomposition gives up and says which value failed.
    RowMatrix a = matrix(3, {1, 2, 0, 0, 3, 1, 1, 0, 2});
    a(1, 2) = std::numeric_limits<double>::quiet_NaN();
    const SvdRun run = svd(a, 3);
    EXPECT_EQ(run.status, kSvdNoConvergence);
    EXPECT_EQ(run.failed_value, 2);
}

}  // namespace
