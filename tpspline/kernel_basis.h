// The thin-plate radial kernel and the polynomial basis of order m in d variables.
#pragma once

#include <cstdint>

#include "host/status_codes.h"

namespace korcurve {

// e (n1 x n2, row stride n2) = phi(|x1_i - x2_j|).  x1 is n1 x d, x2 is n2 x d.
// For m = 2: phi(r) = r^3/12 (d = 1), r^2 ln r / (8 pi') (d = 2), -r / (8 pi') (d = 3),
// with pi' = 3.1415926.  Distances with r^2 < 1e-8 give 0.  No work memory.  Cannot
// fail: returns kInternalOk.
int32_t tps_kernel_matrix(int32_t m, int32_t n1, int32_t d, const double* x1, int32_t n2,
                          const double* x2, double* e);
// t (n x big_m, row stride big_m): monomials of degree below m at the n points x
// (column 0 the constant, then x_1 .. x_d, then higher degrees).  Work: d 32-bit
// integers from the work pool.  Returns a PolyBasisCode: kPolyBasisWrongCount when the
// column count differs from big_m (t then holds column 0 only), kPolyBasisNoMemory
// when the work pool refuses (t untouched).
enum PolyBasisCode : int32_t {
    kPolyBasisOk = kInternalOk,
    kPolyBasisNoMemory = kInternalNoMemory,
    kPolyBasisWrongCount = -2,
};
int32_t tps_poly_basis(int32_t m, int32_t n, int32_t d, const double* x, int32_t big_m,
                       double* t);

}  // namespace korcurve
