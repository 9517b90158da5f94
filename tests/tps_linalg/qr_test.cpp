// Householder QR against Eigen's QR and the defining identities A = QR, Q'Q = I.
#include <cmath>

#include "linalg_support.h"
#include "tpspline/qr.h"

using namespace korcurve;

namespace {

using tpstest::RowMatrix;

// Q (nrow x nrow) from apply_q on the unit vectors.
RowMatrix q_of(const std::vector<double>& a, int32_t nrow, int32_t ncol, int32_t lda) {
    RowMatrix q(nrow, nrow);
    for (int32_t c = 0; c < nrow; ++c) {
        std::vector<double> x(nrow, 0.0);
        x[c] = 1.0;
        apply_q(nrow, ncol, lda, a.data(), x.data());
        for (int32_t r = 0; r < nrow; ++r) q(r, c) = x[r];
    }
    return q;
}

// R (nrow x ncol): rdiag on the diagonal, the strict upper triangle of a above it.
RowMatrix r_of(const std::vector<double>& a, const std::vector<double>& rdiag, int32_t nrow,
               int32_t ncol, int32_t lda) {
    RowMatrix r = RowMatrix::Zero(nrow, ncol);
    for (int32_t i = 0; i < std::min(nrow, ncol); ++i) {
        r(i, i) = rdiag[i];
        for (int32_t j = i + 1; j < ncol; ++j) r(i, j) = a[i * lda + j];
    }
    return r;
}

struct Shape {
    int32_t nrow, ncol, ncolb, lda, ldb;
};

TEST(QrFactor, ReconstructsAndMatchesEigen) {
    std::mt19937 rng(13);
    const Shape shapes[] = {{10, 3, 10, 3, 10}, {7, 4, 3, 6, 5}, {25, 5, 25, 5, 25},
                            {6, 6, 2, 6, 2},   {5, 1, 5, 1, 5},  {4, 7, 0, 7, 0}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.nrow) + " x " + std::to_string(s.ncol));
        kortest::static_host();
        std::vector<double> a = tpstest::random_values(rng, s.nrow * s.lda);
        std::vector<double> b = tpstest::random_values(rng, s.nrow * std::max(s.ldb, 1));
        const RowMatrix a0 = tpstest::copy_of(a, s.nrow, s.ncol, s.lda);
        const RowMatrix b0 = tpstest::copy_of(b, s.nrow, s.ncolb, s.ldb);
        const std::vector<double> a_before = a;
        const int32_t p = std::min(s.nrow, s.ncol);
        std::vector<double> rdiag(p, -5.0);

        EXPECT_EQ(qr_factor(s.nrow, s.ncol, s.ncolb, s.lda, s.ldb, 1e-12, a.data(),
                            s.ncolb > 0 ? b.data() : nullptr, rdiag.data()),
                  0);
        // Columns beyond ncol in the row stride are never touched.
        for (int32_t i = 0; i < s.nrow; ++i) {
            for (int32_t j = s.ncol; j < s.lda; ++j)
                EXPECT_EQ(a[i * s.lda + j], a_before[i * s.lda + j]);
        }

        const RowMatrix q = q_of(a, s.nrow, s.ncol, s.lda);
        const RowMatrix r = r_of(a, rdiag, s.nrow, s.ncol, s.lda);
        EXPECT_LT((q.transpose() * q - RowMatrix::Identity(s.nrow, s.nrow)).norm(), 1e-14);
        EXPECT_LT((q * r - a0).norm(), 1e-14 * (1.0 + a0.norm()));

        // Eigen's R agrees up to the sign of each row; diag(R) = -nu * sign(a_ll).
        Eigen::HouseholderQR<RowMatrix> eigen_qr(a0);
        const RowMatrix eigen_r = eigen_qr.matrixQR().triangularView<Eigen::Upper>();
        const RowMatrix eigen_q = eigen_qr.householderQ();
        for (int32_t i = 0; i < p; ++i) {
            const double sign = rdiag[i] * eigen_r(i, i) > 0 ? 1.0 : -1.0;
            EXPECT_LT((r.row(i) - sign * eigen_r.row(i)).norm(), 1e-13) << "row " << i;
        }
        if (s.ncolb == 0) continue;
        // The companion holds Q'B: its first p rows are Eigen's Q1'B up to those signs,
        // and the rest, mapped back, is the part of B orthogonal to the columns of A.
        const RowMatrix qtb = tpstest::copy_of(b, s.nrow, s.ncolb, s.ldb);
        const RowMatrix eigen_qtb = eigen_q.transpose() * b0;
        for (int32_t i = 0; i < p; ++i) {
            const double sign = rdiag[i] * eigen_r(i, i) > 0 ? 1.0 : -1.0;
            EXPECT_LT((qtb.row(i) - sign * eigen_qtb.row(i)).norm(), 1e-13) << "row " << i;
        }
        if (p < s.nrow) {
            const RowMatrix q1 = eigen_q.leftCols(p);
            const RowMatrix orthogonal = b0 - q1 * (q1.transpose() * b0);
            const RowMatrix mapped = q.rightCols(s.nrow - p) * qtb.bottomRows(s.nrow - p);
            EXPECT_LT((mapped - orthogonal).norm(), 1e-13);
        }
        // apply_qt on the columns of B one at a time gives the same Q'B.
        for (int32_t c = 0; c < s.ncolb; ++c) {
            std::vector<double> y(s.nrow);
            for (int32_t r2 = 0; r2 < s.nrow; ++r2) y[r2] = b0(r2, c);
            EXPECT_EQ(apply_qt(s.nrow, s.ncol, 1, s.lda, 1, a.data(), y.data()), 0);
            for (int32_t r2 = 0; r2 < s.nrow; ++r2) EXPECT_NEAR(y[r2], qtb(r2, c), 1e-14);
        }
    }
}

TEST(QrFactor, SingleColumnThreeFour) {
    kortest::static_host();
    std::vector<double> a = {3.0, 4.0};
    double rdiag = 0.0;
    EXPECT_EQ(qr_factor(2, 1, 0, 1, 0, 1e-12, a.data(), nullptr, &rdiag), 0);
    EXPECT_DOUBLE_EQ(a[0], 1.6);
    EXPECT_DOUBLE_EQ(a[1], 0.8);
    EXPECT_EQ(rdiag, -5.0);
    std::vector<double> y = {3.0, 4.0};
    EXPECT_EQ(apply_qt(2, 1, 1, 1, 1, a.data(), y.data()), 0);
    EXPECT_NEAR(y[0], -5.0, 1e-15);
    EXPECT_NEAR(y[1], 0.0, 1e-15);
}

TEST(QrFactor, SmallColumnIsSkippedAndCounted) {
    kortest::static_host();
    // Column 0 has norm 0.3 <= tol = 1: skipped, its lower entries kept, B untouched by
    // that step; column 1 is reflected over rows 1 and 2 only.
    std::vector<double> a = {0.1, 5.0, 0.2, 2.0, 0.2, 2.0};
    std::vector<double> b = {7.0, 1.0, 2.0};
    std::vector<double> rdiag(2, -1.0);
    EXPECT_EQ(qr_factor(3, 2, 1, 2, 1, 1.0, a.data(), b.data(), rdiag.data()), 1);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[2], 0.2);
    EXPECT_EQ(a[4], 0.2);
    EXPECT_EQ(rdiag[0], 0.0);
    EXPECT_NEAR(rdiag[1], -std::sqrt(8.0), 1e-15);
    EXPECT_EQ(a[1], 5.0);  // row 0 of R above the skipped diagonal
    EXPECT_EQ(b[0], 7.0);
    EXPECT_NEAR(b[1], -3.0 / std::sqrt(2.0), 1e-15);  // (1, 2) onto -(1, 1)/sqrt 2
    EXPECT_NEAR(b[2], 1.0 / std::sqrt(2.0), 1e-15);

    std::vector<double> y = {7.0, 1.0, 2.0};
    EXPECT_EQ(apply_qt(3, 2, 1, 2, 1, a.data(), y.data()), 1);
    for (int32_t r = 0; r < 3; ++r) EXPECT_NEAR(y[r], b[r], 1e-15);

    // A zero column with the default tolerance is skipped as well.
    std::vector<double> z = {0.0, 1.0, 0.0, 2.0, 0.0, 2.0};
    EXPECT_EQ(qr_factor(3, 2, 0, 2, 0, 1e-12, z.data(), nullptr, rdiag.data()), 1);
    EXPECT_EQ(rdiag[0], 0.0);
    EXPECT_NEAR(rdiag[1], -std::sqrt(8.0), 1e-15);
}

TEST(QrFactor, ZeroLeadingEntry) {
    kortest::static_host();
    std::vector<double> a = {0.0, 3.0, 4.0};
    double rdiag = 0.0;
    EXPECT_EQ(qr_factor(3, 1, 0, 1, 0, 1e-12, a.data(), nullptr, &rdiag), 0);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(rdiag, -5.0);
    std::vector<double> y = {0.0, 3.0, 4.0};
    apply_qt(3, 1, 1, 1, 1, a.data(), y.data());
    EXPECT_NEAR(y[0], -5.0, 1e-15);
    EXPECT_NEAR(y[1], 0.0, 1e-15);
    EXPECT_NEAR(y[2], 0.0, 1e-15);
}

TEST(QrFactor, SingleRow) {
    kortest::static_host();
    std::vector<double> a = {2.0, -3.0, 5.0};
    double rdiag = 0.0;
    EXPECT_EQ(qr_factor(1, 3, 0, 3, 0, 1e-12, a.data(), nullptr, &rdiag), 0);
    EXPECT_EQ(rdiag, -2.0);  // R = -A: the one reflection is -1
    EXPECT_EQ(a[1], 3.0);
    EXPECT_EQ(a[2], -5.0);
    double y = 4.0;
    apply_qt(1, 3, 1, 3, 1, a.data(), &y);
    EXPECT_EQ(y, -4.0);
    apply_q(1, 3, 3, a.data(), &y);
    EXPECT_EQ(y, 4.0);
}

TEST(ApplyQt, AllSkippedLeavesVectorsAlone) {
    const std::vector<double> a(12, 0.0);  // 4 x 3, every diagonal zero
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8};  // two vectors as columns, ldy 2
    const std::vector<double> before = y;
    EXPECT_EQ(apply_qt(4, 3, 2, 3, 2, a.data(), y.data()), 3);
    EXPECT_EQ(y, before);
    EXPECT_EQ(apply_qt(4, 3, 0, 3, 2, a.data(), y.data()), 0);
}

TEST(ApplyQt, SeveralVectorsAsColumns) {
    std::mt19937 rng(17);
    kortest::static_host();
    const int32_t nrow = 8, ncol = 3, nvec = 3;
    std::vector<double> a = tpstest::random_values(rng, nrow * ncol);
    std::vector<double> rdiag(ncol);
    qr_factor(nrow, ncol, 0, ncol, 0, 1e-12, a.data(), nullptr, rdiag.data());
    std::vector<double> y = tpstest::random_values(rng, nrow * nvec);
    std::vector<double> together = y;
    EXPECT_EQ(apply_qt(nrow, ncol, nvec, ncol, nvec, a.data(), together.data()), 0);
    for (int32_t c = 0; c < nvec; ++c) {
        std::vector<double> one(nrow);
        for (int32_t r = 0; r < nrow; ++r) one[r] = y[r * nvec + c];
        apply_qt(nrow, ncol, 1, ncol, 1, a.data(), one.data());
        for (int32_t r = 0; r < nrow; ++r) EXPECT_EQ(together[r * nvec + c], one[r]);
    }
}

TEST(ApplyQ, UndoesApplyQt) {
    std::mt19937 rng(19);
    kortest::static_host();
    // Tall, square and wide factorisations, one with a skipped column.
    const Shape shapes[] = {{9, 3, 0, 3, 0}, {5, 5, 0, 5, 0}, {3, 5, 0, 5, 0}, {6, 2, 0, 2, 0}};
    for (const Shape& s : shapes) {
        std::vector<double> a = tpstest::random_values(rng, s.nrow * s.lda);
        if (s.ncol == 2) {
            for (int32_t r = 0; r < s.nrow; ++r) a[r * s.lda] = 0.0;
        }
        std::vector<double> rdiag(std::min(s.nrow, s.ncol));
        qr_factor(s.nrow, s.ncol, 0, s.lda, 0, 1e-12, a.data(), nullptr, rdiag.data());
        const std::vector<double> x0 = tpstest::random_values(rng, s.nrow);
        std::vector<double> x = x0;
        apply_q(s.nrow, s.ncol, s.lda, a.data(), x.data());
        apply_qt(s.nrow, s.ncol, 1, s.lda, 1, a.data(), x.data());
        for (int32_t r = 0; r < s.nrow; ++r)
            EXPECT_NEAR(x[r], x0[r], 1e-14) << s.nrow << " x " << s.ncol << " row " << r;
        apply_qt(s.nrow, s.ncol, 1, s.lda, 1, a.data(), x.data());
        apply_q(s.nrow, s.ncol, s.lda, a.data(), x.data());
        for (int32_t r = 0; r < s.nrow; ++r) EXPECT_NEAR(x[r], x0[r], 1e-14);
    }
}

}  // namespace
