// Vector and matrix primitives against Eigen and direct definitions.
#include <cmath>
#include <limits>
#include <numeric>

#include "linalg_support.h"
#include "tpspline/primitives.h"

using namespace korcurve;

namespace {

using tpstest::RowMatrix;

// Checks the count against an independently built table, then against closed forms for m = 1 and m
// = 2. The table is 64-bit, so its own sums cannot wrap in the rows used.
TEST(BinomialCount, MatchesPascalTriangle) {
    // C(m + d - 1, d) from Pascal's triangle.
    int64_t pascal[40][40] = {};
    // Row 0 skips the inner loop, so pascal[i - 1] is never read at index -1. At j == i the term
    // pascal[i - 1][j] is still zero from the initialiser, which makes the last entry of each row
    // 1.
    for (int i = 0; i < 40; ++i) {
        pascal[i][0] = 1;
        for (int j = 1; j <= i; ++j) pascal[i][j] = pascal[i - 1][j - 1] + pascal[i - 1][j];
    }
    for (int32_t m = 1; m <= 15; ++m) {
        for (int32_t d = 0; d <= 15; ++d) {
            // The row index runs from 0 (m = 1, d = 0) to 29 (m = 15, d = 15), inside the 40 rows.
            EXPECT_EQ(binomial_count(m, d), pascal[m + d - 1][d]) << "m " << m << " d " << d;
        }
    }
    for (int32_t d = 1; d <= 10; ++d) {
        EXPECT_EQ(binomial_count(2, d), d + 1);
        EXPECT_EQ(binomial_count(1, d), 1);
    }
    EXPECT_EQ(binomial_count(3, 2), 6);
}

// A non-positive m or a negative d must give 0 rather than an error value.
TEST(BinomialCount, OutsideTheDomain) {
    EXPECT_EQ(binomial_count(0, 2), 0);
    EXPECT_EQ(binomial_count(-3, 2), 0);
    EXPECT_EQ(binomial_count(2, -1), 0);
    // A count beyond 32 bits saturates instead of overflowing.
    EXPECT_EQ(binomial_count(40, 40), std::numeric_limits<int32_t>::max());
    // C(1000001, 1000000) = 1000001 fits in 32 bits, so a huge d alone must not trigger
    // saturation.
    EXPECT_EQ(binomial_count(2, 1000000), 1000001);
}

// Permutation entries are 1-based. Mode 0 gathers, new x[i] = old x[perm[i] - 1], so {2, 3, 1}
// turns 10, 20, 30 into 20, 30, 10; mode 1 scatters and restores the start. A three-cycle tells
// the two directions apart, which a plain swap could not.
TEST(PermuteVector, ThreeCycle) {
    double x[3] = {10.0, 20.0, 30.0};  // a, b, c
    int32_t perm[3] = {2, 3, 1};
    permute_vector(x, 3, perm, 0, 1);
    EXPECT_EQ(x[0], 20.0);
    EXPECT_EQ(x[1], 30.0);
    EXPECT_EQ(x[2], 10.0);
    permute_vector(x, 3, perm, 1, 1);
    EXPECT_EQ(x[0], 10.0);
    EXPECT_EQ(x[1], 20.0);
    EXPECT_EQ(x[2], 30.0);
    // The permutation must come back intact, because callers such as this test pass the same array
    // to the inverse call.
    EXPECT_EQ(perm[0], 2);
    EXPECT_EQ(perm[1], 3);
    EXPECT_EQ(perm[2], 1);
}

TEST(PermuteVector, GatherAndScatterWithStride) {
    std::mt19937 rng(7);
    for (int32_t n : {1, 2, 5, 17, 64}) {
        for (int32_t stride : {1, 3}) {
            std::vector<int32_t> perm(n);
            std::iota(perm.begin(), perm.end(), 1);
            std::shuffle(perm.begin(), perm.end(), rng);
            const std::vector<int32_t> perm_before = perm;
            // Gaps hold -7 while the elements count up from 100, so a misplaced element or a write
            // into a gap is recognisable.
            std::vector<double> x(n * stride, -7.0);
            for (int32_t i = 0; i < n; ++i) x[i * stride] = 100.0 + i;
            const std::vector<double> original = x;

            permute_vector(x.data(), n, perm.data(), 0, stride);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(x[i * stride], original[(perm[i] - 1) * stride]) << "gather " << i;
            EXPECT_EQ(perm, perm_before);

            permute_vector(x.data(), n, perm.data(), 1, stride);
            // Comparing the whole vector covers the gaps as well as the elements.
            EXPECT_EQ(x, original) << "scatter undoes gather, n " << n;
            EXPECT_EQ(perm, perm_before);

            // Scatter alone: new x[perm[i]] = old x[i].
            std::vector<double> scattered = original;
            permute_vector(scattered.data(), n, perm.data(), 1, stride);
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(scattered[(perm[i] - 1) * stride], original[i * stride]);
            // The gaps between strided elements are never touched.
            for (size_t k = 0; k < x.size(); ++k) {
                // With stride 1 there are no gaps and this condition is never true.
                if (k % stride != 0) {
                    EXPECT_EQ(scattered[k], -7.0);
                }
            }
        }
    }
}

// The inputs are small binary fractions, so every product and partial sum is exact. Equality can
// therefore be demanded whatever the summation order; the first result is -0.5.
TEST(VecDot, StridesAndNegativeIncrements) {
    const std::vector<double> x = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const std::vector<double> y = {0.5, -1.0, 2.0, 0.25, -3.0, 1.5};
    EXPECT_EQ(vec_dot(6, x.data(), 1, y.data(), 1), 0.5 - 2.0 + 6.0 + 1.0 - 15.0 + 9.0);
    EXPECT_EQ(vec_dot(3, x.data(), 2, y.data(), 2), 1.0 * 0.5 + 3.0 * 2.0 + 5.0 * -3.0);
    // A negative increment walks x from its far end: x[4], x[2], x[0] against y0, y1, y2.
    EXPECT_EQ(vec_dot(3, x.data(), -2, y.data(), 1), 5.0 * 0.5 + 3.0 * -1.0 + 1.0 * 2.0);
    // A zero or negative count yields an empty sum.
    EXPECT_EQ(vec_dot(0, x.data(), 1, y.data(), 1), 0.0);
    EXPECT_EQ(vec_dot(-2, x.data(), 1, y.data(), 1), 0.0);
}

TEST(VecCopyFill, Strides) {
    std::vector<double> x = {1, 2, 3, 4, 5, 6};
    std::vector<double> y(9, 0.0);
    // Takes x[0], x[2], x[4] to y[0], y[3], y[6]; the zeros between must survive.
    vec_copy(3, x.data(), 2, y.data(), 3);
    EXPECT_EQ(y, (std::vector<double>{1, 0, 0, 3, 0, 0, 5, 0, 0}));
    // Starting at y[1] with stride 4, the two writes land on y[1] and y[5].
    vec_fill(2, -1.5, y.data() + 1, 4);
    EXPECT_EQ(y, (std::vector<double>{1, -1.5, 0, 3, 0, -1.5, 5, 0, 0}));
}

TEST(MatVec, AgainstEigenBothOrientations) {
    std::mt19937 rng(11);
    struct Case {
        int32_t m, n, lda, incx, incy;
        double alpha, beta;
    };
    const Case cases[] = {
        {4, 3, 3, 1, 1, 1.0, 0.0},  {4, 3, 5, 2, 3, -0.5, 1.0}, {5, 5, 7, 1, 2, 2.0, -1.5},
        {1, 6, 6, 1, 1, 1.0, 0.5},  {6, 1, 2, 3, 1, 0.0, 2.0},  {3, 4, 4, 1, 1, 1.5, 0.0},
    };
    for (const Case& c : cases) {
        for (int32_t trans : {0, 1}) {
            SCOPED_TRACE("m " + std::to_string(c.m) + " n " + std::to_string(c.n) + " trans " +
                         std::to_string(trans));
            // Where lda exceeds n the padding is random too, so reading past a row's n columns
            // would spoil the result.
            std::vector<double> a = tpstest::random_values(rng, c.m * c.lda);
            const RowMatrix am = tpstest::copy_of(a, c.m, c.n, c.lda);
            // Transposing swaps the vector lengths: for the 4 x 3 case, x has 3 elements and y has
            // 4 without it, and the reverse with it.
            const int32_t lenx = trans ? c.m : c.n;
            const int32_t leny = trans ? c.n : c.m;
            std::vector<double> x = tpstest::random_values(rng, lenx * c.incx);
            std::vector<double> y = tpstest::random_values(rng, leny * c.incy);
            if (lenx > 1) x[c.incx] = 0.0;  // a zero element of x is skipped, not mishandled
            Eigen::VectorXd xv(lenx), yv(leny);
            for (int32_t i = 0; i < lenx; ++i) xv(i) = x[i * c.incx];
            for (int32_t i = 0; i < leny; ++i) yv(i) = y[i * c.incy];
            // Must be computed before the call, since mat_vec overwrites y and beta scales the old
            // values.
            const Eigen::VectorXd expected =
                c.beta * yv + c.alpha * (trans ? Eigen::VectorXd(am.transpose() * xv)
                                               : Eigen::VectorXd(am * xv));
            std::vector<double> before = y;
            mat_vec(trans, c.m, c.n, c.alpha, a.data(), c.lda, x.data(), c.incx, c.beta,
                    y.data(), c.incy);
            for (int32_t i = 0; i < leny; ++i)
                EXPECT_NEAR(y[i * c.incy], expected(i), 1e-14) << "element " << i;
            for (size_t k = 0; k < y.size(); ++k) {
                if (k % c.incy != 0) {
                    EXPECT_EQ(y[k], before[k]);
                }
            }
        }
    }
}

// Multiplying NaN or infinity by zero gives NaN, so beta = 0 has to assign instead of scale.
TEST(MatVec, BetaZeroOverwritesNonFiniteValues) {
    const std::vector<double> a = {1, 2, 3, 4, 5, 6};  // 2 x 3
    const std::vector<double> x3 = {1, 1, 1};
    const std::vector<double> x2 = {1, -1};
    std::vector<double> y = {std::nan(""), std::numeric_limits<double>::infinity()};
    mat_vec(0, 2, 3, 1.0, a.data(), 3, x3.data(), 1, 0.0, y.data(), 1);
    EXPECT_EQ(y, (std::vector<double>{6, 15}));
    std::vector<double> yt = {std::nan(""), -std::numeric_limits<double>::infinity(),
                              std::nan("")};
    // Each column difference is -3 (1 - 4, 2 - 5, 3 - 6), and alpha = 2 makes it -6.
    mat_vec(1, 2, 3, 2.0, a.data(), 3, x2.data(), 1, 0.0, yt.data(), 1);
    EXPECT_EQ(yt, (std::vector<double>{-6, -6, -6}));
    // alpha = 0 with beta = 0 still clears y.
    std::vector<double> yz = {std::nan(""), 3.0};
    mat_vec(0, 2, 3, 0.0, a.data(), 3, x3.data(), 1, 0.0, yz.data(), 1);
    EXPECT_EQ(yz, (std::vector<double>{0, 0}));
}

TEST(MatVec, NothingToDo) {
    const std::vector<double> a = {1, 2, 3, 4};
    const std::vector<double> x = {1, 1};
    std::vector<double> y = {std::nan(""), 5.0};
    mat_vec(0, 2, 2, 0.0, a.data(), 2, x.data(), 1, 1.0, y.data(), 1);  // alpha 0, beta 1
    EXPECT_TRUE(std::isnan(y[0]));
    EXPECT_EQ(y[1], 5.0);
    // Here y has length m = 0, so even beta = 0 must not clear y[0].
    mat_vec(0, 0, 2, 1.0, a.data(), 2, x.data(), 1, 0.0, y.data(), 1);  // no rows
    EXPECT_TRUE(std::isnan(y[0]));
}

TEST(TriSolve, AgainstEigen) {
    std::mt19937 rng(5);
    for (int32_t n : {1, 2, 5, 12}) {
        const int32_t lda = n + 2;
        std::vector<double> a = tpstest::random_values(rng, n * lda);
        for (int32_t i = 0; i < n; ++i) a[i * lda + i] = 2.0 + i;  // well conditioned
        // Any use of these entries would turn the solution into NaN and fail the comparisons
        // below. Only column 0 is poisoned; the other entries below the diagonal stay random.
        for (int32_t i = 1; i < n; ++i) a[i * lda] = std::nan("");  // lower part never read
        const RowMatrix am = tpstest::copy_of(a, n, n, lda);
        // The temporary vector lives until the end of this statement, long enough for b to take
        // its own copy of the mapped values.
        Eigen::VectorXd b = Eigen::Map<Eigen::VectorXd>(tpstest::random_values(rng, n).data(), n);
        RowMatrix upper = RowMatrix::Zero(n, n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i; j < n; ++j) upper(i, j) = am(i, j);
        const Eigen::VectorXd expected = upper.triangularView<Eigen::Upper>().solve(b);
        // The solve works in place: x enters as the right-hand side and leaves as the solution,
        // while b is kept for the residual.
        std::vector<double> x(b.data(), b.data() + n);
        tri_solve(n, a.data(), lda, x.data());
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected(i), 1e-13) << "n " << n;
        // R x reproduces b.
        const Eigen::VectorXd back = upper * Eigen::Map<Eigen::VectorXd>(x.data(), n);
        // The residual check does not depend on Eigen's solver, only on the matrix product.
        EXPECT_LT((back - b).norm(), 1e-13);
    }
}

}  // namespace
