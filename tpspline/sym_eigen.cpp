// Eigen-decomposition of a symmetric positive semi-definite matrix: pivoted Cholesky
// factor R'R = P'BP, then the singular value decomposition R' = U S V', so that
// B = (PU) S^2 (PU)'.
#include "tpspline/sym_eigen.h"

#include <cmath>

#include "host/host_services.h"
#include "tpspline/primitives.h"
#include "tpspline/svd.h"

namespace korcurve {

namespace {

void swap_values(double* x, double* y) {
    const double t = *x;
    *x = *y;
    *y = t;
}

// Steps whose trailing update is gathered into one pass over the rows below: each row
// is then read and written once for this many steps instead of once a step.
constexpr int32_t kCholeskyPanel = 16;

// Applies the pending updates of steps first .. last-1 (rows first .. last-1 of a hold
// their factor rows R_p) to row i from column from on: A[i][j] -= R_p[j] * R_p[i], step
// by step in increasing p, as each step's own update would have done.
void apply_pending(int32_t n, int32_t lda, double* a, int32_t first, int32_t last,
                   int32_t i, int32_t from) {
    double* target = a + i * lda + from;
    for (int32_t p = first; p < last; ++p) {
        const double* factor_row = a + p * lda;
        // x - y is x + (-y) exactly, so the host's axpy with -R_p[i] subtracts the same
        // rounded product.
        host_axpy(target, factor_row + from, n - from, -factor_row[i]);
    }
}

}  // namespace

// Step k of the factorisation pivots on the largest remaining diagonal element,
// exchanges row and column k with it, divides row k by the square root of the pivot and
// subtracts R_k[j] * R_k[i] from every A[i][j], i > k.  The subtractions are delayed and
// gathered: a panel of up to kCholeskyPanel steps keeps the remaining diagonal up to
// date in diag, brings only each pivot row up to date before dividing it, and applies
// its steps to the rows below in one pass at its end.  An exchange commutes with the
// delayed subtractions, since it moves the factor rows' columns alongside the elements,
// and every element still gets the same subtractions in the same order, so the factor
// is the one the step-by-step order gives, bit for bit.
int32_t pivoted_cholesky(int32_t n, int32_t lda, double* a, double* work, int32_t* piv) {
    double* diag = work;  // remaining diagonal, up to date through the last step
    for (int32_t k = 0; k < n; ++k) {
        piv[k] = k + 1;
        diag[k] = a[k * lda + k];
    }
    int32_t panel_start = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Largest remaining diagonal element; ties keep the earlier position.
        double d = diag[k];
        int32_t q = k;
        for (int32_t l = k + 1; l < n; ++l) {
            if (diag[l] > d) {
                d = diag[l];
                q = l;
            }
        }
        if (d <= 0.0) {
            // Leave rows k.. as the step-by-step order leaves them.
            for (int32_t i = k; i < n; ++i) apply_pending(n, lda, a, panel_start, k, i, i);
            return n - k;
        }

        double* row = a + k * lda;
        if (q != k) {
            for (int32_t i = 0; i < k; ++i) swap_values(a + i * lda + k, a + i * lda + q);
            swap_values(row + k, a + q * lda + q);
            diag[q] = diag[k];
            for (int32_t j = k + 1; j < n; ++j) {
                if (j < q) {
                    swap_values(row + j, a + j * lda + q);
                } else if (j > q) {
                    swap_values(row + j, a + q * lda + j);
                }
            }
            const int32_t t = piv[k];
            piv[k] = piv[q];
            piv[q] = t;
        }
        apply_pending(n, lda, a, panel_start, k, k, k + 1);
        const double pivot = std::sqrt(d);
        row[k] = pivot;
        for (int32_t j = k + 1; j < n; ++j) {
            row[j] /= pivot;
            diag[j] = diag[j] + (-row[j]) * row[j];
        }
        if (k + 1 - panel_start == kCholeskyPanel || k + 1 == n) {
            for (int32_t i = k + 1; i < n; ++i) apply_pending(n, lda, a, panel_start, k + 1, i, i);
            panel_start = k + 1;
        }
    }
    return 0;
}

int32_t sym_eigen(double* b, int32_t ldb, int32_t n, double* w) {
    if (n < 1) return kSymEigenOk;
    double* e = static_cast<double*>(work_alloc(sizeof(double) * n));
    if (e == nullptr) return kSymEigenNoMemory;
    int32_t* piv = static_cast<int32_t*>(work_alloc(sizeof(int32_t) * n));
    if (piv == nullptr) {
        work_free(e);
        return kSymEigenNoMemory;
    }
    for (int32_t i = 0; i < n; ++i) {
        w[i] = 0.0;
        piv[i] = 0;
    }

    pivoted_cholesky(n, ldb, b, e, piv);

    // L = R' into the lower triangle, zeros above it.
    for (int32_t k = 0; k < n; ++k) {
        for (int32_t j = k; j < n; ++j) b[j * ldb + k] = b[k * ldb + j];
        for (int32_t i = 0; i < k; ++i) b[i * ldb + k] = 0.0;
    }

    const int32_t status = svd_decompose(n, b, ldb, w, e, nullptr);

    // Rows back to the order of B: row k of U belongs to row piv[k] of B.
    for (int32_t j = 0; j < n; ++j) permute_vector(b + j, n, piv, 1, ldb);

    work_free(e);
    work_free(piv);
    return status == kSvdOk ? kSymEigenOk : kSymEigenNoConvergence;
}

}  // namespace korcurve
