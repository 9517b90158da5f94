// Symmetric band matrices, optionally bordered by one or two full closing rows,
// factorised in place as L*D*L' (unit lower L, diagonal D, no square roots).
// Nothing here allocates; the arrays live in the caller's scratch.
#pragma once

#include <cstdint>

// Symmetric matrix of order N with half-bandwidth b (1 or 2), lower triangle only:
// diag[0][i] = A(i,i); diag[k][j] = A(j+k, j).  After band_ldlt diag[0] holds D and
// diag[k][j] holds L(j+k, j).
struct BandMatrix {
    double* diag[3];
};

// The last nb (1 or 2) rows of a matrix of order N whose leading part of order N - nb
// is a BandMatrix: row[k] holds row N-nb+k in full, columns 0 .. N-nb+k.  After
// border_ldlt row[k][j] = L(N-nb+k, j) for j < N-nb+k and the last entry is its pivot.
struct BorderRows {
    double* row[2];
};

// A := L*D*L' in place.  Earlier pivots below tol in magnitude give multiplier 0.
void band_ldlt(BandMatrix* a, int32_t n, int32_t b, double tol);
// x := inverse(L) * x.
void band_forward(const BandMatrix* a, double* x, int32_t n, int32_t b);
// x := inverse(D) * x, then x := inverse(L') * x.
void band_backward(const BandMatrix* a, double* x, int32_t n, int32_t b);
// Factorises the bordering rows against the already factorised band of order n - nb.
void border_ldlt(int32_t n, int32_t nb, int32_t b, BorderRows* border, const BandMatrix* a);
// Forward substitution for rows n-nb .. n-1.
void border_forward(int32_t n, int32_t nb, double* x, const BorderRows* border);
// x := inverse(D) * x, then back substitution through band and bordering rows.
void border_backward(const BandMatrix* a, const BorderRows* border, int32_t nb, double* x,
                     int32_t n, int32_t b);
