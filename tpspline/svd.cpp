// Singular value decomposition of a square matrix by Householder bidiagonalisation,
// accumulation of the left transformations, implicit-shift QR sweeps on the bidiagonal
// form, then sign normalisation and a selection sort of the columns.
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

double sign_of(double x) { return x >= 0.0 ? 1.0 : -1.0; }

double larger(double a, double b) { return a > b ? a : b; }

// Householder reduction to upper bidiagonal form: diagonal in s, superdiagonal in e
// (e[0] = 0).  Returns the largest |s[i]| + |e[i]|.
double bidiagonalise(int32_t n, double* a, int32_t lda, double* s, double* e) {
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double* aii = a + i * lda + i;
        e[i] = scale * g;

        // Left reflection on column i, rows i .. n-1.
        g = 0.0;
        scale = host_asum(aii, lda, n - i);
        if (negligible(scale)) {
            scale = 0.0;
        } else {
            double t = 0.0;
            for (int32_t k = i; k < n; ++k) {
                double& v = a[k * lda + i];
                v /= scale;
                t += v * v;
            }
            const double f = *aii;
            g = -sign_of(f) * std::sqrt(t);
            const double h = f * g - t;
            *aii = f - g;
            if (!negligible(h)) {
                for (int32_t j = i + 1; j < n; ++j) {
                    const double u = host_dot_strided(aii, lda, a + i * lda + j, lda, n - i) / h;
                    host_axpy_strided(a + i * lda + j, lda, aii, lda, n - i, u);
                }
            }
        }
        for (int32_t k = i; k < n; ++k) a[k * lda + i] *= scale;
        s[i] = scale * g;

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

// Overwrites a with the product of the left reflections (U of the bidiagonal form).
void accumulate_left(int32_t n, double* a, int32_t lda, const double* s) {
    for (int32_t i = n - 1; i >= 0; --i) {
        const double g = s[i];
        double* aii = a + i * lda + i;
        for (int32_t j = i + 1; j < n; ++j) a[i * lda + j] = 0.0;
        if (!negligible(g)) {
            for (int32_t j = i + 1; j < n; ++j) {
                const double* below = a + (i + 1) * lda;  // row i + 1
                const double sum = host_dot_strided(below + j, lda, below + i, lda, n - i - 1);
                double f;
                if (!negligible(*aii)) {
                    f = (sum / *aii) / g;
                } else if (!negligible(*aii * g)) {
                    f = sum / (*aii * g);
                } else {
                    f = 0.0;
                }
                host_axpy_strided(a + i * lda + j, lda, aii, lda, n - i, f);
            }
            for (int32_t k = i; k < n; ++k) a[k * lda + i] /= g;
        } else {
            for (int32_t k = i; k < n; ++k) a[k * lda + i] = 0.0;
        }
        *aii += 1.0;
    }
}

// Diagonalises the bidiagonal form by implicit-shift QR sweeps, rotating the columns
// of a along.  Returns 0, or -(k+1) when value k does not converge.
int32_t diagonalise(int32_t n, double* a, int32_t lda, double* s, double* e, double anorm) {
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
                    for (int32_t r = 0; r < n; ++r) {
                        double* row = a + r * lda;
                        const double y = row[l - 1];
                        const double z = row[i];
                        row[l - 1] = c * y + sn * z;
                        row[i] = c * z - sn * y;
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
                z = pythag(f, h);
                e[j] = z;
                if (negligible(z)) {
                    c = 1.0;
                    sn = 0.0;
                } else {
                    c = f / z;
                    sn = h / z;
                }
                f = x * c + g * sn;
                g = g * c - x * sn;
                h = y * sn;
                y = y * c;
                z = pythag(f, h);
                s[j] = z;
                if (negligible(z)) {
                    c = 1.0;
                    sn = 0.0;
                } else {
                    c = f / z;
                    sn = h / z;
                }
                f = c * g + sn * y;
                x = c * y - sn * g;
                host_rot(a + j, lda, a + j + 1, lda, n, c, sn);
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
void normalise_signs(int32_t n, double* a, int32_t lda) {
    const double clear_below = n * kClearPerOrder;
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int32_t r = 0; r < n; ++r) {
            double& v = a[r * lda + i];
            if (std::fabs(v) <= clear_below) v = 0.0;
            sum += v;
        }
        double sign_value = sum;
        if (!(std::fabs(sum) >= kSignTolerance)) {
            double dominant = 0.0;
            double dominant_magnitude = 0.0;
            for (int32_t r = 0; r < n; ++r) {
                const double v = a[r * lda + i];
                if (std::fabs(v) - dominant_magnitude > kSignTolerance) {
                    dominant = v;
                    dominant_magnitude = std::fabs(v);
                }
            }
            sign_value = dominant;
        }
        if (sign_value < 0.0) {
            for (int32_t r = 0; r < n; ++r) a[r * lda + i] = -a[r * lda + i];
        }
    }
}

// Selection sort into decreasing order; a later value moves forward only when strictly
// larger.  Columns of a follow their values.
void sort_decreasing(int32_t n, double* a, int32_t lda, double* s) {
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
            double* row = a + r * lda;
            const double t = row[j];
            row[j] = row[q];
            row[q] = t;
        }
    }
}

}  // namespace

int32_t svd_decompose(int32_t n, double* a, int32_t lda, double* s, double* e) {
    if (n < 1) return 0;
    const double anorm = bidiagonalise(n, a, lda, s, e);
    accumulate_left(n, a, lda, s);
    const int32_t status = diagonalise(n, a, lda, s, e, anorm);
    if (status != 0) return status;
    normalise_signs(n, a, lda);
    sort_decreasing(n, a, lda, s);
    return 0;
}
