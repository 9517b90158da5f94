// Solvers of the cubic-spline engine.  Each produces c[i] = S''(u[i]) / 2 for knots
// u[0..n-1] (strictly increasing, n >= 2); the smoothing solvers also the smoothed
// values g.  With first = 0 the factors left in scratch by the previous call (same
// knots, n, kind and weights) are reused and only the right-hand side is new.
// Nothing allocates and nothing is reported: the data checks run before.  Scratch is
// the caller's; host kernels are used, so the host context must be set.
#pragma once

#include <cstdint>

#include "spline/band.h"
#include "spline/pivot_tolerance.h"

namespace korcurve {

enum EndKind : int32_t {
    kEndNatural = 0,    // zero second derivative at both ends
    kEndClamped = -1,   // given first derivatives at both ends
    kEndPeriodic = 1,   // derivatives continuous across the seam
};

// Interpolating spline through (u[i], v[i]); out: c[0..n-1].  ends: the two end
// derivatives (clamped only).  Periodic: point n-1 is point 0 again, v[n-1] is not used
// and c[n-1] = c[0].  n = 2 gives the chord (c = 0) for every kind.
// Scratch: 2n doubles (3n periodic).
void interp_spline(const double* u, const double* v, int32_t n, int32_t kind,
                   const double* ends, double* c, double* scratch, int32_t first);

// (v_next-v_mid)/h_mid - (v_mid-v_prev)/h_prev as a weighted sum with the reciprocals
// of the two intervals: used at the seam of a periodic spline, where `prev` is the
// point before `mid` and `next` the point after it.
double seam_difference(double r_prev, double r_next, double v_prev, double v_mid, double v_next);

// out[i] := (v[i+1]-v[i])/h[i] - (v[i]-v[i-1])/h[i-1] for i = 1 .. count-1, each quotient
// a difference times the reciprocal of its interval; out[0] and out[count..] untouched.
void second_differences(double* out, int32_t count, const double* v, const double* u);

// Writes the tridiagonal spline matrix into a (diag[0], diag[1]) for mode 0 (natural,
// rows for c[1..m-1]), -1 (clamped, rows for c[0..m]) or +1 (periodic, rows for c[0..m]
// without the seam coupling).  Uses the host kernels host_add_scaled and host_scale.
void build_tridiagonal(int32_t m, BandMatrix* a, const double* u, int32_t mode);

// Smoothing spline with natural ends (ends null) or clamped ends (two derivatives): out
// g[0..n-1] and c[0..n-1], minimising sum w_i (v_i - f(u_i))^2 + (smooth/2) int f''^2
// with sigma[i] = smooth / w[i].  Scratch: 3n doubles (the band descriptor is kept on
// the stack).
void smooth_spline_open(const double* u, const double* v, int32_t n, const double* sigma,
                        const double* ends, double* g, double* c, double* scratch,
                        int32_t first);

// Periodic smoothing spline; point n-1 is point 0 again: v[n-1] and sigma[n-1] are not
// used, g[n-1] = g[0] and c[n-1] = c[0].  Scratch: 5n doubles.
void smooth_spline_periodic(const double* u, const double* v, int32_t n,
                            const double* sigma, double* g, double* c, double* scratch,
                            int32_t first);

// The same smoothing spline (any end kind; ends: the two end derivatives, clamped only)
// by an orthogonal reduction of the criterion's least-squares rows in the knot values
// and slopes: accurate whatever the spacing of the knots and the smoothing value, at
// about twice the work of the band solve.  n <= 2 gives what the band solvers give.
// The slopes f'(u[i]) are left in scratch[0 .. n-1] (n > 2).
// With open ends and at least kTwoEndedKnots knots the reduction runs from both ends at
// once and meets at the middle knot (the same accuracy at about half the time, its chain
// of dependent rotations being two); below, a pass costs microseconds and runs from the
// first knot to the last.
// Scratch: kOrthogonalScratchPerKnot * n doubles.
constexpr int32_t kOrthogonalScratchPerKnot = 14;
constexpr int32_t kTwoEndedKnots = 64;
void smooth_spline_orthogonal(const double* u, const double* v, int32_t n, const double* sigma,
                              int32_t kind, const double* ends, double* g, double* c,
                              double* scratch);

// The values g of the open-ended smoothing spline (natural ends, or given end slopes in
// ends) by the orthogonal reduction, and the leverage of each knot: the derivative of
// g_i with respect to v_i, the diagonal of the influence matrix, accurate as a sum of
// squares at any spacing and smoothing value.  n <= 2: g = v, leverages 1.
// Scratch: kOrthogonalScratchPerKnot * n doubles.
void smooth_spline_leverages(const double* u, const double* v, int32_t n, const double* sigma,
                             const double* ends, double* g, double* leverage, double* scratch);

// The smoothing spline of the given end kind by its band solver, checked against
// smooth_spline_orthogonal: the band solution is kept where the two agree to
// kBandAgreement of the range of v (values, and the second-derivative coefficients
// times the square of the longer interval beside each knot, their share in the
// curve), and the orthogonal one replaces it where they do not.  first as for the
// band solvers (their factors are kept in the first part of scratch).
// Returns the slopes f'(u[i]) of the orthogonal solution (n doubles inside scratch,
// valid until scratch is used again) where it replaced the band one, else null: beside
// a very short interval they are accurate where a slope formed from the values is not.
// Scratch: kCheckedSmoothingScratchPerKnot * n doubles.
constexpr double kBandAgreement = 5e-10;
constexpr int32_t kBandSmoothingScratchPerKnot = 5;
constexpr int32_t kCheckedSmoothingScratchPerKnot =
    kBandSmoothingScratchPerKnot + kOrthogonalScratchPerKnot + 2;
const double* smooth_spline_checked(const double* u, const double* v, int32_t n,
                                    const double* sigma, int32_t kind, const double* ends,
                                    double* g, double* c, double* scratch, int32_t first);

// Turns the weights w into sigma_i = smooth / w_i.  A point whose weight is too small to
// pull the curve measurably gets a capped sigma, and a smoothing value so large that
// the system would overflow is lowered to one that still gives the large-smoothing
// limit; every other sigma is exactly smooth / w_i.  u: knots; periodic: point n-1
// repeats point 0 (its weight is not used).
void weights_to_sigma(const double* u, int32_t n, int32_t periodic, double smooth, double* w);

}  // namespace korcurve
