// Householder QR of a row-major matrix without pivoting; the reflections are stored in
// place (reflection vector from the diagonal down, R above it, diag(R) in rdiag).  A
// zero diagonal element marks a skipped (rank-deficient) column.
#pragma once

#include <cstdint>

namespace korcurve {

// Factorises a (nrow x ncol, stride lda) in place and overwrites the companion b
// (nrow x ncolb, stride ldb; null or ncolb = 0 for none) with Q'b.  rdiag receives
// min(nrow, ncol) values; diag(R) is -nu with the sign of the column's leading entry.
// Columns whose remaining norm (host_norm2) is <= tol are skipped: their diagonal and
// rdiag entries become 0.  No work memory.  Returns the number of skipped columns.
int32_t qr_factor(int32_t nrow, int32_t ncol, int32_t ncolb, int32_t lda, int32_t ldb,
                  double tol, double* a, double* b, double* rdiag);
// Y := Q'Y for the nvec columns of y (element r of vector c at y[r*ldy + c]).  Returns
// the skipped reflections met per vector.
int32_t apply_qt(int32_t nrow, int32_t ncol, int32_t nvec, int32_t lda, int32_t ldy,
                 const double* a, double* y);
// x := Q*x for one contiguous vector of n values; m columns were factorised.  Undoes
// apply_qt.
void apply_q(int32_t n, int32_t m, int32_t lda, const double* a, double* x);

}  // namespace korcurve
