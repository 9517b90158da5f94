// Symmetric band matrices, optionally bordered by one or two full closing rows,
// factorised in place as L*D*L' (unit lower L, diagonal D, no square roots).
// Nothing here allocates or reports a status; the arrays live in the caller's scratch
// and the factors overwrite the matrix, so a second right-hand side can be solved
// without factorising again.  Every routine takes its arguments in one order: the
// matrices (band, then bordering rows), the vector, the order N, the bordering row
// count nb, the half-bandwidth b, the tolerance.
#pragma once

#include <cstdint>

namespace korcurve {

// Symmetric matrix of order N with half-bandwidth b (1 or 2), lower triangle only:
// diag[0][i] = A(i,i); diag[k][j] = A(j+k, j).  After band_ldlt diag[0] holds D and
// diag[k][j] holds L(j+k, j).  Entries with j+k >= N are never read.
struct BandMatrix {
    double* diag[3];
};

// The last nb (1 or 2) rows of a matrix of order N whose leading part of order N - nb
// is a BandMatrix: row[k] holds row N-nb+k in full, columns 0 .. N-nb+k, including the
// elements that lie inside the band.  After border_ldlt row[k][j] = L(N-nb+k, j) for
// j < N-nb+k and the last entry is its pivot D(N-nb+k).
struct BorderRows {
    double* row[2];
};

// A := L*D*L' in place, row by row.  An earlier pivot below tol in magnitude gives
// multiplier 0 instead of a division; a small pivot itself is stored unchanged.
void band_ldlt(BandMatrix* a, int32_t n, int32_t b, double tol);
// x := inverse(L) * x, with the factors of band_ldlt.
void band_forward(const BandMatrix* a, double* x, int32_t n, int32_t b);
// x := inverse(D) * x, then x := inverse(L') * x.
void band_backward(const BandMatrix* a, double* x, int32_t n, int32_t b);
// Factorises the bordering rows against the band of order n - nb, already factorised.
// Each row's pivot tolerance is 1e-12 times host_magnitude of the row as given; uses the
// host kernels host_magnitude and host_dot (the host context must be set).
void border_ldlt(const BandMatrix* a, BorderRows* border, int32_t n, int32_t nb, int32_t b);
// Forward substitution for rows n-nb .. n-1 (after band_forward on rows 0 .. n-nb-1).
void border_forward(const BorderRows* border, double* x, int32_t n, int32_t nb);
// x := inverse(D) * x, then back substitution through band and bordering rows: the last
// step of a bordered solve, after band_forward and border_forward.
void border_backward(const BandMatrix* a, const BorderRows* border, double* x, int32_t n,
                     int32_t nb, int32_t b);

}  // namespace korcurve
