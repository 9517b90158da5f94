// Eigen-decomposition of a symmetric positive semi-definite matrix through a pivoted
// Cholesky factor and the singular value decomposition of that factor.
#pragma once

#include <cstdint>

#include "host/status_codes.h"

namespace korcurve {

// b (n x n, stride ldb; upper triangle read) is replaced by its eigenvectors, one per
// column (B v_j = w_j^2 v_j); w receives the square roots of the eigenvalues,
// decreasing.  Work: n doubles, then n 32-bit integers, from the work pool, released
// before returning.  Returns a SymEigenCode: kSymEigenNoMemory when the pool refuses
// (b and w untouched), kSymEigenNoConvergence when the singular value iteration did
// not converge (w then unsorted, of no use).
enum SymEigenCode : int32_t {
    kSymEigenOk = kInternalOk,
    kSymEigenNoMemory = kInternalNoMemory,
    kSymEigenNoConvergence = -2,
};
int32_t sym_eigen(double* b, int32_t ldb, int32_t n, double* w);
// Upper Cholesky factor with diagonal pivoting, R'R = P'AP, in the upper triangle of a
// (only j >= i is read or written): (P'AP)[k][l] = A[piv[k]-1][piv[l]-1].  work: n
// doubles; piv: n 1-based positions.  Returns the rank deficit, an answer rather than a
// status: 0, or n - k when the largest remaining diagonal element at step k is not
// positive (rows k.. are then left partly reduced).
int32_t pivoted_cholesky(int32_t n, int32_t lda, double* a, double* work, int32_t* piv);

}  // namespace korcurve
