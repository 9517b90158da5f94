// One thin-plate smoothing spline fit of order m in d variables, from the request the
// TPSPLINE entry fills.
//
// Coefficient vector (k + big_m doubles): delta, the big_m polynomial coefficients in
// the column order of tps_poly_basis (constant, then x_1 .. x_d), then c, one kernel
// coefficient per unique design point in the sorted order of find_design_points.
//
// Memory: an index block (2n 32-bit integers), a copy of x (n*d doubles) and a matrix
// block (k^2 + big_m*k + 3k + big_m doubles with replicates, n^2 + big_m*n + 2n +
// big_m + 1 without) from the work pool, plus the scratch of the steps.
#pragma once

#include <cstdint>

#include "host/host_types.h"
#include "host/status_codes.h"
#include "tpspline/gcv.h"

namespace korcurve {

struct TpsFitRequest {
    const double* x;              // n x d, row-major (read only)
    int32_t m;                    // spline order, 2
    int32_t d;                    // variables
    const double* y;              // n responses (read only; copied before any allocation)
    int32_t n;                    // observations
    double* leverages;            // out: n
    double* coefficients;         // out: n + big_m (the first k + big_m used)
    int32_t unique_count;         // out: k
    double* fitted;               // out: n fitted values
    int32_t lambda_count;         // L (1 when no values are given)
    const double* lambda_values;  // L values of log10(n*lambda), or null
    double* gcv;                  // out: L
    // Descriptors of x and of the lambda values when they are host matrices: host
    // memory may move on any allocation, so their data addresses are fetched again
    // after the driver's allocations.  Null: x and lambda_values stay where they are.
    const MatrixArg* x_arg;
    const MatrixArg* lambda_arg;
};

// Driver results.
enum TpsFitCode : int32_t {
    kTpsFitOk = kInternalOk,
    kTpsFitNoMemory = kInternalNoMemory,
    kTpsFitFailed = -2,         // no lambda could be chosen, or the SVD did not converge
    kTpsFitTooFewPoints = -3,   // k <= big_m
    kTpsFitRankDeficient = -4,  // the polynomial part is not determined by the points
    kTpsFitBadSize = -5,        // n, m or d below 1
};

// Runs the fit.  Returns a TpsFitCode; on success the request's fitted, coefficient,
// leverage and gcv areas are filled and unique_count holds k, and the summary table has
// been written.  On failure the areas are undefined and every block is released.
int32_t tps_fit(TpsFitRequest* request);

// Machine epsilon found at run time by halving (2^-52 in double arithmetic), and the
// tolerance 100*epsilon with which TPSPLINE and TPSPLNEV merge design points.
double tps_machine_epsilon();
double tps_merge_tolerance();

// The fit in its phases, in calling order, for callers that time them.  Each returns a
// TpsFitCode; after any phase (whatever its result) tps_fit_release must be called.
struct TpsFitState {
    TpsFitRequest* request;
    int32_t big_m;
    int32_t k;
    int32_t p;
    int32_t replicates;    // flags: 0 or 1
    int32_t reordered;
    double tol;
    int32_t* index_block;  // perm, then flags
    int32_t* perm;
    int32_t* flags;
    double* design;        // copy of x; the unique points at its front
    double* matrix_block;
    double* w;             // replicate weights (k), or a single 0
    double* t;             // k x big_m basis, then its QR factorisation
    double* e;             // k x k kernel, then Q'EQ; the eigenvectors from (big_m, big_m)
    double* s;             // k values (the first k - big_m used); also a row buffer
    double* scratch;       // k doubles
    double* rdiag;         // big_m: diagonal of R
    double ss_replication;
    BaseRss base_rss;      // with the sum of squares for replication
    double n_lambda;
    double rss;
    double trace;
    double penalty;
};

void tps_fit_start(TpsFitState* state, TpsFitRequest* request);
int32_t tps_fit_design_points(TpsFitState* state);  // order and merge the design points
int32_t tps_fit_kernel_basis(TpsFitState* state);   // matrix block, basis, kernel, weights
int32_t tps_fit_projection(TpsFitState* state);     // QR of the basis, Q'EQ
int32_t tps_fit_eigen(TpsFitState* state);          // eigen-decomposition of Q2'EQ2
int32_t tps_fit_lambda(TpsFitState* state);         // responses, z, choice of lambda
int32_t tps_fit_solution(TpsFitState* state);       // coefficients, fitted values, leverages
void tps_fit_summary(const TpsFitState* state);     // the summary table
void tps_fit_release(TpsFitState* state);           // releases every block held

}  // namespace korcurve
