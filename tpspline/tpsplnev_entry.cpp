// TPSPLNEV(values, points, x, coef): evaluates at new points the thin-plate spline
// that TPSPLINE fitted to the design matrix x, from its coefficient vector.
#include <cstdint>

#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "tpspline/design_points.h"
#include "tpspline/kernel_basis.h"
#include "tpspline/primitives.h"
#include "tpspline/tps_fit.h"
#include "tpspline/tpspline.h"

namespace {

constexpr int32_t kSplineOrder = 2;

int32_t not_negative(int32_t value) { return value > 0 ? value : 0; }

}  // namespace

int32_t KORCALL tpsplnev_entry(MatrixArg* const* inputs, const int32_t* /*count*/) {
    const double tol = tps_merge_tolerance();

    NumericArg points = read_numeric_arg(inputs[0]);
    if (points.status > 0) return 13;
    const int32_t big_n = not_negative(points.rows);
    const int32_t d = points.columns;
    if (any_missing(points)) {
        host_error(183);
        return 101;
    }

    NumericArg x = read_numeric_arg(inputs[1]);
    if (x.status > 0) return 13;
    const int32_t f = not_negative(x.rows);
    if (x.columns != d) {
        host_error(184);
        return 101;
    }
    if (any_missing(x)) {
        host_error(98);
        return 101;
    }

    NumericArg coef = read_numeric_arg(inputs[2]);
    if (coef.status > 0) return 13;
    if (coef.columns != 1) return 11;
    const int32_t coef_count = not_negative(coef.rows);
    if (any_missing(coef)) {
        host_error(185);
        return 101;
    }

    const int32_t big_m = binomial_count(kSplineOrder, d);
    const uint64_t d64 = static_cast<uint64_t>(not_negative(d));
    const uint64_t design_count = static_cast<uint64_t>(f) * d64;
    const uint64_t point_count = static_cast<uint64_t>(big_n) * d64;
    const uint64_t index_count = 2 * static_cast<uint64_t>(f);
    const uint64_t matrix_count =
        design_count + static_cast<uint64_t>(big_n) * (static_cast<uint64_t>(big_m) +
                                                       static_cast<uint64_t>(f) + 1) +
        point_count;
    if (index_count > SIZE_MAX / sizeof(int32_t) || matrix_count > SIZE_MAX / sizeof(double)) {
        return 1;
    }
    int32_t* index_block = static_cast<int32_t*>(
        work_alloc(static_cast<size_t>(index_count > 0 ? index_count : 1) * sizeof(int32_t)));
    if (index_block == nullptr) return 1;
    double* matrix_block = static_cast<double*>(
        work_alloc(static_cast<size_t>(matrix_count > 0 ? matrix_count : 1) * sizeof(double)));
    if (matrix_block == nullptr) {
        work_free(index_block);
        return 1;
    }
    int32_t* perm = index_block;
    int32_t* flags = index_block + f;
    double* unique = matrix_block;
    double* basis = unique + design_count;
    double* kernel = basis + static_cast<size_t>(big_n) * big_m;
    double* values = kernel + static_cast<size_t>(big_n) * f;
    // The new points are copied too: the basis takes work memory before it reads them,
    // and host memory may move with any allocation.
    double* new_points = values + big_n;

    x = read_numeric_arg(inputs[1]);
    for (uint64_t i = 0; i < design_count; ++i) unique[i] = x.data[i];
    points = read_numeric_arg(inputs[0]);
    for (uint64_t i = 0; i < point_count; ++i) new_points[i] = points.data[i];
    int32_t k = 0;
    const int32_t status = find_design_points(unique, f, d, perm, &k, flags, tol);
    if (coef_count != k + big_m) {
        work_free(matrix_block);
        work_free(index_block);
        host_error(186);
        return 101;
    }
    if (status != 0) compact_unique_rows(unique, f, d, flags, unique);

    if (tps_poly_basis(kSplineOrder, big_n, d, new_points, big_m, basis) == -1) {
        work_free(index_block);
        work_free(matrix_block);
        return 1;
    }
    tps_kernel_matrix(kSplineOrder, big_n, d, new_points, k, unique, kernel);

    coef = read_numeric_arg(inputs[2]);
    mat_vec(0, big_n, big_m, 1.0, basis, big_m, coef.data, 1, 0.0, values, 1);
    mat_vec(0, big_n, k, 1.0, kernel, k, coef.data + big_m, 1, 1.0, values, 1);

    int32_t code = 0;
    double* result = host_result_alloc(1, big_n, 1);
    if (result == nullptr) {
        code = 1;
    } else {
        vec_copy(big_n, values, 1, result, 1);
    }
    work_free(matrix_block);
    work_free(index_block);
    return code;
}
