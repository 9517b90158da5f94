// Solvers of the cubic-spline engine.  Each produces c[i] = S''(u[i]) / 2 for knots
// u[0..n-1] (strictly increasing); the smoothing solvers also the smoothed values g.
// With first = 0 the factors left in scratch by the previous call (same knots, n,
// kind and weights) are reused and only the right-hand side is new.
#pragma once

#include <cstdint>

#include "spline/band.h"

enum EndKind : int32_t {
    kEndNatural = 0,    // zero second derivative at both ends
    kEndClamped = -1,   // given first derivatives at both ends
    kEndPeriodic = 1,   // derivatives continuous across the seam
};

// Interpolating spline.  ends: the two end derivatives (clamped only).
// Scratch: 2n doubles (3n periodic).
void interp_spline(const double* u, const double* v, int32_t n, int32_t kind,
                   const double* ends, double* c, double* scratch, int32_t first);

// out[i] := (v[i+1]-v[i])/h[i] - (v[i]-v[i-1])/h[i-1] for i = 1 .. count-1.
void second_differences(double* out, int32_t count, const double* v, const double* u);

// The tridiagonal spline matrix of order m (mode 0 natural, -1 clamped, +1 periodic).
void build_tridiagonal(int32_t m, BandMatrix* a, const double* u, int32_t mode);

// Smoothing spline with natural ends (ends null) or clamped ends (two derivatives).
// sigma[i] = smooth / w[i].  Scratch: 3n doubles plus room for a BandMatrix.
void smooth_spline_open(const double* u, const double* v, int32_t n, const double* sigma,
                        const double* ends, double* g, double* c, double* scratch,
                        int32_t first);

// Periodic smoothing spline; point n-1 is point 0 again.  Scratch: 5n doubles.
void smooth_spline_periodic(const double* u, const double* v, int32_t n,
                            const double* sigma, double* g, double* c, double* scratch,
                            int32_t first);
