// Band kit: L*D*L' of symmetric band matrices, with and without bordering rows, checked
// against the factors the test matrices were generated from and against dense solves.
#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "kor_test_support.h"
#include "spline/band.h"

using namespace korcurve;

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Band storage of the lower triangle of a dense symmetric matrix (order n, half-bandwidth
// b), each diagonal array n long as the solvers allocate it.
struct BandStore {
    // arrays[k][j] holds A(j+k, j), so each diagonal is indexed by column. The matrix member
    // points into these vectors; a copied BandStore would still refer to the arrays of its source.
    std::vector<std::vector<double>> arrays;
    BandMatrix matrix{};
    BandStore(const MatrixXd& dense, int n, int b) : arrays(3, std::vector<double>(n + 1, 0.0)) {
        // With n = 3 and b = 1, arrays[0] gets A(0,0), A(1,1), A(2,2), arrays[1] gets A(1,0),
        // A(2,1), and arrays[2] stays zero.
        for (int k = 0; k <= b; ++k) {
            for (int j = 0; j + k < n; ++j) arrays[k][j] = dense(j + k, j);
        }
        for (int k = 0; k < 3; ++k) matrix.diag[k] = arrays[k].data();
    }
    // Gives D(i) only after band_ldlt, which replaces the entries of A by the factors in place.
    double pivot(int i) const { return arrays[0][i]; }
    // Needs i - j to be 1 or 2; L(5,3), for example, is arrays[2][3].
    double multiplier(int i, int j) const { return arrays[i - j][j]; }
};

// Bordering rows nb_start .. n-1 of a dense matrix, in full up to the diagonal.
struct BorderStore {
    std::vector<std::vector<double>> rows;
    BorderRows border{};
    // With n = 9 and nb = 2, rows[0] is matrix row 7, filled up to column 7, and rows[1] is row 8.
    // With nb = 1 the second border pointer stays null.
    BorderStore(const MatrixXd& dense, int n, int nb) {
        for (int k = 0; k < nb; ++k) {
            const int i = n - nb + k;
            rows.emplace_back(n, 0.0);
            for (int j = 0; j <= i; ++j) rows[k][j] = dense(i, j);
        }
        for (int k = 0; k < nb; ++k) border.row[k] = rows[k].data();
    }
};

// A unit lower triangular L whose rows below `band_rows` reach back at most b columns and
// whose remaining rows are full, and a positive D: A = L*D*L' then has exactly the
// structure of a band with bordering rows.
struct Generated {
    MatrixXd l, d, a;
};

// Passing band_rows = n gives a plain band matrix; a smaller value makes the rows from there on
// full.
Generated generate(std::mt19937& rng, int n, int b, int band_rows) {
    std::uniform_real_distribution<double> entry(-0.8, 0.8);
    // Pivots of at least 0.4 lie far above the 1e-8 tolerance the tests pass, so the small-pivot
    // rule that zeroes multipliers stays out of play.
    std::uniform_real_distribution<double> pivot(0.4, 3.0);
    Generated g{MatrixXd::Identity(n, n), MatrixXd::Zero(n, n), MatrixXd()};
    for (int i = 0; i < n; ++i) {
        g.d(i, i) = pivot(rng);
        for (int j = 0; j < i; ++j) {
            if (i >= band_rows || i - j <= b) g.l(i, j) = entry(rng);
        }
    }
    g.a = g.l * g.d * g.l.transpose();
    return g;
}

VectorXd random_vector(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> entry(-3.0, 3.0);
    VectorXd x(n);
    for (int i = 0; i < n; ++i) x(i) = entry(rng);
    return x;
}

constexpr double kTol = 1e-12;

TEST(BandKit, FactorsAndSolvesBandMatrices) {
    kortest::static_host();
    std::mt19937 rng(20240611);
    for (int b : {1, 2}) {
        for (int n : {1, 2, 3, 4, 7, 30}) {
            SCOPED_TRACE("b = " + std::to_string(b) + ", n = " + std::to_string(n));
            Generated g = generate(rng, n, b, n);
            BandStore store(g.a, n, b);
            band_ldlt(&store.matrix, n, b, 1e-8);
            // A nonsingular matrix has at most one L*D*L' with a unit diagonal in L, so the
            // computed factors must match the generated ones, not merely multiply to the same A.
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(store.pivot(i), g.d(i, i), kTol * 10) << "D(" << i << ")";
                for (int j = (i - b > 0 ? i - b : 0); j < i; ++j) {
                    EXPECT_NEAR(store.multiplier(i, j), g.l(i, j), kTol * 10)
                        << "L(" << i << "," << j << ")";
                }
            }
            const VectorXd r = random_vector(rng, n);
            // The solves overwrite x, so r is kept apart for the dense solve.
            std::vector<double> x(r.data(), r.data() + n);
            band_forward(&store.matrix, x.data(), n, b);
            band_backward(&store.matrix, x.data(), n, b);
            const VectorXd expected = g.a.fullPivLu().solve(r);
            for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected(i), 1e-10) << "x" << i;
        }
    }
}

TEST(BandKit, DiagonallyDominantBandAgainstDenseSolve) {
    kortest::static_host();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int b : {1, 2}) {
        const int n = 25;
        MatrixXd a = MatrixXd::Zero(n, n);
        for (int i = 0; i < n; ++i) {
            // The diagonal is at least 4b, while a row has at most 2b neighbours of magnitude up
            // to 1: for b = 2, 8 against 4. The matrix is therefore positive definite and its
            // pivots stay away from zero.
            a(i, i) = 4.0 * b + 1.0 + entry(rng);
            // BandStore reads only the lower triangle, but the rebuilt product is compared with
            // the whole of a, so both triangles are filled.
            for (int k = 1; k <= b && i + k < n; ++k) a(i + k, i) = a(i, i + k) = entry(rng);
        }
        BandStore store(a, n, b);
        band_ldlt(&store.matrix, n, b, 1e-8);
        // L*D*L' rebuilt from the stored factors gives A back.
        MatrixXd l = MatrixXd::Identity(n, n), d = MatrixXd::Zero(n, n);
        for (int i = 0; i < n; ++i) {
            d(i, i) = store.pivot(i);
            for (int j = (i - b > 0 ? i - b : 0); j < i; ++j) l(i, j) = store.multiplier(i, j);
        }
        EXPECT_LT((l * d * l.transpose() - a).cwiseAbs().maxCoeff(), 1e-13) << "b = " << b;
        const VectorXd r = random_vector(rng, n);
        std::vector<double> x(r.data(), r.data() + n);
        band_forward(&store.matrix, x.data(), n, b);
        band_backward(&store.matrix, x.data(), n, b);
        const VectorXd expected = a.ldlt().solve(r);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected(i), 1e-12) << "b = " << b;
    }
}

TEST(BandKit, EmptyAndSingleElementSystems) {
    kortest::static_host();
    // Order 0 with b = 2: nothing is read or written.
    std::vector<double> d0{5.0}, d1{6.0}, d2{7.0};
    BandMatrix a{{d0.data(), d1.data(), d2.data()}};
    std::vector<double> x{8.0};
    band_ldlt(&a, 0, 2, 1e-8);
    band_forward(&a, x.data(), 0, 2);
    band_backward(&a, x.data(), 0, 2);
    EXPECT_EQ(d0[0], 5.0);
    EXPECT_EQ(d1[0], 6.0);
    EXPECT_EQ(d2[0], 7.0);
    EXPECT_EQ(x[0], 8.0);
    // Order 1: D(0) = A(0,0), and the solve divides by it.
    d0[0] = 4.0;
    // Order 1 has no subdiagonal even with b = 2, so d1[0] must stay 6. The forward step leaves x
    // at 8, and the backward step divides by D(0): 8 / 4 = 2.
    band_ldlt(&a, 1, 2, 1e-8);
    band_forward(&a, x.data(), 1, 2);
    EXPECT_EQ(x[0], 8.0);
    band_backward(&a, x.data(), 1, 2);
    EXPECT_EQ(d0[0], 4.0);
    EXPECT_EQ(d1[0], 6.0);
    EXPECT_EQ(x[0], 2.0);
}

TEST(BandKit, SmallEarlierPivotGivesZeroMultiplier) {
    kortest::static_host();
    // A(0,0) = 0: row 1 must not divide by it.
    std::vector<double> d0{0.0, 2.0, 3.0}, d1{1.0, 0.5, 0.0}, d2{0.0, 0.0, 0.0};
    BandMatrix a{{d0.data(), d1.data(), d2.data()}};
    // D(0) = 0 is below the tolerance, so L(1,0) becomes 0 and D(1) stays 2. Then L(2,1) = 0.5 / 2
    // = 0.25 and D(2) = 3 - 0.25 * 0.5 = 2.875. These values are exact in binary, hence the
    // equality checks.
    band_ldlt(&a, 3, 1, 1e-8);
    EXPECT_EQ(d0[0], 0.0);  // the small pivot itself is kept
    EXPECT_EQ(d1[0], 0.0);
    EXPECT_EQ(d0[1], 2.0);
    EXPECT_EQ(d1[1], 0.25);
    EXPECT_EQ(d0[2], 3.0 - 0.125);
    // Below the tolerance but not zero: still no division.
    std::vector<double> e0{1e-9, 2.0}, e1{1.0, 0.0}, e2{0.0, 0.0};
    BandMatrix b{{e0.data(), e1.data(), e2.data()}};
    // Dividing by 1e-9 would give a multiplier near 1e9 and swamp the 2 in D(1).
    band_ldlt(&b, 2, 2, 1e-8);
    EXPECT_EQ(e1[0], 0.0);
    EXPECT_EQ(e0[1], 2.0);

    // Bordered: band pivot D(0) = 0, bordering row with a non-zero first element.
    std::vector<double> f0{0.0, 2.0, 0.0}, f1{0.0, 0.0, 0.0}, f2{0.0, 0.0, 0.0};
    BandMatrix band{{f0.data(), f1.data(), f2.data()}};
    std::vector<double> row{1.0, 0.5, 4.0};
    BorderRows border{{row.data(), nullptr}};
    band_ldlt(&band, 2, 1, 1e-8);
    // The band call takes order 2, this one the full order 3. The row's multipliers become 0 and
    // 0.5 / 2 = 0.25, and its last element becomes D(2) = 4 - 0.25 * 0.5 = 3.875.
    border_ldlt(&band, &border, 3, 1, 1);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[1], 0.25);
    EXPECT_EQ(row[2], 3.875);
    for (double e : row) EXPECT_TRUE(std::isfinite(e));
}

TEST(BandKit, BorderedSystemsMatchDenseFactorsAndSolves) {
    kortest::static_host();
    std::mt19937 rng(99);
    for (int nb : {1, 2}) {
        for (int b : {1, 2}) {
            // The smallest n leaves a band of order 1, too short to have any subdiagonal.
            for (int n : {nb + 1, nb + 2, nb + 3, nb + 4, 9, 24}) {
                SCOPED_TRACE("nb = " + std::to_string(nb) + ", b = " + std::to_string(b) +
                             ", n = " + std::to_string(n));
                const int band_order = n - nb;
                Generated g = generate(rng, n, b, band_order);
                BandStore store(g.a.topLeftCorner(band_order, band_order), band_order, b);
                BorderStore border(g.a, n, nb);
                band_ldlt(&store.matrix, band_order, b, 1e-8);
                // The band must be factored first, because this step reduces the bordering rows
                // with the band's factors.
                border_ldlt(&store.matrix, &border.border, n, nb, b);
                for (int k = 0; k < nb; ++k) {
                    const int i = band_order + k;
                    // For nb = 2 the last row also holds the multiplier between the two bordering
                    // rows.
                    for (int j = 0; j < i; ++j) {
                        EXPECT_NEAR(border.rows[k][j], g.l(i, j), 1e-11)
                            << "L(" << i << "," << j << ")";
                    }
                    EXPECT_NEAR(border.rows[k][i], g.d(i, i), 1e-11) << "D(" << i << ")";
                }
                const VectorXd r = random_vector(rng, n);
                std::vector<double> x(r.data(), r.data() + n);
                band_forward(&store.matrix, x.data(), band_order, b);
                border_forward(&border.border, x.data(), n, nb);
                // Forward substitution covers the band, then the bordering rows. This call takes
                // both sets of factors and finishes all n unknowns, so band_backward is not
                // needed.
                border_backward(&store.matrix, &border.border, x.data(), n, nb, b);
                const VectorXd expected = g.a.fullPivLu().solve(r);
                const double scale = std::fmax(1.0, expected.cwiseAbs().maxCoeff());
                for (int i = 0; i < n; ++i) {
                    EXPECT_NEAR(x[i], expected(i), 1e-10 * scale) << "x" << i;
                }
            }
        }
    }
}

TEST(BandKit, SecondSolveReusesTheFactors) {
    kortest::static_host();
    std::mt19937 rng(5);
    const int n = 11, nb = 2, b = 2, band_order = n - nb;
    Generated g = generate(rng, n, b, band_order);
    BandStore store(g.a.topLeftCorner(band_order, band_order), band_order, b);
    BorderStore border(g.a, n, nb);
    band_ldlt(&store.matrix, band_order, b, 1e-8);
    border_ldlt(&store.matrix, &border.border, n, nb, b);
    // Each pass draws a new right-hand side but keeps the factors, so a solve that altered them
    // would show in the second pass.
    for (int pass = 0; pass < 2; ++pass) {
        const VectorXd r = random_vector(rng, n);
        std::vector<double> x(r.data(), r.data() + n);
        band_forward(&store.matrix, x.data(), band_order, b);
        border_forward(&border.border, x.data(), n, nb);
        border_backward(&store.matrix, &border.border, x.data(), n, nb, b);
        // The residual uses g.a, because store and border now hold factors instead of A.
        const VectorXd residual = g.a * Eigen::Map<VectorXd>(x.data(), n) - r;
        EXPECT_LT(residual.cwiseAbs().maxCoeff(), 1e-11) << "pass " << pass;
    }
}

}  // namespace
