// The 2 x 2 lower factor the leverage recurrences carry: F F' must equal x x' for the
// 2 x 4 rows x, to a few units of rounding relative to the rows' lengths, however far
// the rows are from 1 in magnitude and however nearly parallel they are.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "spline/smooth_orthogonal_rows.h"

namespace {

using korcurve::orthogonal_rows::lower_factor_of_rows;

struct FactorCase {
    const char* name;
    double scale0, scale1;  // magnitudes of the two rows
    double parallel;        // row 1 = row 0 * s + parallel * (other row)
};

TEST(CovarianceFactor, ReproducesTheGramMatrixAtAnyScale) {
    const FactorCase cases[] = {
        {"unit rows", 1.0, 1.0, 1.0},
        {"nearly parallel", 1.0, 1.0, 1e-9},
        {"parallel to rounding", 1.0, 1.0, 1e-15},
        {"exactly parallel", 1.0, 1.0, 0.0},
        {"huge rows", 1e250, 1e250, 1e-6},
        {"tiny rows", 1e-250, 1e-250, 1e-6},
        {"huge over tiny", 1e250, 1e-250, 1e-3},
        {"tiny over huge", 1e-250, 1e250, 1e-3},
        {"ordinary over zero", 1.0, 0.0, 1.0},
    };
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (const FactorCase& c : cases) {
        for (int trial = 0; trial < 50; ++trial) {
            double x[2][4];
            double other[4];
            for (int j = 0; j < 4; ++j) {
                x[0][j] = uniform(random);
                other[j] = uniform(random);
            }
            if (trial % 5 == 0) x[0][3] = 0.0;  // the shapes the recurrences give
            for (int j = 0; j < 4; ++j) {
                x[1][j] = c.scale1 * (0.7 * x[0][j] + c.parallel * other[j]);
                x[0][j] *= c.scale0;
            }
            double f00 = 0.0, f10 = 0.0, f11 = 0.0;
            lower_factor_of_rows(x, &f00, &f10, &f11);
            // x x' in long double, each element compared on the scale of its rows.
            const long double s1 = c.scale1 != 0.0 ? c.scale1 : 1.0;
            long double g00 = 0.0L, g01 = 0.0L, g11 = 0.0L, n0 = 0.0L, n1 = 0.0L;
            for (int j = 0; j < 4; ++j) {
                const long double a = x[0][j] / static_cast<long double>(c.scale0);
                const long double b = x[1][j] / s1;
                g00 += a * a;
                g01 += a * b;
                g11 += b * b;
            }
            n0 = std::sqrt(g00);
            n1 = std::sqrt(g11);
            const long double e00 = f00 / static_cast<long double>(c.scale0);
            const long double e10 = f10 / s1;
            const long double e11 = f11 / s1;
            const long double tolerance = 16.0L * 0x1p-52L;
            EXPECT_GE(f00, 0.0) << c.name;
            EXPECT_GE(f11, 0.0) << c.name;
            EXPECT_LE(std::fabs(e00 * e00 - g00), tolerance * n0 * n0) << c.name;
            EXPECT_LE(std::fabs(e10 * e00 - g01), tolerance * n0 * n1) << c.name;
            EXPECT_LE(std::fabs(e10 * e10 + e11 * e11 - g11), tolerance * n1 * n1) << c.name;
            // The conditional part alone, |x1|^2 - (x0.x1)^2/|x0|^2, to rounding on the
            // scale of |x1| (not of its square: a subtracted form loses half the digits
            // of nearly parallel rows).  In long double by Lagrange's identity, which
            // leaves nothing to cancel.
            long double minor_squares = 0.0L;
            for (int j = 0; j < 4; ++j) {
                for (int k = j + 1; k < 4; ++k) {
                    const long double a = x[0][j] / static_cast<long double>(c.scale0);
                    const long double b = x[0][k] / static_cast<long double>(c.scale0);
                    const long double p = x[1][j] / s1, q = x[1][k] / s1;
                    minor_squares += (a * q - b * p) * (a * q - b * p);
                }
            }
            const long double conditional = std::sqrt(minor_squares) / n0;
            EXPECT_LE(std::fabs(e11 - conditional), tolerance * n1) << c.name;
        }
    }
}

}  // namespace
