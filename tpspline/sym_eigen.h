// Eigen-decomposition of a symmetric positive semi-definite matrix through a pivoted
// Cholesky factor and the singular value decomposition of that factor.
#pragma once

#include <cstdint>

// b (n x n, stride ldb; upper triangle read) is replaced by its eigenvectors, one per
// column; w receives the square roots of the eigenvalues, decreasing.  Work: n doubles
// and n 32-bit integers from the work pool.  Returns 0, or -1 when the pool refuses.
int32_t sym_eigen(double* b, int32_t ldb, int32_t n, double* w);
// Upper Cholesky factor with diagonal pivoting, R'R = P'AP, in the upper triangle of a.
// work: n doubles; piv: n 1-based positions.  Returns 0, or n - k when the largest
// remaining diagonal element at step k is not positive.
int32_t pivoted_cholesky(int32_t n, int32_t lda, double* a, double* work, int32_t* piv);
