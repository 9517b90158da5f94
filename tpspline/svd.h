// Singular value decomposition A = U S V' of a square matrix (Golub-Kahan-Reinsch).
#pragma once

#include <cstdint>

#include "host/status_codes.h"

namespace korcurve {

// a (n x n, stride lda) is overwritten by U, column j belonging to s[j]; s receives the
// singular values in decreasing order; e (n doubles) is work.  V is not formed.  Each
// column of U is signed so that its sum (or, when that nearly vanishes, its first
// dominant entry) is positive.  Vector operations go through the host kernels (and one
// dot of eight rows at a time of its own, each summed in order); no work memory: s
// holds the left reflections' sums during the reduction, and the n x n block is
// transposed in place for the sweeps and is back in the caller's layout on return, on
// every path.  Returns kSvdOk, or kSvdNoConvergence when a singular value did not
// converge within 50 sweeps (values and vectors then left unsorted and unsigned);
// *failed_value (unless null) then receives that value's 0-based index.
enum SvdCode : int32_t {
    kSvdOk = kInternalOk,
    kSvdNoConvergence = -2,
};
int32_t svd_decompose(int32_t n, double* a, int32_t lda, double* s, double* e,
                      int32_t* failed_value);

}  // namespace korcurve
