#include "tpspline/solution.h"

#include <cmath>

#include "host/host_services.h"
#include "tpspline/primitives.h"
#include "tpspline/qr.h"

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
    if (scratch == nullptr) return -1;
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
    return 0;
}

int32_t tps_fitted_values(const double* t, int32_t k, int32_t big_m, const double* s,
                          int32_t p, const double* u, int32_t ldu, const double* y,
                          const double* z, double* out) {
    double* scratch = take_doubles(p + k);
    if (scratch == nullptr) return -1;
    double* g = scratch + k;
    if (out != y) vec_copy(big_m, y, 1, out, 1);
    vec_copy(p, z, 1, g, 1);
    for (int32_t i = 0; i < p; ++i) g[i] = g[i] * s[i];
    mat_vec(0, k - big_m, p, 1.0, u, ldu, g, 1, 0.0, out + big_m, 1);
    apply_q(k, big_m, big_m, t, out);
    work_free(scratch);
    return 0;
}

int32_t tps_leverages(const double* t, int32_t k, int32_t big_m, const double* s, int32_t p,
                      const double* u, int32_t ldu, double n_lambda, double* lev) {
    double* scratch = take_doubles(2 * k + p);
    if (scratch == nullptr) return -1;
    double* e = scratch;
    double* g = scratch + k;
    const int32_t rest = k - big_m;
    for (int32_t i = 0; i < k; ++i) {
        vec_fill(k, 0.0, e, 1);
        e[i] = 1.0;
        apply_qt(k, big_m, 1, big_m, 1, t, e);
        double leverage = vec_dot(big_m, e, 1, e, 1);
        mat_vec(1, rest, p, 1.0, u, ldu, e + big_m, 1, 0.0, g, 1);
        for (int32_t j = 0; j < p; ++j) g[j] = g[j] * s[j] / std::sqrt(s[j] * s[j] + n_lambda);
        leverage += vec_dot(p, g, 1, g, 1);
        lev[i] = leverage;
    }
    work_free(scratch);
    return 0;
}
