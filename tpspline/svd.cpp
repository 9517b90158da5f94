// Singular value decomposition of a square matrix by Householder bidiagonalisation,
// accumulation of the left transformations, implicit-shift QR sweeps on the bidiagonal
// form, then sign normalisation and a selection sort of the columns.
//
// Most of the work is on columns of the row-major matrix, and a column walk touches a
// new cache line and, for large orders, a new page with every element.  The square
// block is therefore transposed in place while column work is done: around each left
// reflection of the bidiagonalisation, and from the accumulation to the end.  A column
// segment then lies contiguous in memory; the kernels see the same values in the same
// order, so the results do not depend on the layout.
#include "tpspline/svd.h"

#include <cmath>

#include "host/host_services.h"

namespace {

constexpr double kLargestDouble = 1.7976931348623157e+308;
constexpr double kHalfEpsilon = 1.110223024625157e-16;
// Entries of U at most n times this are cleared before the sign of a column is chosen.
constexpr double kClearPerOrder = 1.110223024625157e-14;
// Sums and magnitude gaps below this do not decide the sign of a column.
constexpr double kSignTolerance = 1.053671212772351e-08;
constexpr int32_t kMostSweeps = 50;

// True when 1/x would overflow; zero is negligible.
bool negligible(double x) {
    const double magnitude = std::fabs(x);
    return magnitude < 1.0 && magnitude * kLargestDouble <= 1.0;
}

// sqrt(a^2 + b^2) without destructive overflow or underflow.
double pythag(double a, double b) {
    const double abs_a = std::fabs(a);
    const double abs_b = std::fabs(b);
    if (abs_a > abs_b) {
        const double ratio = b / a;
        return abs_a * std::sqrt(ratio * ratio + 1.0);
    }
    if (!negligible(b)) {
        const double ratio = a / b;
        return abs_b * std::sqrt(ratio * ratio + 1.0);
    }
    return 0.0;
}

// The rotation (c, sn) that takes (f, h) to (z, 0), z = pythag(f, h); a negligible z
// gives the identity rotation.  Returns z.
double givens(double f, double h, double* c, double* sn) {
    const double z = pythag(f, h);
    if (negligible(z)) {
        *c = 1.0;
        *sn = 0.0;
    } else {
        *c = f / z;
        *sn = h / z;
    }
    return z;
}

double sign_of(double x) { return x >= 0.0 ? 1.0 : -1.0; }

double larger(double a, double b) { return a > b ? a : b; }

// The matrix as the phases address it: element (r, c) is at base[r * row_step +
// c * col_step].  The caller's layout is (lda, 1); with the square block transposed in
// place it is (1, lda), and a column segment is contiguous.
struct View {
    double* base;
    int32_t row_step;  // from (r, c) to (r + 1, c)
    int32_t col_step;  // from (r, c) to (r, c + 1)
};

double* at(const View* v, int32_t r, int32_t c) {
    return v->base + r * v->row_step + c * v->col_step;
}

constexpr int32_t kTransposeTile = 32;

// Transposes the m x m block at a (row stride lda) in place, tile by tile so that both
// sides of each exchange stay in cache.
void transpose_square(double* a, int32_t lda, int32_t m) {
    for (int32_t r0 = 0; r0 < m; r0 += kTransposeTile) {
        const int32_t r1 = r0 + kTransposeTile < m ? r0 + kTransposeTile : m;
        for (int32_t c0 = r0; c0 < m; c0 += kTransposeTile) {
            const int32_t c1 = c0 + kTransposeTile < m ? c0 + kTransposeTile : m;
            for (int32_t r = r0; r < r1; ++r) {
                for (int32_t c = c0 > r ? c0 : r + 1; c < c1; ++c) {
                    double& upper = a[r * lda + c];
                    double& lower = a[c * lda + r];
                    const double t = upper;
                    upper = lower;
                    lower = t;
                }
            }
        }
    }
}

// Left Householder reflection on column i, rows i .. n-1, applied to the columns
// i+1 .. n-1; s[i] receives scale * g.
void reflect_column(int32_t n, const View* v, int32_t i, double* s) {
    const int32_t rs = v->row_step;
    double* aii = at(v, i, i);
    double g = 0.0;
    double scale = host_asum(aii, rs, n - i);
    if (negligible(scale)) {
        scale = 0.0;
    } else {
        double t = 0.0;
        for (int32_t k = i; k < n; ++k) {
            double& x = *at(v, k, i);
            x /= scale;
            t += x * x;
        }
        const double f = *aii;
        g = -sign_of(f) * std::sqrt(t);
        const double h = f * g - t;
        *aii = f - g;
        if (!negligible(h)) {
            for (int32_t j = i + 1; j < n; ++j) {
                double* aij = at(v, i, j);
                const double u = host_dot_strided(aii, rs, aij, rs, n - i) / h;
                host_axpy_strided(aij, rs, aii, rs, n - i, u);
            }
        }
    }
    for (int32_t k = i; k < n; ++k) *at(v, k, i) *= scale;
    s[i] = scale * g;
}

// Householder reduction to upper bidiagonal form: diagonal in s, superdiagonal in e
// (e[0] = 0).  Returns the largest |s[i]| + |e[i]|.  The trailing block is transposed
// for each left reflection and back for the right one, which works on rows.
double bidiagonalise(int32_t n, double* a, int32_t lda, double* s, double* e) {
    const View transposed = {a, 1, lda};
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        e[i] = scale * g;

        // Left reflection on column i, rows i .. n-1.
        double* block = a + i * lda + i;
        transpose_square(block, lda, n - i);
        reflect_column(n, &transposed, i, s);
        transpose_square(block, lda, n - i);

        // Right reflection on row i, columns i+1 .. n-1.
        g = 0.0;
        scale = 0.0;
        double* row = a + i * lda;
        for (int32_t k = i + 1; k < n; ++k) scale += std::fabs(row[k]);
        if (negligible(scale)) {
            scale = 0.0;
        } else {
            double t = 0.0;
            for (int32_t k = i + 1; k < n; ++k) {
                row[k] /= scale;
                t += row[k] * row[k];
            }
            const double f = row[i + 1];
            g = -sign_of(f) * std::sqrt(t);
            const double h = f * g - t;
            row[i + 1] = f - g;
            if (!negligible(h)) {
                for (int32_t k = i + 1; k < n; ++k) e[k] = row[k] / h;
                for (int32_t j = i + 1; j < n; ++j) {
                    double* other = a + j * lda + i + 1;
                    const double u = host_dot(other, row + i + 1, n - i - 1);
                    host_axpy(other, e + i + 1, n - i - 1, u);
                }
            }
            for (int32_t k = i + 1; k < n; ++k) row[k] *= scale;
        }

        anorm = larger(anorm, std::fabs(s[i]) + std::fabs(e[i]));
    }
    return anorm;
}

// Overwrites the matrix with the product of the left reflections (U of the bidiagonal
// form).
void accumulate_left(int32_t n, const View* v, const double* s) {
    const int32_t rs = v->row_step;
    for (int32_t i = n - 1; i >= 0; --i) {
        const double g = s[i];
        double* aii = at(v, i, i);
        for (int32_t j = i + 1; j < n; ++j) *at(v, i, j) = 0.0;
        if (!negligible(g)) {
            for (int32_t j = i + 1; j < n; ++j) {
                // Rows i+1 .. n-1 of columns j and i.
                const double sum = host_dot_strided(at(v, i + 1, j), rs, at(v, i + 1, i), rs,
                                                    n - i - 1);
                double f;
                if (!negligible(*aii)) {
                    f = (sum / *aii) / g;
                } else if (!negligible(*aii * g)) {
                    f = sum / (*aii * g);
                } else {
                    f = 0.0;
                }
                host_axpy_strided(at(v, i, j), rs, aii, rs, n - i, f);
            }
            for (int32_t k = i; k < n; ++k) *at(v, k, i) /= g;
        } else {
            for (int32_t k = i; k < n; ++k) *at(v, k, i) = 0.0;
        }
        *aii += 1.0;
    }
}

// Diagonalises the bidiagonal form by implicit-shift QR sweeps, rotating the columns
// of the matrix along.  Returns 0, or -(k+1) when value k does not converge.
int32_t diagonalise(int32_t n, const View* v, double* s, double* e, double anorm) {
    const int32_t rs = v->row_step;
    const double tol = anorm * kHalfEpsilon;
    for (int32_t k = n - 1; k >= 0; --k) {
        int32_t sweeps = 0;
        for (;;) {
            // Split test: find l such that e[l] is negligible (no cancellation needed)
            // or s[l-1] is (cancel e[l] first).  A tiny product e[k]*s[k-1] alone does
            // not tell which of the two is negligible, so only the tolerances decide:
            // with s[k-1] = 0 and e[k] not negligible, e[k] must still be cancelled.
            int32_t l = k;
            bool cancel = false;
            for (l = k; l >= 0; --l) {
                if (l == 0 || std::fabs(e[l]) <= tol) break;  // e[0] is always 0
                if (std::fabs(s[l - 1]) <= tol) {
                    cancel = true;
                    break;
                }
            }

            if (cancel) {
                double c = 0.0;
                double sn = 1.0;
                for (int32_t i = l; i <= k; ++i) {
                    const double f = sn * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) <= tol) break;
                    const double g = s[i];
                    const double h = pythag(f, g);
                    if (h == 0.0) return -(k + 1);
                    s[i] = h;
                    c = g / h;
                    sn = -f / h;
                    double* first = at(v, 0, l - 1);
                    double* second = at(v, 0, i);
                    for (int32_t r = 0; r < n; ++r) {
                        const double y = first[r * rs];
                        const double z = second[r * rs];
                        first[r * rs] = c * y + sn * z;
                        second[r * rs] = c * z - sn * y;
                    }
                }
            }

            double z = s[k];
            if (l == k) {
                if (z < 0.0) s[k] = -z;
                break;
            }
            if (sweeps == kMostSweeps) return -(k + 1);
            ++sweeps;

            // Shift from the bottom 2 x 2 minor.
            double x = s[l];
            double y = s[k - 1];
            double g = e[k - 1];
            double h = e[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            const double d = std::fabs(f) > 1.0 ? f + f * std::sqrt(1.0 / (f * f) + 1.0)
                                                 : f + sign_of(f) * std::sqrt(f * f + 1.0);
            f = ((x - z) * (x + z) + h * (y / d - h)) / x;

            // QR sweep.
            double c = 1.0;
            double sn = 1.0;
            for (int32_t j = l; j < k; ++j) {
                const int32_t i = j + 1;
                g = e[i];
                y = s[i];
                h = sn * g;
                g = c * g;
                z = givens(f, h, &c, &sn);
                e[j] = z;
                f = x * c + g * sn;
                g = g * c - x * sn;
                h = y * sn;
                y = y * c;
                z = givens(f, h, &c, &sn);
                s[j] = z;
                f = c * g + sn * y;
                x = c * y - sn * g;
                host_rot(at(v, 0, j), rs, at(v, 0, j + 1), rs, n, c, sn);
            }
            e[l] = 0.0;
            e[k] = f;
            s[k] = x;
        }
    }
    return 0;
}

// Makes the sign of every column of U definite: tiny entries are cleared, then the
// column sum decides, or, when it nearly vanishes, the first clearly dominant entry.
void normalise_signs(int32_t n, const View* v) {
    const double clear_below = n * kClearPerOrder;
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int32_t r = 0; r < n; ++r) {
            double& x = *at(v, r, i);
            if (std::fabs(x) <= clear_below) x = 0.0;
            sum += x;
        }
        double sign_value = sum;
        if (!(std::fabs(sum) >= kSignTolerance)) {
            double dominant = 0.0;
            double dominant_magnitude = 0.0;
            for (int32_t r = 0; r < n; ++r) {
                const double x = *at(v, r, i);
                if (std::fabs(x) - dominant_magnitude > kSignTolerance) {
                    dominant = x;
                    dominant_magnitude = std::fabs(x);
                }
            }
            sign_value = dominant;
        }
        if (sign_value < 0.0) {
            for (int32_t r = 0; r < n; ++r) *at(v, r, i) = -*at(v, r, i);
        }
    }
}

// Selection sort into decreasing order; a later value moves forward only when strictly
// larger.  Columns of the matrix follow their values.
void sort_decreasing(int32_t n, const View* v, double* s) {
    for (int32_t j = 0; j + 1 < n; ++j) {
        int32_t q = j;
        double kept = s[j];
        for (int32_t r = j + 1; r < n; ++r) {
            if (s[r] > kept) {
                kept = s[r];
                q = r;
            }
        }
        if (q == j) continue;
        s[q] = s[j];
        s[j] = kept;
        for (int32_t r = 0; r < n; ++r) {
            double& first = *at(v, r, j);
            double& second = *at(v, r, q);
            const double t = first;
            first = second;
            second = t;
        }
    }
}

}  // namespace

int32_t svd_decompose(int32_t n, double* a, int32_t lda, double* s, double* e) {
    if (n < 1) return 0;
    const double anorm = bidiagonalise(n, a, lda, s, e);
    // Phases 2 to 4 work on columns: hold the block transposed until the end, on the
    // failure path too, so that the vectors come back in the caller's layout.
    transpose_square(a, lda, n);
    const View transposed = {a, 1, lda};
    accumulate_left(n, &transposed, s);
    const int32_t status = diagonalise(n, &transposed, s, e, anorm);
    if (status == 0) {
        normalise_signs(n, &transposed);
        sort_decreasing(n, &transposed, s);
    }
    transpose_square(a, lda, n);
    return status;
}
