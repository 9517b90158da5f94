// Householder QR without pivoting, stored in place, and the application of Q and Q'.
//
// Step l stores its reflection vector v in column l from the diagonal down, scaled so
// that v[l] = 1 + |a|/nu; the reflection is H_l = I - v v' / v[l].  A zero in the
// diagonal position marks a skipped step (H_l = I).
#include "tpspline/qr.h"

#include "host/host_services.h"

namespace korcurve {

namespace {

int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// Applies the reflection stored in column `col` (rows from..nrow-1, stride lda) to
// the vector y (stride ldy): y += t v, t = sigma * v'y.
void reflect(int32_t from, int32_t nrow, const double* a, int32_t lda, int32_t col,
             double sigma, double* y, int32_t ldy) {
    double sum = 0.0;
    for (int32_t r = from; r < nrow; ++r) sum += a[r * lda + col] * y[r * ldy];
    const double t = sigma * sum;
    for (int32_t r = from; r < nrow; ++r) y[r * ldy] += t * a[r * lda + col];
}

}  // namespace

int32_t qr_factor(int32_t nrow, int32_t ncol, int32_t ncolb, int32_t lda, int32_t ldb,
                  double tol, double* a, double* b, double* rdiag) {
    const int32_t p = smaller(nrow, ncol);
    if (b == nullptr) ncolb = 0;
    int32_t skipped = 0;
    for (int32_t l = 0; l < p; ++l) {
        rdiag[l] = 0.0;
        double* diag = a + l * lda + l;
        const double nu = host_norm2(nrow - l, lda, diag);
        if (nu <= tol) {
            *diag = 0.0;
            ++skipped;
            continue;
        }
        const double nu_signed = *diag < 0.0 ? -nu : nu;
        for (int32_t r = l; r < nrow; ++r) a[r * lda + l] /= nu_signed;
        *diag += 1.0;
        const double sigma = -1.0 / *diag;
        rdiag[l] = -nu_signed;
        for (int32_t j = l + 1; j < ncol; ++j) reflect(l, nrow, a, lda, l, sigma, a + j, lda);
        for (int32_t c = 0; c < ncolb; ++c) reflect(l, nrow, a, lda, l, sigma, b + c, ldb);
    }
    return skipped;
}

int32_t apply_qt(int32_t nrow, int32_t ncol, int32_t nvec, int32_t lda, int32_t ldy,
                 const double* a, double* y) {
    if (nvec < 1) return 0;
    const int32_t p = smaller(nrow, ncol);
    int32_t skipped = 0;
    for (int32_t c = 0; c < nvec; ++c) {
        double* v = y + c;
        for (int32_t l = 0; l < p; ++l) {
            const double lead = a[l * lda + l];
            if (lead == 0.0) {
                ++skipped;
                continue;
            }
            double sum = 0.0;
            for (int32_t r = l; r < nrow; ++r) sum += a[r * lda + l] * v[r * ldy];
            const double t = sum / -lead;
            for (int32_t r = l; r < nrow; ++r) v[r * ldy] += t * a[r * lda + l];
        }
    }
    return skipped / nvec;
}

void apply_q(int32_t n, int32_t m, int32_t lda, const double* a, double* x) {
    // Every stored reflection, the last row's included, so that apply_q undoes apply_qt
    // for any shape.
    const int32_t c = smaller(n, m);
    for (int32_t k = c - 1; k >= 0; --k) {
        const double lead = a[k * lda + k];
        if (lead == 0.0) continue;
        double sum = 0.0;
        for (int32_t r = k; r < n; ++r) sum += a[r * lda + k] * x[r];
        const double t = -sum / lead;
        for (int32_t r = k; r < n; ++r) x[r] += t * a[r * lda + k];
    }
}

}  // namespace korcurve
