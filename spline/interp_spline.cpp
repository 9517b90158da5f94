// Interpolating cubic spline (natural, clamped, periodic ends) and the two helpers the
// smoothing solvers share with it: second divided differences and the tridiagonal
// spline matrix.
#include <cstdint>

#include "host/host_services.h"
#include "spline/band.h"
#include "spline/spline_solvers.h"

namespace korcurve {

namespace {

constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kOneThird = 1.0 / 3.0;

// Periodic: folds the one bordering row (row n-2) into the factorised band of order n-2.
// No pivot tolerance: the cyclic spline matrix is diagonally dominant.
void eliminate_periodic_row(const BandMatrix* a, double* row, int32_t n) {
    // The row has the columns 0 .. n-2, and its last entry is the pivot of the closing row.
    const int32_t order = n - 2;
    // Ascending order matters: row[j - 1] must already be reduced but not yet divided by its
    // pivot, so the division waits for the second loop.
    for (int32_t j = 1; j < order; ++j) row[j] -= a->diag[1][j - 1] * row[j - 1];
    double d = row[order];
    for (int32_t j = 0; j < order; ++j) {
        const double z = row[j];
        const double l = z / a->diag[0][j];
        d -= z * l;
        row[j] = l;
    }
    row[order] = d;
}

}  // namespace

// Slope after the middle point minus slope before it, from reciprocal interval lengths, so that
// neighbours across the period's seam can be passed in directly.
double seam_difference(double r_prev, double r_next, double v_prev, double v_mid, double v_next) {
    return r_next * v_next + r_prev * v_prev - (r_next + r_prev) * v_mid;
}

// Fills out[1 .. count-1] and reads v and u up to index count. out[0] and out[count] stay
// untouched, so callers set the end rows themselves.
void second_differences(double* out, int32_t count, const double* v, const double* u) {
    if (count < 2) return;
    double slope_before = (v[1] - v[0]) * (1.0 / (u[1] - u[0]));
    for (int32_t i = 1; i < count; ++i) {
        const double slope_after = (v[i + 1] - v[i]) * (1.0 / (u[i + 1] - u[i]));
        out[i] = slope_after - slope_before;
        slope_before = slope_after;
    }
}

// Each row is scaled so that the right side is a plain slope difference and the solution is half
// the second derivative. Knots 0, 1, 3 with natural ends give the single entry 2/3 * 3 = 2; values
// 0, 1, 1 give the difference -1, hence c = -0.5 at the middle knot.
void build_tridiagonal(int32_t m, BandMatrix* a, const double* u, int32_t mode) {
    // With natural ends unknown 0 belongs to knot 1; otherwise unknowns and knots share their
    // index.
    const int32_t s = mode == kEndNatural ? 0 : 1;
    double* diagonal = a->diag[0] + s;
    double* coupling = a->diag[1] + s;
    host_add_scaled(diagonal, u + 2, u, m - 1, -1.0);
    host_scale(diagonal, diagonal, m - 1, kTwoThirds);
    host_add_scaled(coupling, u + 2, u + 1, m - 1, -1.0);
    host_scale(coupling, coupling, m - 1, kOneThird);
    if (mode == kEndPeriodic) {
        // Knot 0 lies between the last interval and the first one of the next period, so both
        // lengths enter its diagonal.
        a->diag[0][0] = kTwoThirds * ((u[m + 1] - u[m]) + (u[1] - u[0]));
        a->diag[0][m] = kTwoThirds * (u[m + 1] - u[m - 1]);
        a->diag[1][0] = kOneThird * (u[1] - u[0]);
    } else if (mode == kEndClamped) {
        a->diag[1][0] = kOneThird * (u[1] - u[0]);
        a->diag[0][0] = 2.0 * a->diag[1][0];
        a->diag[0][m] = kTwoThirds * (u[m] - u[m - 1]);
    }
}

void interp_spline(const double* u, const double* v, int32_t n, int32_t kind,
                   const double* ends, double* c, double* scratch, int32_t first) {
    // Past this return n is at least 3, which the n - 3 indices of the periodic branch rely on.
    if (n <= 2) {
        if (n >= 1) c[0] = 0.0;
        if (n == 2) c[1] = 0.0;
        return;
    }
    // The factors stay in scratch between calls: a call with first == 0 needs the same knots, n
    // and kind, and scratch unchanged since.
    BandMatrix a = {{scratch, scratch + n, nullptr}};

    if (kind == kEndNatural) {
        if (first) {
            const double tol = knot_range_tolerance(u, n);
            build_tridiagonal(n - 1, &a, u, kEndNatural);
            band_ldlt(&a, n - 2, 1, tol);
        }
        second_differences(c, n - 1, v, u);
        band_forward(&a, c + 1, n - 2, 1);
        band_backward(&a, c + 1, n - 2, 1);
        c[0] = 0.0;
        c[n - 1] = 0.0;
        return;
    }

    if (kind == kEndClamped) {
        if (first) {
            const double tol = knot_range_tolerance(u, n);
            build_tridiagonal(n - 1, &a, u, kEndClamped);
            band_ldlt(&a, n, 1, tol);
        }
        // End rows: chord slope minus given slope at the start, given slope minus chord slope at
        // the end.
        c[0] = (v[1] - v[0]) / (u[1] - u[0]) - ends[0];
        c[n - 1] = (v[n - 2] - v[n - 1]) / (u[n - 1] - u[n - 2]) + ends[1];
        second_differences(c, n - 1, v, u);
        band_forward(&a, c, n, 1);
        band_backward(&a, c, n, 1);
        return;
    }

    // Periodic: unknowns c[0 .. n-2]; rows 0 .. n-3 are a band, row n-2 closes the cycle.
    double* row = scratch + 2 * n;
    BorderRows border = {{row, nullptr}};
    if (first) {
        const double tol = knot_range_tolerance(u, n);
        build_tridiagonal(n - 2, &a, u, kEndPeriodic);
        for (int32_t j = 0; j < n - 2; ++j) row[j] = 0.0;
        band_ldlt(&a, n - 2, 1, tol);
        row[0] = kOneThird * (u[n - 1] - u[n - 2]);
        // Added, not assigned: for n = 3 this is row[0], which already holds the wrap-around
        // coupling.
        row[n - 3] += a.diag[1][n - 3];
        row[n - 2] = a.diag[0][n - 2];
        eliminate_periodic_row(&a, row, n);
    }
    const double r_first = 1.0 / (u[1] - u[0]);
    const double r_last = 1.0 / (u[n - 1] - u[n - 2]);
    const double r_before_last = 1.0 / (u[n - 2] - u[n - 3]);
    second_differences(c, n - 2, v, u);
    c[0] = seam_difference(r_last, r_first, v[n - 2], v[0], v[1]);
    // v[0] stands in for the closing value, so v[n - 1] is never read here.
    c[n - 2] = seam_difference(r_before_last, r_last, v[n - 3], v[n - 2], v[0]);
    band_forward(&a, c, n - 2, 1);
    border_forward(&border, c, n - 1, 1);
    border_backward(&a, &border, c, n - 1, 1, 1);
    c[n - 1] = c[0];
}

}  // namespace korcurve
