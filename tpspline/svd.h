// Singular value decomposition A = U S V' of a square matrix (Golub-Kahan-Reinsch).
#pragma once

#include <cstdint>

// a (n x n, stride lda) is overwritten by U, column j belonging to s[j]; s receives the
// singular values in decreasing order; e (n doubles) is work.  Returns 0, or -(k+1)
// when singular value k did not converge (values and vectors then left unsorted).
int32_t svd_decompose(int32_t n, double* a, int32_t lda, double* s, double* e);
