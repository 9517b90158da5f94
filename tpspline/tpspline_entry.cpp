// TPSPLINE(fitted, coef, leverages, gcv, x, y [, lambda]): thin-plate smoothing spline
// of order 2 in the d columns of x, with lambda chosen by generalized cross-validation
// or given as values of log10(n*lambda).
#include <cmath>
#include <cstdint>

#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "tpspline/primitives.h"
#include "tpspline/tps_fit.h"
#include "tpspline/tpspline.h"
#include "numeric/elementary.h"

namespace {

constexpr int32_t kSplineOrder = 2;
// The order-2 kernel is conditionally positive definite only for 2 * order > d.
constexpr int32_t kMostVariables = 3;

int32_t too_many_variables() {
    host_note("Note:TPSPLINE fits at most 3 variables: with 4 or more the order-2 thin-plate");
    host_note("     kernel is no longer conditionally positive definite (that needs 2m > d).");
    return 11;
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

}  // namespace

int32_t KORCALL tpspline_entry(MatrixArg* const* inputs, const int32_t* count) {
    NumericArg x = read_numeric_arg(inputs[0]);
    if (x.status > 0) return 13;
    const int32_t n = x.rows;
    const int32_t d = x.columns;

    NumericArg y = read_numeric_arg(inputs[1]);
    if (y.status > 0) return 13;
    if (y.columns != 1) return 11;
    if (y.rows != n) {
        host_error(179);
        return 101;
    }

    const MatrixArg* lambda_arg = nullptr;
    NumericArg lambda;
    int32_t lambda_count = 1;
    if (*count > 2 && inputs[2] != nullptr) {
        lambda_arg = inputs[2];
        lambda = read_numeric_arg(lambda_arg);
        if (lambda.status > 0) return 13;
        if (lambda.columns != 1) return 11;
        // No room for a score, and nothing to choose from.
        if (lambda.rows < 1) return 11;
        lambda_count = lambda.rows;
    }

    if (d > kMostVariables) return too_many_variables();

    if (any_missing(x)) return 17;
    if (any_missing(y)) {
        host_error(98);
        return 101;
    }
    if (lambda_arg != nullptr && any_missing(lambda)) {
        host_error(98);
        return 101;
    }
    if (lambda_arg != nullptr && !lambda_in_range(lambda)) {
        host_note("Note:A value of log10(n*lambda) gives an n*lambda beyond the largest double.");
        return 11;
    }

    const int32_t big_m = binomial_count(kSplineOrder, d);
    const uint64_t doubles = 3 * static_cast<uint64_t>(n > 0 ? n : 0) +
                             static_cast<uint64_t>(big_m) + static_cast<uint64_t>(lambda_count);
    if (doubles > SIZE_MAX / sizeof(double)) return 1;
    void* block = nullptr;
    host_alloc(&block, static_cast<size_t>(doubles) * sizeof(double));
    if (block == nullptr) return 1;
    double* work = static_cast<double*>(block);
    const size_t rows = static_cast<size_t>(n > 0 ? n : 0);

    x = read_numeric_arg(inputs[0]);
    y = read_numeric_arg(inputs[1]);
    if (lambda_arg != nullptr) lambda = read_numeric_arg(lambda_arg);
    TpsFitRequest request{};
    request.x = x.data;
    request.m = kSplineOrder;
    request.d = d;
    request.y = y.data;
    request.n = n;
    request.leverages = work;
    request.coefficients = work + rows;
    request.unique_count = 0;
    request.fitted = work + 2 * rows + static_cast<size_t>(big_m);
    request.lambda_count = lambda_count;
    request.lambda_values = lambda_arg != nullptr ? lambda.data : nullptr;
    request.gcv = work + 3 * rows + static_cast<size_t>(big_m);
    request.x_arg = inputs[0];
    request.lambda_arg = lambda_arg;

    const int32_t fit = tps_fit(&request);
    if (fit != kTpsFitOk) {
        host_free(&block);
        switch (fit) {
        case kTpsFitNoMemory:
            return 1;
        case kTpsFitFailed:
            host_error(180);
            return 101;
        case kTpsFitTooFewPoints:
            host_error(181);
            return 101;
        case kTpsFitRankDeficient:
            host_error(182);
            return 101;
        default:
            return 11;
        }
    }

    const int32_t k = request.unique_count;
    const int32_t parameters = k + big_m;
    // Data so large or so spread that the arithmetic left the range of doubles.
    if (!all_finite(request.fitted, n) || !all_finite(request.coefficients, parameters) ||
        !all_finite(request.leverages, n)) {
        host_free(&block);
        host_note("Note:The data are too large or too far apart to be fitted in double precision.");
        return 11;
    }
    int32_t code = 0;
    if (host_result_alloc(1, n, 1) == nullptr || host_result_alloc(2, parameters, 1) == nullptr ||
        host_result_alloc(3, n, 1) == nullptr || host_result_alloc(4, lambda_count, 1) == nullptr) {
        code = 1;
    } else {
        double* fitted_out = host_result_data(1);
        double* coef_out = host_result_data(2);
        double* leverage_out = host_result_data(3);
        double* gcv_out = host_result_data(4);
        vec_copy(n, request.fitted, 1, fitted_out, 1);
        vec_copy(parameters, request.coefficients, 1, coef_out, 1);
        vec_copy(n, request.leverages, 1, leverage_out, 1);
        vec_copy(lambda_count, request.gcv, 1, gcv_out, 1);
    }
    host_free(&block);
    return code;
}
