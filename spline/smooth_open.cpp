// Cubic smoothing spline with natural or clamped ends: the pentadiagonal system
// (R' + Q'*Sigma*Q) c = Q'*v for the half second derivatives, then g = v - Sigma*Q*c.
#include <cstdint>

#include "spline/band.h"
#include "spline/spline_solvers.h"

namespace korcurve {

namespace {

constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kOneThird = 1.0 / 3.0;

inline double interval(const double* u, int32_t i) { return u[i + 1] - u[i]; }
// Nothing here checks the spacing: two equal knots give a division by zero, so the knots must
// strictly increase.
inline double reciprocal(const double* u, int32_t i) { return 1.0 / (u[i + 1] - u[i]); }

// Writes the band of the system; row k of the band stands for c[k + offset].
void build_smoothing_band(const double* u, int32_t n, const double* sigma, int32_t clamped,
                          BandMatrix* a) {
    // Natural ends have c[0] = c[n-1] = 0, so these two drop out as unknowns and row 0 stands for
    // c[1]; clamped ends keep all n rows.
    const int32_t offset = clamped ? 0 : 1;
    double* diagonal = a->diag[0];
    double* next = a->diag[1];
    double* second = a->diag[2];
    // Interior points.
    for (int32_t i = 1; i <= n - 2; ++i) {
        const double r_before = reciprocal(u, i - 1);
        const double r_after = reciprocal(u, i);
        const double r_sum = r_before + r_after;
        // With unit spacing and every sigma equal to s, an interior row holds 4/3 + 6s here, 1/3 -
        // 4s beside it and s two places away. At s = 0 this is the tridiagonal system of
        // interpolation.
        diagonal[i - offset] = kTwoThirds * (interval(u, i - 1) + interval(u, i)) +
                               r_before * r_before * sigma[i - 1] + r_sum * r_sum * sigma[i] +
                               r_after * r_after * sigma[i + 1];
    }
    for (int32_t i = 1; i <= n - 3; ++i) {
        const double r_before = reciprocal(u, i - 1);
        const double r_at = reciprocal(u, i);
        const double r_after = reciprocal(u, i + 1);
        next[i - offset] = kOneThird * interval(u, i) - (r_before + r_at) * r_at * sigma[i] -
                           r_at * (r_at + r_after) * sigma[i + 1];
        // With natural ends the coupling of c[n-3] and c[n-1] lies outside the system.
        if (clamped || i < n - 3) second[i - offset] = r_at * r_after * sigma[i + 1];
    }
    if (!clamped) return;
    // End rows of the clamped system.
    const double r0 = reciprocal(u, 0);
    // Reads u[2], and the last rows read u[n-3], so n must be at least 3; the caller returns
    // earlier for fewer knots.
    const double r1 = reciprocal(u, 1);
    diagonal[0] = kTwoThirds * interval(u, 0) + r0 * r0 * (sigma[0] + sigma[1]);
    next[0] = kOneThird * interval(u, 0) - r0 * r0 * sigma[0] - r0 * (r0 + r1) * sigma[1];
    second[0] = r0 * r1 * sigma[1];
    const double r_last = reciprocal(u, n - 2);
    const double r_before_last = reciprocal(u, n - 3);
    diagonal[n - 1] =
        kTwoThirds * interval(u, n - 2) + r_last * r_last * (sigma[n - 2] + sigma[n - 1]);
    next[n - 2] = kOneThird * interval(u, n - 2) -
                  (r_before_last + r_last) * r_last * sigma[n - 2] -
                  r_last * r_last * sigma[n - 1];
}

}  // namespace

void smooth_spline_open(const double* u, const double* v, int32_t n, const double* sigma,
                        const double* ends, double* g, double* c, double* scratch,
                        int32_t first) {
    // Up to two points are reproduced exactly with zero curvature; given end slopes are ignored
    // here.
    if (n <= 2) {
        for (int32_t i = 0; i < n; ++i) {
            c[i] = 0.0;
            g[i] = v[i];
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) g[i] = v[i];
    const int32_t clamped = ends != nullptr;
    const int32_t order = clamped ? n : n - 2;
    BandMatrix a = {{scratch, scratch + n, scratch + 2 * n}};
    // Later calls with first = 0 reuse the factors left in scratch for another v. They need the
    // same u, sigma, n and kind of ends, and the first 3n doubles of scratch untouched.
    if (first) {
        const double tol = knot_range_tolerance(u, n);
        build_smoothing_band(u, n, sigma, clamped, &a);
        band_ldlt(&a, order, 2, tol);
    }

    second_differences(c, n - 1, v, u);
    if (clamped) {
        // Each end row is the slope after minus the slope before, with the given slope on the
        // outer side: a first chord of slope 2 and ends[0] = 0.5 give 1.5.
        c[0] = (v[1] - v[0]) / (u[1] - u[0]) - ends[0];
        c[n - 1] = (v[n - 2] - v[n - 1]) / (u[n - 1] - u[n - 2]) + ends[1];
    } else {
        c[0] = 0.0;
        c[n - 1] = 0.0;
    }
    // Solved in place; for natural ends the zeros in c[0] and c[n-1] stay outside the solve, and
    // the step for g reads them.
    double* x = clamped ? c : c + 1;
    band_forward(&a, x, order, 2);
    band_backward(&a, x, order, 2);

    // Smoothed values g = v - Sigma*Q*c.
    g[0] -= sigma[0] * reciprocal(u, 0) * (c[1] - c[0]);
    g[n - 1] -= sigma[n - 1] * reciprocal(u, n - 2) * (c[n - 2] - c[n - 1]);
    // Each c[i] enters the corrections with factors that sum to zero, so the residuals (v - g) /
    // sigma sum to zero, apart from rounding.
    for (int32_t i = 1; i <= n - 2; ++i) {
        const double r_before = reciprocal(u, i - 1);
        const double r_after = reciprocal(u, i);
        g[i] -= sigma[i] * (r_after * c[i + 1] + r_before * c[i - 1] - (r_before + r_after) * c[i]);
    }
}

}  // namespace korcurve
