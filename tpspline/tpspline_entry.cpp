// TPSPLINE(fitted, coef, leverages, gcv, x, y [, lambda]): thin-plate smoothing spline
// of order 2 in the d columns of x, with lambda chosen by generalized cross-validation
// or given as values of log10(n*lambda).
//
// In:  the input descriptors x (n x d), y (n x 1), lambda (L x 1, optional: null or
//      count 2) and the count of positions supplied.
// Out: results 1 fitted values (n), 2 coefficients (k + d + 1), 3 leverages (n), 4 GCV
//      scores (L, or 1); the summary table through the host's output service.
// Memory: one host block for the results of the fit (3n + d + 1 + L doubles), released
//      before returning; the fit's own blocks come from the work pool (tps_fit).
// Codes: 0; 1 memory (also a fit that failed for memory, or a result not obtained);
//      11 wrong shape, more than 3 variables (after notes), a lambda value beyond the
//      doubles or results not all numbers (after a note), a fit failure without a
//      message of its own; 13 not numeric; 17 missing value in x; 101 after message 98
//      (missing value in y or lambda), 179 (rows differ), 180 (fit failed), 181 (too
//      few unique points) or 182 (rank deficient).
#include <cmath>
#include <cstdint>

#include "host/checked_size.h"
#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "host/status_codes.h"
#include "tpspline/primitives.h"
#include "tpspline/tps_fit.h"
#include "tpspline/tpspline.h"
#include "numeric/elementary.h"

namespace korcurve {

namespace {

constexpr int32_t kSplineOrder = 2;
// The order-2 kernel is conditionally positive definite only for 2 * order > d.
constexpr int32_t kMostVariables = 3;

// The arguments as read; data addresses are valid until the next allocation.
struct TpsArguments {
    NumericArg x;
    NumericArg y;
    const MatrixArg* lambda_arg = nullptr;
    NumericArg lambda;
    int32_t lambda_count = 1;
};

int32_t too_many_variables() {
    host_note("Note:TPSPLINE fits at most 3 variables: with 4 or more the order-2 thin-plate");
    host_note("     kernel is no longer conditionally positive definite (that needs 2m > d).");
    return kHostBadArgument;
}

// log10(n*lambda) values whose power of ten is beyond the largest double.
bool lambda_in_range(const NumericArg& lambda) {
    for (int32_t i = 0; i < lambda.rows; ++i) {
        if (!std::isfinite(kor_exp10(lambda.data[i]))) return false;
    }
    return true;
}

bool all_finite(const double* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Types and shapes: x, y with as many rows, and a column of lambda values.
int32_t read_arguments(MatrixArg* const* inputs, int32_t count, TpsArguments* args) {
    args->x = read_numeric_arg(inputs[0]);
    if (args->x.status > 0) return kHostNotNumeric;
    args->y = read_numeric_arg(inputs[1]);
    if (args->y.status > 0) return kHostNotNumeric;
    if (args->y.columns != 1) return kHostBadArgument;
    if (args->y.rows != args->x.rows) {
        host_error(kMsgRowsDiffer);
        return kHostMessageIssued;
    }
    if (count > 2 && inputs[2] != nullptr) {
        args->lambda_arg = inputs[2];
        args->lambda = read_numeric_arg(args->lambda_arg);
        if (args->lambda.status > 0) return kHostNotNumeric;
        if (args->lambda.columns != 1) return kHostBadArgument;
        // No room for a score, and nothing to choose from.
        if (args->lambda.rows < 1) return kHostBadArgument;
        args->lambda_count = args->lambda.rows;
    }
    return kHostOk;
}

// Values: the number of variables, missing values, lambda values in range.
int32_t check_values(const TpsArguments* args) {
    if (args->x.columns > kMostVariables) return too_many_variables();
    if (any_missing(args->x)) return kHostMissingValues;
    if (any_missing(args->y) || (args->lambda_arg != nullptr && any_missing(args->lambda))) {
        host_error(kMsgMissingValues);
        return kHostMessageIssued;
    }
    if (args->lambda_arg != nullptr && !lambda_in_range(args->lambda)) {
        host_note("Note:A value of log10(n*lambda) gives an n*lambda beyond the largest double.");
        return kHostBadArgument;
    }
    return kHostOk;
}

// The block for the fit's results: leverages (n), coefficients (n + big_m), fitted
// values (n), GCV scores (L); the request points into it and at the arguments, read
// again after the allocation.
int32_t prepare_request(MatrixArg* const* inputs, TpsArguments* args, int32_t big_m, void** block,
                        TpsFitRequest* request) {
    const int32_t n = args->x.rows;
    const size_t rows = static_cast<size_t>(n > 0 ? n : 0);
    const uint64_t doubles = 3 * static_cast<uint64_t>(rows) + static_cast<uint64_t>(big_m) +
                             static_cast<uint64_t>(args->lambda_count);
    size_t bytes = 0;
    if (!checked_bytes(doubles, sizeof(double), 0, &bytes)) return kHostNoMemory;
    host_alloc(block, bytes);
    if (*block == nullptr) return kHostNoMemory;
    double* work = static_cast<double*>(*block);

    args->x = read_numeric_arg(inputs[0]);
    args->y = read_numeric_arg(inputs[1]);
    if (args->lambda_arg != nullptr) args->lambda = read_numeric_arg(args->lambda_arg);
    *request = TpsFitRequest{};
    request->x = args->x.data;
    request->m = kSplineOrder;
    request->d = args->x.columns;
    request->y = args->y.data;
    request->n = n;
    request->leverages = work;
    request->coefficients = work + rows;
    request->unique_count = 0;
    request->fitted = work + 2 * rows + static_cast<size_t>(big_m);
    request->lambda_count = args->lambda_count;
    request->lambda_values = args->lambda_arg != nullptr ? args->lambda.data : nullptr;
    request->gcv = work + 3 * rows + static_cast<size_t>(big_m);
    request->x_arg = inputs[0];
    request->lambda_arg = args->lambda_arg;
    return kHostOk;
}

// The host code of a failed fit, with its message.
int32_t fit_failure(int32_t fit) {
    switch (fit) {
    case kTpsFitNoMemory:
        return kHostNoMemory;
    case kTpsFitFailed:
        host_error(kMsgFitFailed);
        return kHostMessageIssued;
    case kTpsFitTooFewPoints:
        host_error(kMsgTooFewUniquePoints);
        return kHostMessageIssued;
    case kTpsFitRankDeficient:
        host_error(kMsgRankDeficient);
        return kHostMessageIssued;
    default:
        return kHostBadArgument;
    }
}

// False for data so large or so spread that the arithmetic left the range of doubles.
bool results_finite(const TpsFitRequest* request, int32_t parameters) {
    const int32_t n = request->n;
    return all_finite(request->fitted, n) && all_finite(request->coefficients, parameters) &&
           all_finite(request->leverages, n);
}

int32_t too_large_to_fit() {
    host_note("Note:The data are too large or too far apart to be fitted in double precision.");
    return kHostBadArgument;
}

// Results 1 to 4, all created before any is filled.
int32_t deliver_results(const TpsFitRequest* request, int32_t parameters) {
    const int32_t n = request->n;
    const int32_t lambda_count = request->lambda_count;
    if (host_result_alloc(1, n, 1) == nullptr || host_result_alloc(2, parameters, 1) == nullptr ||
        host_result_alloc(3, n, 1) == nullptr || host_result_alloc(4, lambda_count, 1) == nullptr) {
        return kHostNoMemory;
    }
    vec_copy(n, request->fitted, 1, host_result_data(1), 1);
    vec_copy(parameters, request->coefficients, 1, host_result_data(2), 1);
    vec_copy(n, request->leverages, 1, host_result_data(3), 1);
    vec_copy(lambda_count, request->gcv, 1, host_result_data(4), 1);
    return kHostOk;
}

}  // namespace

int32_t KORCALL tpspline_entry(MatrixArg* const* inputs, const int32_t* count) {
    TpsArguments args;
    int32_t code = read_arguments(inputs, *count, &args);
    if (code == kHostOk) code = check_values(&args);
    if (code != kHostOk) return code;

    const int32_t big_m = binomial_count(kSplineOrder, args.x.columns);
    void* block = nullptr;
    TpsFitRequest request;
    code = prepare_request(inputs, &args, big_m, &block, &request);
    if (code != kHostOk) return code;

    const int32_t fit = tps_fit(&request);
    if (fit != kTpsFitOk) {
        host_free(&block);
        return fit_failure(fit);
    }
    const int32_t parameters = request.unique_count + big_m;
    if (!results_finite(&request, parameters)) {
        host_free(&block);
        return too_large_to_fit();
    }
    code = deliver_results(&request, parameters);
    host_free(&block);
    return code;
}

}  // namespace korcurve
