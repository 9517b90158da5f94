// Pivoted Cholesky and the symmetric eigen-decomposition against Eigen's
// SelfAdjointEigenSolver and the defining identities.
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "linalg_support.h"
#include "tpspline/sym_eigen.h"

using namespace korcurve;

namespace {

using tpstest::RowMatrix;

struct CholeskyRun {
    int32_t status = 0;
    std::vector<double> a;
    std::vector<int32_t> piv;
};

CholeskyRun cholesky(const RowMatrix& b, int32_t lda, double below = 0.0) {
    kortest::static_host();  // the factorisation calls the host's kernels
    const int32_t n = static_cast<int32_t>(b.rows());
    CholeskyRun run;
    run.a = tpstest::storage_of(b, lda, 77.0);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < i; ++j) run.a[i * lda + j] = below;
    }
    std::vector<double> work(n, -1.0);
    run.piv.assign(n, 0);
    run.status = pivoted_cholesky(n, lda, run.a.data(), work.data(), run.piv.data());
    return run;
}

RowMatrix upper_factor(const CholeskyRun& run, int32_t n, int32_t lda) {
    RowMatrix r = RowMatrix::Zero(n, n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i; j < n; ++j) r(i, j) = run.a[i * lda + j];
    return r;
}

// Orders within the first group of 16 steps and past it (one step more, several groups,
// a last group cut short), so that every way the trailing update is grouped meets the
// identity R'R = P'BP.
TEST(PivotedCholesky, FactorOfPermutedMatrix) {
    std::mt19937 rng(41);
    for (int32_t n : {1, 2, 4, 9, 16, 17, 40, 75}) {
        SCOPED_TRACE("n " + std::to_string(n));
        const int32_t lda = n + 1;
        const RowMatrix b = tpstest::random_spd(rng, n);
        const double garbage = std::numeric_limits<double>::quiet_NaN();
        const CholeskyRun run = cholesky(b, lda, garbage);
        ASSERT_EQ(run.status, 0);
        std::vector<int32_t> sorted = run.piv;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> identity(n);
        std::iota(identity.begin(), identity.end(), 1);
        EXPECT_EQ(sorted, identity);
        RowMatrix pbp(n, n);
        for (int32_t k = 0; k < n; ++k)
            for (int32_t l = 0; l < n; ++l) pbp(k, l) = b(run.piv[k] - 1, run.piv[l] - 1);
        const RowMatrix r = upper_factor(run, n, lda);
        EXPECT_LT((r.transpose() * r - pbp).norm(), 1e-13 * b.norm());
        // Diagonal pivoting: the diagonal of R does not increase, and the first pivot is
        // the largest diagonal element of B.
        for (int32_t k = 1; k < n; ++k) EXPECT_LE(r(k, k), r(k - 1, k - 1) * (1 + 1e-14));
        EXPECT_DOUBLE_EQ(r(0, 0) * r(0, 0), b.diagonal().maxCoeff());
        // Below the diagonal and past the last column nothing is touched.
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < i; ++j) EXPECT_TRUE(std::isnan(run.a[i * lda + j]));
            EXPECT_EQ(run.a[i * lda + n], 77.0);
        }
    }
}

// A Gram matrix of rank r < n: after r steps what remains is rounding, so the
// factorisation stops within a few more with a deficit of at most n - r, and the rows it
// finished give the whole matrix, R_k'R_k = P'BP; the steps past r have tiny pivots.
TEST(PivotedCholesky, RankDeficientFactorGivesTheWholeMatrix) {
    std::mt19937 rng(43);
    std::uniform_int_distribution<int> digit(-3, 3);
    struct Case {
        int32_t n, rank;
    };
    for (const Case c : {Case{17, 5}, Case{40, 23}, Case{75, 33}}) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " rank " + std::to_string(c.rank));
        // Integer factors keep the Gram matrix exact, so the rank is exact too.
        RowMatrix g(c.n, c.rank);
        for (int32_t i = 0; i < c.n; ++i)
            for (int32_t j = 0; j < c.rank; ++j) g(i, j) = digit(rng);
        const RowMatrix b = g * g.transpose();
        ASSERT_EQ(Eigen::FullPivLU<RowMatrix>(g).rank(), c.rank);
        const int32_t lda = c.n + 2;
        const CholeskyRun run = cholesky(b, lda);
        ASSERT_GT(run.status, 0);
        ASSERT_LE(run.status, c.n - c.rank);
        const int32_t steps = c.n - run.status;
        RowMatrix pbp(c.n, c.n);
        for (int32_t k = 0; k < c.n; ++k)
            for (int32_t l = 0; l < c.n; ++l) pbp(k, l) = b(run.piv[k] - 1, run.piv[l] - 1);
        const RowMatrix r = upper_factor(run, c.n, lda).topRows(steps);
        EXPECT_LT((r.transpose() * r - pbp).norm(), 1e-13 * b.norm());
        for (int32_t k = c.rank; k < steps; ++k) EXPECT_LT(r(k, k), 1e-6 * r(0, 0)) << "step " << k;
    }
}

TEST(PivotedCholesky, PivotsToTheLargerDiagonal) {
    const CholeskyRun run = cholesky(tpstest::copy_of({1.0, 0.0, 0.0, 4.0}, 2, 2, 2), 2);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.piv, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(run.a[0], 2.0);
    EXPECT_EQ(run.a[1], 0.0);
    EXPECT_EQ(run.a[3], 1.0);
}

TEST(PivotedCholesky, TiesKeepTheEarlierPosition) {
    const CholeskyRun run =
        cholesky(tpstest::copy_of({2.0, 1.0, 0.0, 1.0, 3.0, 1.0, 0.0, 1.0, 3.0}, 3, 3, 3), 3);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.piv[0], 2);
}

TEST(PivotedCholesky, StopsOnNonPositivePivot) {
    // diag(4, 1, 0, 0): two steps, then the largest remaining diagonal is 0.
    RowMatrix d = RowMatrix::Zero(4, 4);
    d(0, 0) = 4.0;
    d(1, 1) = 1.0;
    EXPECT_EQ(cholesky(d, 4).status, 2);
    // v v' with v = (1, 2, 2), exact in binary: rank one, stops after one step with 2 left.
    const RowMatrix vvt =
        tpstest::copy_of({1.0, 2.0, 2.0, 2.0, 4.0, 4.0, 2.0, 4.0, 4.0}, 3, 3, 3);
    const CholeskyRun rank_one = cholesky(vvt, 3);
    EXPECT_EQ(rank_one.status, 2);
    EXPECT_EQ(rank_one.piv[0], 2);
    // Negative definite: no step at all.
    EXPECT_EQ(cholesky(-RowMatrix::Identity(3, 3), 3).status, 3);
}

// The factorisation one step at a time, each step's update applied to every row below
// before the next pivot is chosen: the order whose bits the factor must keep, however
// its updates are grouped.  Returns the rank deficit, as pivoted_cholesky does.
int32_t stepwise_cholesky(int32_t n, int32_t lda, std::vector<double>& a, std::vector<int32_t>& piv) {
    auto at = [&](int32_t i, int32_t j) -> double& { return a[static_cast<size_t>(i) * lda + j]; };
    for (int32_t k = 0; k < n; ++k) piv[k] = k + 1;
    for (int32_t k = 0; k < n; ++k) {
        int32_t q = k;
        for (int32_t l = k + 1; l < n; ++l)
            if (at(l, l) > at(q, q)) q = l;
        if (at(q, q) <= 0.0) return n - k;
        if (q != k) {
            // Symmetric exchange of k and q within the upper triangle.
            for (int32_t i = 0; i < k; ++i) std::swap(at(i, k), at(i, q));
            std::swap(at(k, k), at(q, q));
            for (int32_t j = k + 1; j < q; ++j) std::swap(at(k, j), at(j, q));
            for (int32_t j = q + 1; j < n; ++j) std::swap(at(k, j), at(q, j));
            std::swap(piv[k], piv[q]);
        }
        at(k, k) = std::sqrt(at(k, k));
        for (int32_t j = k + 1; j < n; ++j) at(k, j) /= at(k, k);
        for (int32_t i = k + 1; i < n; ++i)
            for (int32_t j = i; j < n; ++j) at(i, j) = at(i, j) - at(k, j) * at(k, i);
    }
    return 0;
}

// Sizes across several groups of steps, with exchanges in nearly every step, and
// semi-definite matrices that stop part-way: same status, order and every element.
TEST(PivotedCholesky, SameBitsAsOneStepAtATime) {
    std::mt19937 rng(53);
    struct Case {
        int32_t n;
        int32_t rank;  // n: definite; less: a Gram matrix of that rank
    };
    const Case cases[] = {{15, 15}, {16, 16}, {17, 17}, {40, 40}, {75, 75}, {40, 23},
                          {50, 16}, {33, 32}, {20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " rank " + std::to_string(c.rank));
        RowMatrix b;
        if (c.rank == c.n) {
            b = tpstest::random_spd(rng, c.n);
        } else {
            // Integer factors keep the Gram matrix exact, so the rank is exact too.
            std::uniform_int_distribution<int> digit(-3, 3);
            RowMatrix g(c.n, c.rank);
            for (int32_t i = 0; i < c.n; ++i)
                for (int32_t j = 0; j < c.rank; ++j) g(i, j) = digit(rng);
            b = g * g.transpose();
        }
        const int32_t lda = c.n + 3;
        const CholeskyRun run = cholesky(b, lda);
        std::vector<double> expected = tpstest::storage_of(b, lda, 77.0);
        for (int32_t i = 0; i < c.n; ++i)
            for (int32_t j = 0; j < i; ++j) expected[i * lda + j] = 0.0;
        std::vector<int32_t> expected_piv(c.n, 0);
        const int32_t expected_status = stepwise_cholesky(c.n, lda, expected, expected_piv);
        EXPECT_EQ(run.status, expected_status);
        if (c.rank == c.n) {
            EXPECT_EQ(run.status, 0);
        } else {
            EXPECT_GT(run.status, 0);
        }
        EXPECT_EQ(run.piv, expected_piv);
        ASSERT_EQ(run.a.size(), expected.size());
        for (size_t e = 0; e < expected.size(); ++e) {
            ASSERT_EQ(std::memcmp(&run.a[e], &expected[e], sizeof(double)), 0)
                << "element " << e / lda << ", " << e % lda << ": " << run.a[e] << " vs "
                << expected[e];
        }
    }
}

// --- sym_eigen ------------------------------------------------------------------------

struct EigenRun {
    int32_t status = 0;
    RowMatrix v;
    Eigen::VectorXd w;
    std::vector<double> storage;
    korhost::CallOutcome outcome;
};

// Runs sym_eigen on b placed at (offset, offset) of a larger matrix with row stride ld,
// the way the thin-plate fit places its projected kernel.
EigenRun decompose(const RowMatrix& b, int32_t offset, int32_t ld, int refuse = 0,
                   double below = 0.0) {
    kortest::static_host();
    const int32_t n = static_cast<int32_t>(b.rows());
    EigenRun run;
    run.storage.assign(static_cast<size_t>(ld) * (offset + n), 55.0);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j)
            run.storage[(offset + i) * ld + offset + j] = j >= i ? b(i, j) : below;
    }
    std::vector<double> w(n, -3.0);
    korhost::CallOptions options;
    options.refuse_allocation = refuse;
    run.outcome = korhost::run_in_call(
        [&] {
            run.status = sym_eigen(run.storage.data() + offset * ld + offset, ld, n, w.data());
        },
        options);
    EXPECT_EQ(run.outcome.unreleased_blocks, 0u);
    EXPECT_TRUE(run.outcome.faults.empty());
    run.v = tpstest::copy_of(run.storage, n, n, ld, offset * ld + offset);
    run.w = Eigen::Map<Eigen::VectorXd>(w.data(), n);
    // Outside the block nothing changes.
    for (int32_t i = 0; i < offset + n; ++i) {
        for (int32_t j = 0; j < ld; ++j) {
            const bool inside = i >= offset && j >= offset && j < offset + n;
            if (!inside) {
                EXPECT_EQ(run.storage[i * ld + j], 55.0) << i << ", " << j;
            }
        }
    }
    return run;
}

void expect_eigen_pairs(const RowMatrix& b, const EigenRun& run) {
    const int32_t n = static_cast<int32_t>(b.rows());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.outcome.allocations, 2);
    Eigen::SelfAdjointEigenSolver<RowMatrix> solver(b);
    const Eigen::VectorXd reference = solver.eigenvalues().reverse();  // decreasing
    const double scale = std::max(reference(0), 1.0);
    for (int32_t j = 0; j < n; ++j) {
        EXPECT_NEAR(run.w(j) * run.w(j), reference(j), 1e-12 * scale) << "value " << j;
        EXPECT_GE(run.w(j), 0.0);
        if (j > 0) {
            EXPECT_LE(run.w(j), run.w(j - 1));
        }
        const Eigen::VectorXd v = run.v.col(j);
        EXPECT_LT((b * v - run.w(j) * run.w(j) * v).norm(), 1e-12 * scale) << "vector " << j;
    }
    EXPECT_LT((run.v.transpose() * run.v - RowMatrix::Identity(n, n)).norm(), 1e-13 * n);
}

TEST(SymEigen, RandomPositiveDefinite) {
    std::mt19937 rng(43);
    for (int32_t n : {1, 2, 3, 6, 12, 30}) {
        SCOPED_TRACE("n " + std::to_string(n));
        const RowMatrix b = tpstest::random_spd(rng, n);
        expect_eigen_pairs(b, decompose(b, 0, n));
        expect_eigen_pairs(b, decompose(b, 3, n + 5));
    }
}

TEST(SymEigen, LowerTriangleIsIgnored) {
    std::mt19937 rng(47);
    const RowMatrix b = tpstest::random_spd(rng, 7);
    const EigenRun clean = decompose(b, 2, 10, 0, 0.0);
    const EigenRun garbage = decompose(b, 2, 10, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clean.storage, garbage.storage);
    for (int32_t j = 0; j < 7; ++j) EXPECT_EQ(clean.w(j), garbage.w(j));
    const EigenRun huge = decompose(b, 0, 7, 0, 1e300);
    EXPECT_EQ(clean.v, huge.v);
}

TEST(SymEigen, SmallCases) {
    const EigenRun one = decompose(tpstest::copy_of({9.0}, 1, 1, 1), 0, 1);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.w(0), 3.0);
    EXPECT_EQ(one.v(0, 0), 1.0);

    const EigenRun two = decompose(tpstest::copy_of({1.0, 0.0, 0.0, 4.0}, 2, 2, 2), 0, 2);
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.w(0), 2.0);
    EXPECT_EQ(two.w(1), 1.0);
    EXPECT_EQ(two.v, tpstest::copy_of({0.0, 1.0, 1.0, 0.0}, 2, 2, 2));
}

TEST(SymEigen, SemiDefiniteStopsTheFactorisation) {
    // v v' with v = (1, 2, 2): eigenvalue 9 for v/3, then zeros.
    const RowMatrix vvt =
        tpstest::copy_of({1.0, 2.0, 2.0, 2.0, 4.0, 4.0, 2.0, 4.0, 4.0}, 3, 3, 3);
    const EigenRun run = decompose(vvt, 0, 3);
    expect_eigen_pairs(vvt, run);
    EXPECT_NEAR(run.w(0), 3.0, 1e-15);
    EXPECT_EQ(run.w(1), 0.0);
    EXPECT_EQ(run.w(2), 0.0);
    EXPECT_LT((run.v.col(0) - Eigen::Vector3d(1.0, 2.0, 2.0) / 3.0).norm(), 1e-15);

    // A random rank-3 matrix of order 8.
    std::mt19937 rng(53);
    const RowMatrix g = tpstest::copy_of(tpstest::random_values(rng, 8 * 3), 8, 3, 3);
    const RowMatrix low_rank = g * g.transpose();
    const EigenRun low = decompose(low_rank, 0, 8);
    expect_eigen_pairs(low_rank, low);
}

TEST(SymEigen, RefusedWorkMemory) {
    std::mt19937 rng(59);
    const RowMatrix b = tpstest::random_spd(rng, 5);
    for (int refuse : {1, 2}) {
        SCOPED_TRACE("refused allocation " + std::to_string(refuse));
        const EigenRun run = decompose(b, 1, 7, refuse);
        EXPECT_EQ(run.status, kSymEigenNoMemory);
        for (int32_t j = 0; j < 5; ++j) EXPECT_EQ(run.w(j), -3.0);  // w untouched
        for (int32_t i = 0; i < 5; ++i)
            for (int32_t j = i; j < 5; ++j) EXPECT_EQ(run.v(i, j), b(i, j));  // B untouched
    }
}

TEST(SymEigen, FailedDecompositionIsReported) {
    // A NaN off the diagonal passes the factorisation but stops the singular value
    // iteration: -2, with the work memory released all the same.
    RowMatrix b = RowMatrix::Identity(4, 4) * 2.0;
    b(1, 3) = std::numeric_limits<double>::quiet_NaN();
    const EigenRun run = decompose(b, 0, 4);
    EXPECT_EQ(run.status, kSymEigenNoConvergence);
    EXPECT_EQ(run.outcome.allocations, 2);
}

}  // namespace
