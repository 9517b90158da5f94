// Dense vector and matrix primitives of the thin-plate code.  Vectors are an address,
// a length and an increment in elements; matrices are row-major with a row stride.
// Nothing here allocates or fails.
#pragma once

#include <cstdint>

namespace korcurve {

// Sum of x[i]*y[i] for i < n; 0 when n <= 0.  A negative increment walks that vector
// from its far end.
double vec_dot(int32_t n, const double* x, int32_t incx, const double* y, int32_t incy);
// y[i*incy] = x[i*incx] for i < n.
void vec_copy(int32_t n, const double* x, int32_t incx, double* y, int32_t incy);
// y[i*incy] = value for i < n.
void vec_fill(int32_t n, double value, double* y, int32_t incy);
// A is m x n with row stride lda.  trans = 0: y(m) = beta*y + alpha*A*x;
// trans != 0: y(n) = beta*y + alpha*A'*x.  beta = 0 overwrites y.
void mat_vec(int32_t trans, int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
             const double* x, int32_t incx, double beta, double* y, int32_t incy);
// Solves R*x = b in place, R the upper triangle (with diagonal) of the n x n matrix a.
void tri_solve(int32_t n, const double* a, int32_t lda, double* x);
// Permutes x[0], x[stride], ... in place by the 1-based positions in perm (unchanged on
// return): direction 0 gathers (new x[i] = old x[perm[i]]), 1 scatters.
void permute_vector(double* x, int32_t n, int32_t* perm, int32_t direction, int32_t stride);
// C(m + d - 1, d): monomials of degree below m in d variables; 0 when d < 0 or m < 1;
// INT32_MAX when the count does not fit in 32 bits.
int32_t binomial_count(int32_t m, int32_t d);

}  // namespace korcurve
