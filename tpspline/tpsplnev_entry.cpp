// TPSPLNEV(values, points, x, coef): evaluates at new points the thin-plate spline
// that TPSPLINE fitted to the design matrix x, from its coefficient vector.
//
// In:  the three input descriptors: points (N x d), x (f x d), coef (k + d + 1 x 1);
//      the count is not read (the routine table fixes it at three).
// Out: result 1, the spline's values at the points (N x 1).
// Memory: two work-pool blocks, indices (2f 32-bit integers) and matrices (the design
//      copy, the basis and kernel at the points, the values and a copy of the points),
//      released before returning; the basis takes d integers of its own.
// Codes: 0; 1 memory (also result 1 not obtained); 11 coef not one column; 13 not
//      numeric; 101 after message 183 (missing in points), 184 (columns differ), 98
//      (missing in x), 185 (missing in coef) or 186 (coefficient count does not fit
//      the unique design points).
#include <cstdint>

#include "host/checked_size.h"
#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "host/status_codes.h"
#include "tpspline/design_points.h"
#include "tpspline/kernel_basis.h"
#include "tpspline/primitives.h"
#include "tpspline/tps_fit.h"
#include "tpspline/tpspline.h"

namespace korcurve {

namespace {

constexpr int32_t kSplineOrder = 2;

int32_t not_negative(int32_t value) { return value > 0 ? value : 0; }

// Sizes from the arguments: N points and f design points in d variables.
struct EvaluationShape {
    int32_t big_n = 0;
    int32_t d = 0;
    int32_t f = 0;
    int32_t coef_count = 0;
    int32_t big_m = 0;
};

// The two work-pool blocks and the arrays carved from them.
struct EvaluationBlocks {
    int32_t* index_block = nullptr;
    double* matrix_block = nullptr;
    int32_t* perm = nullptr;
    int32_t* flags = nullptr;
    double* unique = nullptr;      // design copy, sorted; the unique points at its front
    double* basis = nullptr;       // N x big_m
    double* kernel = nullptr;      // N x f (N x k used)
    double* values = nullptr;      // N
    double* new_points = nullptr;  // N x d
};

// Types, shapes and missing values of points, x and coef, in that order.
int32_t read_arguments(MatrixArg* const* inputs, EvaluationShape* shape) {
    const NumericArg points = read_numeric_arg(inputs[0]);
    if (points.status > 0) return kHostNotNumeric;
    shape->big_n = not_negative(points.rows);
    shape->d = points.columns;
    if (any_missing(points)) {
        host_error(kMsgMissingInPoints);
        return kHostMessageIssued;
    }

    const NumericArg x = read_numeric_arg(inputs[1]);
    if (x.status > 0) return kHostNotNumeric;
    shape->f = not_negative(x.rows);
    if (x.columns != shape->d) {
        host_error(kMsgColumnsDiffer);
        return kHostMessageIssued;
    }
    if (any_missing(x)) {
        host_error(kMsgMissingValues);
        return kHostMessageIssued;
    }

    const NumericArg coef = read_numeric_arg(inputs[2]);
    if (coef.status > 0) return kHostNotNumeric;
    if (coef.columns != 1) return kHostBadArgument;
    shape->coef_count = not_negative(coef.rows);
    if (any_missing(coef)) {
        host_error(kMsgMissingInCoefficients);
        return kHostMessageIssued;
    }
    shape->big_m = binomial_count(kSplineOrder, shape->d);
    return kHostOk;
}

void release_blocks(EvaluationBlocks* blocks) {
    work_free(blocks->matrix_block);
    work_free(blocks->index_block);
    blocks->matrix_block = nullptr;
    blocks->index_block = nullptr;
}

// Both blocks (at least one element each), carved.
int32_t take_blocks(const EvaluationShape* shape, EvaluationBlocks* blocks) {
    const uint64_t big_n = static_cast<uint64_t>(shape->big_n);
    const uint64_t d = static_cast<uint64_t>(not_negative(shape->d));
    const uint64_t f = static_cast<uint64_t>(shape->f);
    const uint64_t design_count = f * d;
    const uint64_t index_count = 2 * f;
    const uint64_t matrix_count =
        design_count + big_n * (static_cast<uint64_t>(shape->big_m) + f + 1) + big_n * d;
    size_t index_bytes = 0;
    size_t matrix_bytes = 0;
    if (!checked_bytes(index_count > 0 ? index_count : 1, sizeof(int32_t), 0, &index_bytes) ||
        !checked_bytes(matrix_count > 0 ? matrix_count : 1, sizeof(double), 0, &matrix_bytes)) {
        return kHostNoMemory;
    }
    blocks->index_block = static_cast<int32_t*>(work_alloc(index_bytes));
    if (blocks->index_block == nullptr) return kHostNoMemory;
    blocks->matrix_block = static_cast<double*>(work_alloc(matrix_bytes));
    if (blocks->matrix_block == nullptr) {
        release_blocks(blocks);
        return kHostNoMemory;
    }
    blocks->perm = blocks->index_block;
    blocks->flags = blocks->index_block + f;
    blocks->unique = blocks->matrix_block;
    blocks->basis = blocks->unique + design_count;
    blocks->kernel = blocks->basis + static_cast<size_t>(shape->big_n) * shape->big_m;
    blocks->values = blocks->kernel + static_cast<size_t>(shape->big_n) * shape->f;
    blocks->new_points = blocks->values + shape->big_n;
    return kHostOk;
}

// Copies x and the points (read again: host memory may move with any allocation, and
// the basis takes work memory before it reads the points), then orders and merges the
// design points as TPSPLINE did; the coefficient count must fit the unique points.
int32_t copy_and_merge(MatrixArg* const* inputs, const EvaluationShape* shape, EvaluationBlocks* blocks,
                       int32_t* unique_count) {
    const uint64_t d = static_cast<uint64_t>(not_negative(shape->d));
    const uint64_t design_count = static_cast<uint64_t>(shape->f) * d;
    const uint64_t point_count = static_cast<uint64_t>(shape->big_n) * d;
    const NumericArg x = read_numeric_arg(inputs[1]);
    for (uint64_t i = 0; i < design_count; ++i) blocks->unique[i] = x.data[i];
    const NumericArg points = read_numeric_arg(inputs[0]);
    for (uint64_t i = 0; i < point_count; ++i) blocks->new_points[i] = points.data[i];
    int32_t k = 0;
    const int32_t order =
        find_design_points(blocks->unique, shape->f, shape->d, blocks->perm, &k, blocks->flags,
                           tps_merge_tolerance());
    if (shape->coef_count != k + shape->big_m) {
        release_blocks(blocks);
        host_error(kMsgCoefficientCount);
        return kHostMessageIssued;
    }
    if (order != 0) compact_unique_rows(blocks->unique, shape->f, shape->d, blocks->flags, blocks->unique);
    *unique_count = k;
    return kHostOk;
}

// values = basis * delta + kernel * c at the points.
int32_t evaluate(MatrixArg* const* inputs, const EvaluationShape* shape, int32_t k,
                 EvaluationBlocks* blocks) {
    const int32_t big_n = shape->big_n;
    const int32_t big_m = shape->big_m;
    if (tps_poly_basis(kSplineOrder, big_n, shape->d, blocks->new_points, big_m, blocks->basis) ==
        kPolyBasisNoMemory) {
        return kHostNoMemory;
    }
    tps_kernel_matrix(kSplineOrder, big_n, shape->d, blocks->new_points, k, blocks->unique, blocks->kernel);
    const NumericArg coef = read_numeric_arg(inputs[2]);
    mat_vec(0, big_n, big_m, 1.0, blocks->basis, big_m, coef.data, 1, 0.0, blocks->values, 1);
    mat_vec(0, big_n, k, 1.0, blocks->kernel, k, coef.data + big_m, 1, 1.0, blocks->values, 1);
    return kHostOk;
}

int32_t deliver_values(const EvaluationShape* shape, const EvaluationBlocks* blocks) {
    double* result = host_result_alloc(1, shape->big_n, 1);
    if (result == nullptr) return kHostNoMemory;
    vec_copy(shape->big_n, blocks->values, 1, result, 1);
    return kHostOk;
}

}  // namespace

int32_t KORCALL tpsplnev_entry(MatrixArg* const* inputs, const int32_t* /*count*/) {
    EvaluationShape shape;
    int32_t code = read_arguments(inputs, &shape);
    if (code != kHostOk) return code;
    EvaluationBlocks blocks;
    code = take_blocks(&shape, &blocks);
    if (code != kHostOk) return code;
    int32_t k = 0;
    code = copy_and_merge(inputs, &shape, &blocks, &k);
    if (code == kHostOk) code = evaluate(inputs, &shape, k, &blocks);
    if (code == kHostOk) code = deliver_values(&shape, &blocks);
    release_blocks(&blocks);
    return code;
}

}  // namespace korcurve
