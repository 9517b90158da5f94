#include "tpspline/solution.h"

#include <cmath>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "tpspline/primitives.h"
#include "tpspline/qr.h"

namespace korcurve {

namespace {

double* take_doubles(int32_t count) {
    return static_cast<double*>(work_alloc(static_cast<size_t>(count) * sizeof(double)));
}

// Exchanges the diagonal of the big_m x big_m upper part of t with rdiag.
void swap_diagonal(double* t, int32_t big_m, double* rdiag) {
    for (int32_t i = 0; i < big_m; ++i) {
        const double held = t[static_cast<size_t>(i) * big_m + i];
        t[static_cast<size_t>(i) * big_m + i] = rdiag[i];
        rdiag[i] = held;
    }
}

}  // namespace

int32_t tps_coefficients(double* t, int32_t k, int32_t big_m, const double* u, int32_t ldu,
                         const double* e12, int32_t lde, const double* s, int32_t p,
                         double n_lambda, const double* y, double* z, double* coef,
                         double* penalty, double* rdiag) {
    double* scratch = take_doubles(2 * k);
    if (scratch == nullptr) return kInternalNoMemory;
    const int32_t rest = k - big_m;

    for (int32_t i = 0; i < p; ++i) z[i] = s[i] * z[i] / (s[i] * s[i] + n_lambda);
    *penalty = vec_dot(p, z, 1, z, 1);

    // eta, held for a moment in the front of coef; then U eta.
    for (int32_t i = 0; i < p; ++i) coef[i] = z[i] / s[i];
    mat_vec(0, rest, p, 1.0, u, ldu, coef, 1, 0.0, scratch, 1);

    // Kernel coefficients: Q applied to (0; U eta).
    double* kernel = coef + big_m;
    vec_fill(big_m, 0.0, kernel, 1);
    vec_copy(rest, scratch, 1, kernel + big_m, 1);
    apply_q(k, big_m, big_m, t, kernel);

    // R delta = Q1'y - (Q1'EQ2) U eta.
    vec_copy(big_m, y, 1, coef, 1);
    mat_vec(0, big_m, rest, -1.0, e12, lde, scratch, 1, 1.0, coef, 1);
    swap_diagonal(t, big_m, rdiag);
    tri_solve(big_m, t, big_m, coef);
    swap_diagonal(t, big_m, rdiag);

    work_free(scratch);
    return kInternalOk;
}

int32_t tps_fitted_values(const double* t, int32_t k, int32_t big_m, const double* s,
                          int32_t p, const double* u, int32_t ldu, const double* y,
                          const double* z, double* out) {
    double* scratch = take_doubles(p + k);
    if (scratch == nullptr) return kInternalNoMemory;
    double* g = scratch + k;
    if (out != y) vec_copy(big_m, y, 1, out, 1);
    vec_copy(p, z, 1, g, 1);
    for (int32_t i = 0; i < p; ++i) g[i] = g[i] * s[i];
    mat_vec(0, k - big_m, p, 1.0, u, ldu, g, 1, 0.0, out + big_m, 1);
    apply_q(k, big_m, big_m, t, out);
    work_free(scratch);
    return kInternalOk;
}

// Leverages a block of points at a time: each pass over the eigenvectors serves
// kPointBlock points, in panels of kPanelColumns columns (one panel's sums stay in
// cache while the rows stream past).
constexpr int32_t kPointBlock = 32;
constexpr int32_t kPanelColumns = 256;

int32_t tps_leverages(const double* t, int32_t k, int32_t big_m, const double* s, int32_t p,
                      const double* u, int32_t ldu, double n_lambda, double* lev) {
    // Q'e_i for the points of a block (k each), one panel of g per point, the divisors
    // sqrt(s_j^2 + n*lambda) and the points' running sums of g_j^2.
    const size_t count = static_cast<size_t>(kPointBlock) * k +
                         static_cast<size_t>(kPointBlock) * kPanelColumns + p + kPointBlock;
    double* scratch = static_cast<double*>(work_alloc(count * sizeof(double)));
    if (scratch == nullptr) return kInternalNoMemory;
    double* qe = scratch;
    double* panel = qe + static_cast<size_t>(kPointBlock) * k;
    double* root = panel + static_cast<size_t>(kPointBlock) * kPanelColumns;
    double* sum = root + p;
    const int32_t rest = k - big_m;
    for (int32_t j = 0; j < p; ++j) root[j] = std::sqrt(s[j] * s[j] + n_lambda);

    // For each point i: lev_i = |Q1'e_i|^2 + sum over j of g_j^2, where g = U'(Q2'e_i)
    // is summed over the rows of U in increasing order from 0, skipping the rows whose
    // entry of Q2'e_i is zero, as mat_vec does, and g_j is scaled by s_j / root_j; both
    // sums of squares run in increasing index from 0, as vec_dot does.  The products go
    // through the host's axpy, which adds each product, rounded, to its sum.
    for (int32_t i0 = 0; i0 < k; i0 += kPointBlock) {
        const int32_t points = k - i0 < kPointBlock ? k - i0 : kPointBlock;
        for (int32_t b = 0; b < points; ++b) {
            double* e = qe + static_cast<size_t>(b) * k;
            vec_fill(k, 0.0, e, 1);
            e[i0 + b] = 1.0;
            apply_qt(k, big_m, 1, big_m, 1, t, e);
            lev[i0 + b] = vec_dot(big_m, e, 1, e, 1);
            sum[b] = 0.0;
        }
        for (int32_t c0 = 0; c0 < p; c0 += kPanelColumns) {
            const int32_t width = p - c0 < kPanelColumns ? p - c0 : kPanelColumns;
            vec_fill(points * kPanelColumns, 0.0, panel, 1);
            for (int32_t r = 0; r < rest; ++r) {
                const double* u_row = u + static_cast<size_t>(r) * ldu + c0;
                for (int32_t b = 0; b < points; ++b) {
                    const double x = qe[static_cast<size_t>(b) * k + big_m + r];
                    if (x != 0.0) host_axpy(panel + b * kPanelColumns, u_row, width, x);
                }
            }
            for (int32_t b = 0; b < points; ++b) {
                double* g = panel + b * kPanelColumns;
                double total = sum[b];
                for (int32_t j = 0; j < width; ++j) {
                    const double scaled = g[j] * s[c0 + j] / root[c0 + j];
                    total += scaled * scaled;
                }
                sum[b] = total;
            }
        }
        for (int32_t b = 0; b < points; ++b) lev[i0 + b] += sum[b];
    }
    work_free(scratch);
    return kInternalOk;
}

}  // namespace korcurve
