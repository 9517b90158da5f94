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

}  // namespace

int32_t pivoted_cholesky(int32_t n, int32_t lda, double* a, double* work, int32_t* piv) {
    for (int32_t k = 0; k < n; ++k) piv[k] = k + 1;
    for (int32_t k = 0; k < n; ++k) {
        double* akk = a + k * lda + k;
        // Largest remaining diagonal element; ties keep the earlier position.
        double d = *akk;
        int32_t q = k;
        for (int32_t l = k + 1; l < n; ++l) {
            if (a[l * lda + l] > d) {
                d = a[l * lda + l];
                q = l;
            }
        }
        if (d <= 0.0) return n - k;

        if (q != k) {
            for (int32_t i = 0; i < k; ++i) swap_values(a + i * lda + k, a + i * lda + q);
            a[q * lda + q] = *akk;
            *akk = d;
            const int32_t t = piv[k];
            piv[k] = piv[q];
            piv[q] = t;
        }
        work[k] = std::sqrt(*akk);
        *akk = work[k];

        // Row k: the exchanges with row or column q, and the divisions.  The update of
        // column j below reads only row k at columns up to j, and the exchange for
        // column j touches no element that an earlier column's update writes, so the
        // exchanges and divisions can all come first and the update can then run by
        // rows: each A[i][j] still gets A[i][j] - A[k][j] * work[i], once per step.
        double* row = a + k * lda;
        for (int32_t j = k + 1; j < n; ++j) {
            if (q != k) {
                if (j < q) {
                    swap_values(row + j, a + j * lda + q);
                } else if (j > q) {
                    swap_values(row + j, a + q * lda + j);
                }
            }
            row[j] /= work[k];
            work[j] = row[j];
        }
        // x - y is x + (-y) exactly, so the host's axpy with -work[i] subtracts the
        // same rounded product.
        for (int32_t i = k + 1; i < n; ++i) {
            host_axpy(a + i * lda + i, row + i, n - i, -work[i]);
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
