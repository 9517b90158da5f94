// Cubic smoothing spline by an orthogonal factorisation, accurate at any knot spacing
// and any smoothing value.
//
// The spline is described by its value g_i and slope a_i at every knot.  Divided by the
// smoothing value, the criterion is the least-squares problem
//     sum_i (v_i - g_i)^2 / sigma_i + (1/2) sum_intervals int f''^2,
// and on an interval of length h the integral is, with e1 = g_next - g - h*a and
// e2 = a_next - a (the departure from a straight continuation),
//     int f''^2 = e2^2 / h + 3 (e2 - 2 e1 / h)^2 / h,
// a sum of two squares of rows that touch the two knots of the interval only.  The
// stacked rows are reduced knot by knot with Givens rotations (a square-root
// information sweep), then the triangle is solved from the last knot back.  With open
// ends and many knots the sweep runs from both ends at once and the triangle is solved
// from the middle knot outwards.  Nothing
// is assembled as a normal-equations matrix, so a short interval's rows, however
// heavy, never swamp the information of the others, and the condition of the rows,
// not its square, governs the rounding.
//
// Given end slopes are known unknowns: their columns move to the right-hand side.
// Periodic ends keep the closing knot (knot 0) as two trailing columns of every row,
// and collect the rows that touch it alone in a triangle of their own.
#include <cstdint>

#include "spline/smooth_orthogonal_rows.h"
#include "spline/spline_solvers.h"

namespace korcurve {

using namespace orthogonal_rows;

void smooth_spline_orthogonal(const double* u, const double* v, int32_t n, const double* sigma,
                              int32_t kind, const double* ends, double* g, double* c,
                              double* scratch) {
    if (n <= 2) {
        for (int32_t i = 0; i < n; ++i) {
            c[i] = 0.0;
            g[i] = kind == kEndPeriodic ? v[0] : v[i];
        }
        return;
    }
    double* slopes = scratch;
    double* slots = scratch + n;
    if (kind == kEndPeriodic) {
        Row closing[2];
        periodic_sweep(u, v, n, sigma, slots, closing);
        periodic_back_substitution(n, slots, closing, g, slopes);
    } else if (n >= kTwoEndedKnots) {
        const double* known = kind == kEndClamped ? ends : nullptr;
        two_ended_sweep(u, v, n, sigma, known, slots);
        two_ended_back_substitution(n, known, slots, g, slopes);
    } else {
        const double* known = kind == kEndClamped ? ends : nullptr;
        open_sweep(u, v, n, sigma, known, slots);
        open_back_substitution(n, known, slots, g, slopes);
    }
    // The sweep's rows are spent: their room holds the third derivatives.
    double* third = slots;
    third_derivatives(u, v, n, sigma, kind, g, slopes, third, slots + n);
    for (int32_t i = 1; i + 1 < n; ++i) c[i] = half_curvature(u, slopes, third, i, longer_side(u, i));
    if (kind == kEndNatural) {
        c[0] = 0.0;
        c[n - 1] = 0.0;
    } else if (kind == kEndClamped) {
        c[0] = half_curvature(u, slopes, third, 0, 1);
        c[n - 1] = half_curvature(u, slopes, third, n - 1, -1);
    } else {
        // Knot 0 of a period has the closing interval on its left.
        const bool right = u[1] - u[0] >= u[n - 1] - u[n - 2];
        c[0] = right ? half_curvature(u, slopes, third, 0, 1)
                     : half_curvature(u, slopes, third, n - 1, -1);
        c[n - 1] = c[0];
    }
}

void smooth_spline_leverages(const double* u, const double* v, int32_t n, const double* sigma,
                             const double* ends, double* g, double* leverage, double* scratch) {
    fit_with_leverages(u, v, n, sigma, ends, g, leverage, scratch);
}

}  // namespace korcurve
