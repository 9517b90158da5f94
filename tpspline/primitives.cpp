// Dense vector and matrix primitives of the thin-plate code.
#include "tpspline/primitives.h"

namespace korcurve {

namespace {

// Offset of the first element visited when a vector of n elements is walked with
// increment inc: a negative increment starts at the far end.
int32_t first_index(int32_t n, int32_t inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

double vec_dot(int32_t n, const double* x, int32_t incx, const double* y, int32_t incy) {
    double sum = 0.0;
    if (n <= 0) return sum;
    int32_t ix = first_index(n, incx);
    int32_t iy = first_index(n, incy);
    for (int32_t i = 0; i < n; ++i) {
        sum += x[ix] * y[iy];
        ix += incx;
        iy += incy;
    }
    return sum;
}

void vec_copy(int32_t n, const double* x, int32_t incx, double* y, int32_t incy) {
    for (int32_t i = 0; i < n; ++i) y[i * incy] = x[i * incx];
}

void vec_fill(int32_t n, double value, double* y, int32_t incy) {
    for (int32_t i = 0; i < n; ++i) y[i * incy] = value;
}

void mat_vec(int32_t trans, int32_t m, int32_t n, double alpha, const double* a, int32_t lda,
             const double* x, int32_t incx, double beta, double* y, int32_t incy) {
    if (m <= 0 || n <= 0 || (alpha == 0.0 && beta == 1.0)) return;
    const int32_t leny = trans == 0 ? m : n;
    const int32_t lenx = trans == 0 ? n : m;
    const int32_t kx = first_index(lenx, incx);
    const int32_t ky = first_index(leny, incy);

    // y := beta*y; beta = 0 overwrites whatever y held, non-finite values included.
    if (beta != 1.0) {
        int32_t iy = ky;
        for (int32_t i = 0; i < leny; ++i) {
            y[iy] = beta == 0.0 ? 0.0 : beta * y[iy];
            iy += incy;
        }
    }
    if (alpha == 0.0) return;

    if (trans == 0) {
        // y_i += alpha * (row i of A) . x
        int32_t iy = ky;
        for (int32_t i = 0; i < m; ++i) {
            const double* row = a + i * lda;
            double sum = 0.0;
            int32_t ix = kx;
            for (int32_t j = 0; j < n; ++j) {
                sum += row[j] * x[ix];
                ix += incx;
            }
            y[iy] += alpha * sum;
            iy += incy;
        }
    } else {
        // y += alpha * x_i * (row i of A), for every row whose x_i is not zero
        int32_t ix = kx;
        for (int32_t i = 0; i < m; ++i) {
            if (x[ix] != 0.0) {
                const double scaled = alpha * x[ix];
                const double* row = a + i * lda;
                int32_t iy = ky;
                for (int32_t j = 0; j < n; ++j) {
                    y[iy] += scaled * row[j];
                    iy += incy;
                }
            }
            ix += incx;
        }
    }
}

void tri_solve(int32_t n, const double* a, int32_t lda, double* x) {
    for (int32_t i = n - 1; i >= 0; --i) {
        const double* row = a + i * lda;
        double sum = 0.0;
        for (int32_t k = i + 1; k < n; ++k) sum += row[k] * x[k];
        x[i] = (x[i] - sum) / row[i];
    }
}

void permute_vector(double* x, int32_t n, int32_t* perm, int32_t direction, int32_t stride) {
    if (n <= 1) return;
    // Positions not yet visited carry a negative entry; perm is restored on the way.
    for (int32_t i = 0; i < n; ++i) perm[i] = -perm[i];
    if (direction == 0) {
        for (int32_t i = 0; i < n; ++i) {
            if (perm[i] > 0) continue;
            perm[i] = -perm[i];
            int32_t k = i;
            int32_t j = perm[i] - 1;
            while (perm[j] < 0) {
                const double t = x[k * stride];
                x[k * stride] = x[j * stride];
                x[j * stride] = t;
                perm[j] = -perm[j];
                k = j;
                j = perm[j] - 1;
            }
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            if (perm[i] > 0) continue;
            perm[i] = -perm[i];
            int32_t j = perm[i] - 1;
            while (j != i) {
                const double t = x[i * stride];
                x[i * stride] = x[j * stride];
                x[j * stride] = t;
                perm[j] = -perm[j];
                j = perm[j] - 1;
            }
        }
    }
}

int32_t binomial_count(int32_t m, int32_t d) {
    const int64_t top = static_cast<int64_t>(m) + d - 1;
    if (d > top || d < 0) return 0;
    const int64_t k = m - 1 < d ? m - 1 : d;
    // Each partial product is C(top - k + i, i), exact and growing with i, so a count
    // beyond the 32-bit range is known as soon as a partial product passes it.
    int64_t count = 1;
    for (int64_t i = 1; i <= k; ++i) {
        count = count * (top - k + i) / i;
        if (count > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(count);
}

}  // namespace korcurve
