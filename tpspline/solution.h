// The weighted thin-plate solution at a chosen n*lambda, from the reduced problem:
// t (k x big_m) as factored by qr_factor with its R diagonal in rdiag; u the
// eigenvectors of Q2'EQ2 (k - big_m rows, p columns used, row stride ldu); s the p
// values (s_i^2 the eigenvalues); y[0 .. big_m - 1] = Q1'y and z = y[big_m ..] as
// left by transform_response.  Call tps_coefficients first: it rewrites z.
#pragma once

#include <cstdint>

namespace korcurve {

// Out: coef[0 .. big_m - 1] = delta, coef[big_m .. big_m + k - 1] = weighted kernel
// coefficients Q2 U eta with eta_i = z_i / (s_i^2 + n*lambda); *penalty = c'Ec;
// z_i replaced by s_i z_i / (s_i^2 + n*lambda).  e12: the upper-right big_m x
// (k - big_m) block of Q'EQ (row stride lde).  t's diagonal is exchanged with rdiag
// for the triangular solve and put back.  Work: 2k doubles from the work pool.
// Returns kInternalOk, or kInternalNoMemory when the pool refuses.
int32_t tps_coefficients(double* t, int32_t k, int32_t big_m, const double* u, int32_t ldu,
                         const double* e12, int32_t lde, const double* s, int32_t p,
                         double n_lambda, const double* y, double* z, double* coef,
                         double* penalty, double* rdiag);

// Out: out[0 .. k - 1] = weighted fitted values Q (Q1'y; U g), g_i = s_i z_i with the
// rewritten z.  out may be y.  Work: p + k doubles.  Returns kInternalOk, or kInternalNoMemory.
int32_t tps_fitted_values(const double* t, int32_t k, int32_t big_m, const double* s,
                          int32_t p, const double* u, int32_t ldu, const double* y,
                          const double* z, double* out);

// Out: lev[0 .. k - 1] = diagonal of the weighted influence matrix:
// |Q1'e_i|^2 + sum_j s_j^2 / (s_j^2 + n*lambda) (u_j' Q2'e_i)^2.
// Work: 32(k + 256) + p + 32 doubles (32 points are done per pass over U).  Returns
// kInternalOk, or kInternalNoMemory.
int32_t tps_leverages(const double* t, int32_t k, int32_t big_m, const double* s, int32_t p,
                      const double* u, int32_t ldu, double n_lambda, double* lev);

}  // namespace korcurve
