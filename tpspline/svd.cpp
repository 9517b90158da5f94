// Singular value decomposition of a square matrix by Householder bidiagonalisation,
// accumulation of the left transformations, implicit-shift QR sweeps on the bidiagonal
// form, then sign normalisation and a selection sort of the columns.
//
// The first two phases walk the row-major matrix by rows (see bidiagonalise).  The
// sweeps rotate pairs of whole columns, and a column walk touches a new cache line
// and, for large orders, a new page with every element; so the square block is
// transposed in place after the accumulation and back at the end.  A column then lies
// contiguous in memory; the kernels see the same values in the same order, so the
// results do not depend on the layout.
#include "tpspline/svd.h"

#include <cmath>

#include "host/host_services.h"
#include "numeric/precision.h"

namespace korcurve {

namespace {

constexpr double kLargestDouble = 1.7976931348623157e+308;
// Entries of U at most n times this are cleared before the sign of a column is chosen.
constexpr double kClearPerOrder = 100.0 * kHalfEpsilon;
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

// Dots of `count` (at most kRowGroup) rows with one vector v of length len: out[r] =
// sum over c of rows[r][c] * v[c], each sum started at 0.0 and taken in increasing c,
// as host_dot adds.  The sums are carried side by side so that their additions
// overlap; each keeps its own order.
constexpr int32_t kRowGroup = 8;

void dot_rows(double* const* rows, int32_t count, const double* v, int32_t len, double* out) {
    if (count == kRowGroup) {
        const double* r0 = rows[0];
        const double* r1 = rows[1];
        const double* r2 = rows[2];
        const double* r3 = rows[3];
        const double* r4 = rows[4];
        const double* r5 = rows[5];
        const double* r6 = rows[6];
        const double* r7 = rows[7];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
        for (int32_t c = 0; c < len; ++c) {
            const double x = v[c];
            s0 += r0[c] * x;
            s1 += r1[c] * x;
            s2 += r2[c] * x;
            s3 += r3[c] * x;
            s4 += r4[c] * x;
            s5 += r5[c] * x;
            s6 += r6[c] * x;
            s7 += r7[c] * x;
        }
        out[0] = s0;
        out[1] = s1;
        out[2] = s2;
        out[3] = s3;
        out[4] = s4;
        out[5] = s5;
        out[6] = s6;
        out[7] = s7;
        return;
    }
    for (int32_t r = 0; r < count; ++r) out[r] = host_dot(rows[r], v, len);
}

// Householder reduction to upper bidiagonal form: diagonal in s, superdiagonal in e
// (e[0] = 0).  Returns the largest |s[i]| + |e[i]|.
//
// The matrix is walked by rows only.  Step i's left reflection needs, for every column
// j > i, u_j = (sum over rows k >= i of A[k][i] * A[k][j]) / h; those sums are built
// row by row with one axpy per row (each sum starts at 0.0 and takes the rows in
// increasing k, the order of a column dot), held in s[i+1 ..] which no step has
// written yet.  One pass over the rows then applies the update A[k][j] += u_j * A[k][i]
// to each row, and, once row i is final, the right reflection (a dot of the row with
// row i and an axpy), while the row is still in cache.  Each element thus meets the
// same operations on the same operands, in the same order, as in a walk along columns:
// the results depend on it that the host's kernels add in order and do not fuse a
// multiply and an add, which is how the module's host kernels are defined.
double bidiagonalise(int32_t n, double* a, int32_t lda, double* s, double* e) {
    double g = 0.0;
    double scale = 0.0;
    double anorm = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        e[i] = scale * g;
        const int32_t len = n - i - 1;  // columns to the right of i
        double* row_i = a + i * lda;

        // Left reflection on column i, rows i .. n-1.
        double left_scale = host_asum(row_i + i, lda, n - i);
        double left_g = 0.0;
        bool left_update = false;
        double* u = s + i + 1;
        if (negligible(left_scale)) {
            left_scale = 0.0;
        } else {
            double t = 0.0;
            for (int32_t k = i; k < n; ++k) {
                double& x = a[k * lda + i];
                x /= left_scale;
                t += x * x;
            }
            const double f = row_i[i];
            left_g = -sign_of(f) * std::sqrt(t);
            const double h = f * left_g - t;
            row_i[i] = f - left_g;
            if (!negligible(h) && len > 0) {
                for (int32_t j = 0; j < len; ++j) u[j] = 0.0;
                for (int32_t k = i; k < n; ++k) {
                    const double* row = a + k * lda;
                    host_axpy(u, row + i + 1, len, row[i]);
                }
                for (int32_t j = 0; j < len; ++j) u[j] /= h;
                left_update = true;
            }
        }

        // Row i: the left update, then the right reflection's vector from it.
        if (left_update) host_axpy(row_i + i + 1, u, len, row_i[i]);
        row_i[i] *= left_scale;
        s[i] = left_scale * left_g;

        g = 0.0;
        scale = 0.0;
        bool right_update = false;
        for (int32_t k = i + 1; k < n; ++k) scale += std::fabs(row_i[k]);
        if (negligible(scale)) {
            scale = 0.0;
        } else {
            double t = 0.0;
            for (int32_t k = i + 1; k < n; ++k) {
                row_i[k] /= scale;
                t += row_i[k] * row_i[k];
            }
            const double f = row_i[i + 1];
            g = -sign_of(f) * std::sqrt(t);
            const double h = f * g - t;
            row_i[i + 1] = f - g;
            if (!negligible(h)) {
                for (int32_t k = i + 1; k < n; ++k) e[k] = row_i[k] / h;
                right_update = true;
            }
        }

        // Rows below i, a group at a time: the left update, the column's scaling, and
        // the right reflection.
        double* group[kRowGroup];
        double dots[kRowGroup];
        for (int32_t k0 = i + 1; k0 < n; k0 += kRowGroup) {
            const int32_t count = n - k0 < kRowGroup ? n - k0 : kRowGroup;
            for (int32_t r = 0; r < count; ++r) {
                double* row = a + (k0 + r) * lda;
                if (left_update) host_axpy(row + i + 1, u, len, row[i]);
                row[i] *= left_scale;
                group[r] = row + i + 1;
            }
            if (!right_update) continue;
            dot_rows(group, count, row_i + i + 1, len, dots);
            for (int32_t r = 0; r < count; ++r) host_axpy(group[r], e + i + 1, len, dots[r]);
        }
        if (!negligible(scale)) {
            for (int32_t k = i + 1; k < n; ++k) row_i[k] *= scale;
        }

        anorm = larger(anorm, std::fabs(s[i]) + std::fabs(e[i]));
    }
    return anorm;
}

// Overwrites the matrix with the product of the left reflections (U of the bidiagonal
// form).
//
// By rows, as the bidiagonalisation.  Step i needs, for j > i, the sum over rows
// k = i+1 .. n-1 of A[k][j] * A[k][i] (a column dot: from 0.0, in increasing k), of the
// values that step i+1 leaves.  Step i+1 builds them in row i, which no longer holds
// anything of use (it is cleared at step i), with one axpy per row as it finishes the
// row, so that each row is read and written once per step.  Step i turns its sums into
// the factors f_j in place, adds f_j * A[k][i] to each row below, and finally gives
// row i its value 0 + f_j * A[i][i], as the column walk would.
void accumulate_left(int32_t n, double* a, int32_t lda, const double* s) {
    for (int32_t i = n - 1; i >= 0; --i) {
        const double g = s[i];
        const int32_t len = n - i - 1;
        double* row_i = a + i * lda;
        double* right = row_i + i + 1;  // this step's sums, then its factors
        // Step i-1's sums over columns i .. n-1, in row i-1; the first term is row i's
        // final value times A[i][i-1].
        double* next = i > 0 ? row_i - lda + i : nullptr;
        const double lead = i > 0 ? row_i[i - 1] : 0.0;
        const double aii = row_i[i];
        if (!negligible(g)) {
            for (int32_t j = 0; j < len; ++j) {
                const double sum = right[j];
                double f;
                if (!negligible(aii)) {
                    f = (sum / aii) / g;
                } else if (!negligible(aii * g)) {
                    f = sum / (aii * g);
                } else {
                    f = 0.0;
                }
                right[j] = f;
            }
            if (next != nullptr) {
                next[0] = 0.0 + lead * (aii / g + 1.0);
                for (int32_t j = 0; j < len; ++j) next[j + 1] = 0.0 + lead * (0.0 + right[j] * aii);
            }
            for (int32_t k = i + 1; k < n; ++k) {
                double* row = a + k * lda;
                host_axpy(row + i + 1, right, len, row[i]);
                row[i] /= g;
                if (next != nullptr) host_axpy(next, row + i, len + 1, row[i - 1]);
            }
            for (int32_t j = 0; j < len; ++j) right[j] = 0.0 + right[j] * aii;
            row_i[i] = aii / g + 1.0;
        } else {
            if (next != nullptr) {
                next[0] = 0.0 + lead * 1.0;
                for (int32_t j = 0; j < len; ++j) next[j + 1] = 0.0 + lead * 0.0;
            }
            for (int32_t j = 0; j < len; ++j) right[j] = 0.0;
            for (int32_t k = i + 1; k < n; ++k) {
                double* row = a + k * lda;
                row[i] = 0.0;
                if (next != nullptr) host_axpy(next, row + i, len + 1, row[i - 1]);
            }
            row_i[i] = 0.0 + 1.0;
        }
    }
}

// Where the bidiagonal block ending at value k splits off: the lowest l such that
// e[l] is negligible (nothing to do) or s[l-1] is (*cancel: e[l] must be cancelled
// first).  A tiny product e[k]*s[k-1] alone does not tell which of the two is
// negligible, so only the tolerances decide: with s[k-1] = 0 and e[k] not negligible,
// e[k] must still be cancelled.
int32_t split_point(int32_t k, const double* s, const double* e, double tol, bool* cancel) {
    *cancel = false;
    int32_t l = k;
    for (; l >= 0; --l) {
        if (l == 0 || std::fabs(e[l]) <= tol) break;  // e[0] is always 0
        if (std::fabs(s[l - 1]) <= tol) {
            *cancel = true;
            break;
        }
    }
    return l;
}

// With s[l-1] negligible, chases e[l] .. e[k] out of the block by rotations of rows l-1
// and i, applied to the columns of the matrix.  False when a rotation is undefined.
bool cancel_superdiagonal(int32_t l, int32_t k, double tol, int32_t n, const View* v,
                          double* s, double* e) {
    double c = 0.0;
    double sn = 1.0;
    for (int32_t i = l; i <= k; ++i) {
        const double remainder = sn * e[i];  // what is left of e[l] after row i-1
        e[i] = c * e[i];
        if (std::fabs(remainder) <= tol) break;
        const double diagonal = s[i];
        const double radius = pythag(remainder, diagonal);
        if (radius == 0.0) return false;
        s[i] = radius;
        c = diagonal / radius;
        sn = -remainder / radius;
        host_rot(at(v, 0, l - 1), v->row_step, at(v, 0, i), v->row_step, n, c, sn);
    }
    return true;
}

// First component of the sweep's first rotation: s[l]^2 less the eigenvalue of the
// bottom 2 x 2 minor of B'B nearer its last diagonal element, over s[l].
double shifted_start(int32_t l, int32_t k, const double* s, const double* e) {
    const double top = s[l];
    const double last = s[k];
    const double before_last = s[k - 1];
    const double e_before_last = e[k - 1];
    const double e_last = e[k];
    const double ratio = ((before_last - last) * (before_last + last) +
                          (e_before_last - e_last) * (e_before_last + e_last)) /
                         (2.0 * e_last * before_last);
    const double root = std::fabs(ratio) > 1.0
                            ? ratio + ratio * std::sqrt(1.0 / (ratio * ratio) + 1.0)
                            : ratio + sign_of(ratio) * std::sqrt(ratio * ratio + 1.0);
    return ((top - last) * (top + last) + e_last * (before_last / root - e_last)) / top;
}

// One implicit-shift QR sweep over values l .. k: each step rotates columns j, j+1
// (right, applied to the matrix too) and then rows j, j+1 (left), chasing the bulge
// down the band.  `carried` is the diagonal element passed from one step to the next.
void qr_sweep(int32_t l, int32_t k, double start, int32_t n, const View* v, double* s,
              double* e) {
    double carried = s[l];
    double lead = start;
    double c = 1.0;
    double sn = 1.0;
    for (int32_t j = l; j < k; ++j) {
        const double super = e[j + 1];
        double diagonal = s[j + 1];
        double bulge = sn * super;
        const double super_rotated = c * super;
        e[j] = givens(lead, bulge, &c, &sn);
        lead = carried * c + super_rotated * sn;
        const double next_super = super_rotated * c - carried * sn;
        bulge = diagonal * sn;
        diagonal = diagonal * c;
        s[j] = givens(lead, bulge, &c, &sn);
        lead = c * next_super + sn * diagonal;
        carried = c * diagonal - sn * next_super;
        host_rot(at(v, 0, j), v->row_step, at(v, 0, j + 1), v->row_step, n, c, sn);
    }
    e[l] = 0.0;
    e[k] = lead;
    s[k] = carried;
}

// Diagonalises the bidiagonal form by implicit-shift QR sweeps, rotating the columns
// of the matrix along.  Returns kSvdOk, or kSvdNoConvergence with *failed_value = k
// when value k does not converge.
int32_t diagonalise(int32_t n, const View* v, double* s, double* e, double anorm,
                    int32_t* failed_value) {
    const double tol = anorm * kHalfEpsilon;
    for (int32_t k = n - 1; k >= 0; --k) {
        for (int32_t sweeps = 0;; ++sweeps) {
            bool cancel = false;
            const int32_t l = split_point(k, s, e, tol, &cancel);
            if (cancel && !cancel_superdiagonal(l, k, tol, n, v, s, e)) {
                *failed_value = k;
                return kSvdNoConvergence;
            }
            if (l == k) {
                if (s[k] < 0.0) s[k] = -s[k];
                break;
            }
            if (sweeps == kMostSweeps) {
                *failed_value = k;
                return kSvdNoConvergence;
            }
            qr_sweep(l, k, shifted_start(l, k, s, e), n, v, s, e);
        }
    }
    return kSvdOk;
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

int32_t svd_decompose(int32_t n, double* a, int32_t lda, double* s, double* e,
                      int32_t* failed_value) {
    if (n < 1) return kSvdOk;
    int32_t failed = 0;
    const double anorm = bidiagonalise(n, a, lda, s, e);
    accumulate_left(n, a, lda, s);
    // The sweeps and the final steps work on columns: hold the block transposed until
    // the end, on the failure path too, so that the vectors come back in the caller's
    // layout.
    transpose_square(a, lda, n);
    const View transposed = {a, 1, lda};
    const int32_t status = diagonalise(n, &transposed, s, e, anorm, &failed);
    if (status == kSvdOk) {
        normalise_signs(n, &transposed);
        sort_decreasing(n, &transposed, s);
    }
    transpose_square(a, lda, n);
    if (status != kSvdOk && failed_value != nullptr) *failed_value = failed;
    return status;
}

}  // namespace korcurve
