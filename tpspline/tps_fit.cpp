/*
 * Fits the spline in phases that hand their work on through one TpsFitState. The design points are
 * sorted and merged, the polynomial basis and kernel built on them, the kernel projected by the QR
 * factors of the basis, and the projected block decomposed. Meanwhile request->fitted carries the
 * responses: it starts as a copy of y, is transformed in place, and ends as the fitted values.
 * Each phase reads what earlier ones left in the state, so the order is fixed, and tps_fit stops
 * at the first code other than kTpsFitOk.
 */
#include "tpspline/tps_fit.h"

#include <cmath>
#include <cstddef>

#include "host/checked_size.h"
#include "host/host_services.h"
#include "tpspline/design_points.h"
#include "tpspline/gcv.h"
#include "tpspline/kernel_basis.h"
#include "tpspline/primitives.h"
#include "tpspline/qr.h"
#include "tpspline/solution.h"
#include "tpspline/summary.h"
#include "tpspline/sym_eigen.h"

namespace korcurve {

namespace {

// The address returned is the one valid at the time of the call, so it must be used before
// anything else allocates.
const double* current_data(const MatrixArg* arg, const double* fallback) {
    if (arg == nullptr) return fallback;
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t status = 0;
    double* data = nullptr;
    host_arg_matrix(arg, &rows, &columns, &status, &data);
    return data;
}

}  // namespace

// Halves u until adding it to 1 no longer changes the sum. With rounding to nearest, 1 + 2^-53
// gives 1, so the loop ends at u = 2^-53 and the result is twice that, 2^-52.
double tps_machine_epsilon() {
    double u = 1.0;
    for (;;) {
        // Stored, so that no wider intermediate decides the comparison.
        volatile double sum = 1.0 + u;
        if (!(sum > 1.0)) break;
        u /= 2.0;
    }
    return 2.0 * u;
}

double tps_merge_tolerance() { return 100.0 * tps_machine_epsilon(); }

// Clearing the state nulls the block pointers, so tps_fit_release can tell held blocks from those
// not yet taken.
void tps_fit_start(TpsFitState* state, TpsFitRequest* request) {
    *state = TpsFitState{};
    state->request = request;
}

int32_t tps_fit_design_points(TpsFitState* state) {
    TpsFitRequest* request = state->request;
    const int32_t n = request->n;
    const int32_t d = request->d;
    // Must precede the first work_alloc: y has no descriptor in the request from which its address
    // could be fetched again. It also precedes the size check, hence its own test of n.
    if (n > 0) vec_copy(n, request->y, 1, request->fitted, 1);
    state->big_m = binomial_count(request->m, d);
    if (n < 1 || request->m < 1 || d < 1) return kTpsFitBadSize;

    const uint64_t design_count = static_cast<uint64_t>(n) * static_cast<uint64_t>(d);
    size_t index_bytes = 0;
    size_t design_bytes = 0;
    if (!checked_bytes(2 * static_cast<uint64_t>(n), sizeof(int32_t), 0, &index_bytes) ||
        !checked_bytes(design_count, sizeof(double), 0, &design_bytes)) {
        return kTpsFitNoMemory;
    }
    state->index_block = static_cast<int32_t*>(work_alloc(index_bytes));
    if (state->index_block == nullptr) return kTpsFitNoMemory;
    state->perm = state->index_block;
    state->flags = state->index_block + n;
    state->design = static_cast<double*>(work_alloc(design_bytes));
    if (state->design == nullptr) return kTpsFitNoMemory;
    // Fetched only after both allocations, since either could have moved the host matrix.
    const double* x = current_data(request->x_arg, request->x);
    for (uint64_t i = 0; i < design_count; ++i) state->design[i] = x[i];

    state->tol = tps_merge_tolerance();
    int32_t k = 0;
    const int32_t status =
        find_design_points(state->design, n, d, state->perm, &k, state->flags, state->tol);
    state->k = k;
    // The later phases work on k - big_m eigenvalues, so at least one must remain: with big_m = 3,
    // four unique points are needed.
    if (k <= state->big_m) return kTpsFitTooFewPoints;
    request->unique_count = k;
    // Bit 1 of the status reports merged points and bit 2 a changed row order; a status of 3 sets
    // both.
    state->replicates = (status & 1) != 0 ? 1 : 0;
    state->reordered = (status & 2) != 0 ? 1 : 0;
    if (state->replicates) compact_unique_rows(state->design, n, d, state->flags, state->design);
    return kTpsFitOk;
}

int32_t tps_fit_kernel_basis(TpsFitState* state) {
    TpsFitRequest* request = state->request;
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    const uint64_t k64 = static_cast<uint64_t>(k);
    const uint64_t m64 = static_cast<uint64_t>(big_m);
    // The terms are e, t, the k-vectors, and rdiag; w takes k doubles with replicates and one
    // without. For k = 10 and big_m = 3 that is 163 or 154 doubles, and the carving below must add
    // up to the same.
    const uint64_t count = state->replicates ? k64 * k64 + m64 * k64 + 3 * k64 + m64
                                             : k64 * k64 + m64 * k64 + 2 * k64 + m64 + 1;
    size_t bytes = 0;
    if (!checked_bytes(count, sizeof(double), 0, &bytes)) return kTpsFitNoMemory;
    state->matrix_block = static_cast<double*>(work_alloc(bytes));
    if (state->matrix_block == nullptr) return kTpsFitNoMemory;
    state->w = state->matrix_block;
    state->t = state->w + (state->replicates ? k : 1);
    state->e = state->t + static_cast<size_t>(k) * big_m;
    state->s = state->e + static_cast<size_t>(k) * k;
    state->scratch = state->s + k;
    state->rdiag = state->scratch + k;
    if (state->replicates) {
        replicate_weights(state->flags, state->w, k, request->n);
    } else {
        state->w[0] = 0.0;
        // A zero here lets tps_fit_lambda add the replication sum in either case.
        state->ss_replication = 0.0;
    }

    if (tps_poly_basis(request->m, k, request->d, state->design, big_m, state->t) == kPolyBasisNoMemory) {
        return kTpsFitNoMemory;
    }
    tps_kernel_matrix(request->m, k, request->d, state->design, k, state->design, state->e);

    // Row i of the basis is scaled by w_i and kernel element (i, j) by w_i * w_j. Scaling both
    // sides keeps the kernel symmetric, which tps_fit_projection relies on.
    if (state->replicates) {
        for (int32_t i = 0; i < k; ++i) {
            const double wi = state->w[i];
            double* t_row = state->t + static_cast<size_t>(i) * big_m;
            for (int32_t l = 0; l < big_m; ++l) t_row[l] *= wi;
            double* e_row = state->e + static_cast<size_t>(i) * k;
            for (int32_t j = 0; j < k; ++j) e_row[j] *= wi * state->w[j];
        }
    }
    return kTpsFitOk;
}

int32_t tps_fit_projection(TpsFitState* state) {
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    qr_factor(k, big_m, k, big_m, k, state->tol, state->t, state->e, state->rdiag);
    for (int32_t l = 0; l < big_m; ++l) {
        // The limit is 10^4 epsilon, about 2.2e-12. Points on one line in two variables, for
        // example, make the basis columns dependent and leave a diagonal element of R near zero.
        if (std::fabs(state->rdiag[l]) <= 100.0 * state->tol) return kTpsFitRankDeficient;
    }
    // Q'E has been formed; applying Q' to each row gives Q'EQ (E is symmetric).
    for (int32_t i = 0; i < k; ++i) {
        double* row = state->e + static_cast<size_t>(i) * k;
        // s serves as the row buffer here because its eigenvalues are not written until
        // tps_fit_eigen.
        vec_copy(k, row, 1, state->s, 1);
        apply_qt(k, big_m, 1, big_m, 1, state->t, state->s);
        vec_copy(k, state->s, 1, row, 1);
    }
    return kTpsFitOk;
}

int32_t tps_fit_eigen(TpsFitState* state) {
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    // Skips big_m rows and big_m columns: for k = 10 and big_m = 3 the block starts at offset 33
    // and is 7 x 7, still with row stride k.
    double* block = state->e + static_cast<size_t>(big_m) * k + big_m;
    const int32_t result = sym_eigen(block, k, k - big_m, state->s);
    if (result == kSymEigenNoMemory) return kTpsFitNoMemory;
    if (result != kSymEigenOk) return kTpsFitFailed;
    return kTpsFitOk;
}

int32_t tps_fit_lambda(TpsFitState* state) {
    TpsFitRequest* request = state->request;
    const int32_t n = request->n;
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    double* y = request->fitted;
    // Sorting comes before averaging, because the flags describe groups of adjacent rows in sorted
    // order.
    if (state->reordered) permute_vector(y, n, state->perm, 0, 1);
    if (state->replicates) average_replicates(y, n, state->w, state->flags, &state->ss_replication);

    // p: position of the last non-zero value.
    int32_t p = k - big_m;
    for (int32_t i = 1; i <= k - big_m; ++i) {
        // The square is tested, so a value such as 1e-170, whose square underflows to zero, counts
        // as zero. If no value passes, p stays at k - big_m.
        if (state->s[i - 1] * state->s[i - 1] > 0.0) p = i;
    }
    state->p = p;

    const double* u = state->e + static_cast<size_t>(big_m) * k + big_m;
    if (transform_response(state->t, k, big_m, u, k, p, y, &state->base_rss) == kInternalNoMemory) {
        return kTpsFitNoMemory;
    }
    // Averaging removed the variation within groups from y, so its sum of squares is put back
    // before lambda is chosen.
    state->base_rss.difference += state->ss_replication;
    state->base_rss.remainder += state->ss_replication;

    const double* values = request->lambda_values;
    // Fetched this late because the steps before it may have allocated.
    if (request->lambda_arg != nullptr) values = current_data(request->lambda_arg, values);
    const int32_t status =
        choose_lambda(y + big_m, state->s, n, big_m, p, &state->base_rss, request->lambda_count,
                      values, request->gcv, &state->n_lambda, &state->rss, &state->trace);
    if (status != kLambdaOk) return kTpsFitFailed;
    return kTpsFitOk;
}

int32_t tps_fit_solution(TpsFitState* state) {
    TpsFitRequest* request = state->request;
    const int32_t n = request->n;
    const int32_t k = state->k;
    const int32_t big_m = state->big_m;
    const int32_t p = state->p;
    double* y = request->fitted;
    double* lev = request->leverages;
    double* coef = request->coefficients;
    const double* u = state->e + static_cast<size_t>(big_m) * k + big_m;
    // The first big_m rows from column big_m on, beside the block that the eigenvectors replaced.
    const double* e12 = state->e + big_m;

    if (tps_coefficients(state->t, k, big_m, u, k, e12, k, state->s, p, state->n_lambda, y,
                         y + big_m, coef, &state->penalty, state->rdiag) == kInternalNoMemory) {
        return kTpsFitNoMemory;
    }
    // Has to follow tps_coefficients, as it writes the fitted values over the transformed
    // responses in y.
    if (tps_fitted_values(state->t, k, big_m, state->s, p, u, k, y, y + big_m, y) == kInternalNoMemory) {
        return kTpsFitNoMemory;
    }
    if (tps_leverages(state->t, k, big_m, state->s, p, u, k, state->n_lambda, lev) == kInternalNoMemory) {
        return kTpsFitNoMemory;
    }

    if (state->replicates) {
        // The kernel columns were scaled by w_j, so the solved coefficients need the same factor
        // to apply to the unscaled kernel.
        for (int32_t j = 0; j < k; ++j) coef[big_m + j] *= state->w[j];
        // Expand from the end: row i (1-based) takes the value of its group j <= i.
        int32_t j = k;
        // Going backwards, no group value is overwritten before its last use. A zero flag marks
        // the first row of a group: with flags 0, 1, 0, 0 and k = 3, rows 4, 3, 2, 1 take groups
        // 3, 2, 1, 1.
        for (int32_t i = n; i >= 1; --i) {
            const double wj = state->w[j - 1];
            y[i - 1] = y[j - 1] / wj;
            lev[i - 1] = lev[j - 1] / (wj * wj);
            if (state->flags[i - 1] == 0) --j;
        }
    }
    if (state->reordered) {
        // Undoes the sort of tps_fit_lambda, after the expansion that needed sorted rows. The
        // coefficients stay in sorted order.
        permute_vector(y, n, state->perm, 1, 1);
        permute_vector(lev, n, state->perm, 1, 1);
    }
    return kTpsFitOk;
}

void tps_fit_summary(const TpsFitState* state) {
    const TpsFitRequest* request = state->request;
    TpsSummary summary;
    summary.observations = request->n;
    summary.unique_points = state->k;
    summary.big_m = state->big_m;
    summary.parameters = state->k + state->big_m;
    // The search works with n*lambda, so 5 with 50 observations is reported as 0.1.
    summary.lambda = state->n_lambda / static_cast<double>(request->n);
    summary.smoothing_penalty = state->penalty;
    summary.rss = state->rss;
    summary.trace = state->trace;
    summary.sigma2 = state->rss / state->trace;
    summary.ss_replication = state->ss_replication;
    write_tps_summary(&summary);
}

// perm and flags lie inside index_block and are not freed themselves. The pointers from w to rdiag
// keep their old values and must not be used afterwards.
void tps_fit_release(TpsFitState* state) {
    work_free(state->index_block);
    work_free(state->matrix_block);
    work_free(state->design);
    state->index_block = nullptr;
    state->perm = nullptr;
    state->flags = nullptr;
    state->matrix_block = nullptr;
    state->design = nullptr;
}

// The release runs on every path; the results survive it because they lie in the caller's areas,
// not in the work blocks.
int32_t tps_fit(TpsFitRequest* request) {
    TpsFitState state;
    tps_fit_start(&state, request);
    int32_t code = tps_fit_design_points(&state);
    if (code == kTpsFitOk) code = tps_fit_kernel_basis(&state);
    if (code == kTpsFitOk) code = tps_fit_projection(&state);
    if (code == kTpsFitOk) code = tps_fit_eigen(&state);
    if (code == kTpsFitOk) code = tps_fit_lambda(&state);
    if (code == kTpsFitOk) code = tps_fit_solution(&state);
    if (code == kTpsFitOk) tps_fit_summary(&state);
    tps_fit_release(&state);
    return code;
}

}  // namespace korcurve
