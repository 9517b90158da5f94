// SPLINEV(coeff [, delta] [, nout]): evaluates a cubic spline given by SPLINEC's
// coefficient rows on an even grid, a grid of given step, or a given list of abscissae.
// Points outside the knots get the host's missing value.
//
// In:  the input descriptors (coeff; delta and nout optional, null when omitted) and
//      the count of positions supplied.
// Out: the function value, nout x 2: (abscissa, value) for a function y(x), (x, y) for
//      a parametric curve.
// Memory: one host block for the checked copy of coeff, the grid and the values,
//      released before returning, whatever the outcome.
// Codes: 0; 1 memory; 5 both delta and nout; 11 coeff absent or not 5 or 9 columns;
//      13 not numeric (after a note naming it); 15 nout with more than one element;
//      17 missing values; 18 nout too large; 19 a value outside its domain (after
//      host_arg_error names the argument): nout below 2, delta too small, coeff
//      without rows, knots or abscissae not ascending.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/checked_size.h"
#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "host/status_codes.h"
#include "spline/spline.h"

namespace korcurve {

namespace {

enum GridMode { kGridEven, kGridStep, kGridList };

constexpr double kSmallestStep = 1.053671212772351e-08;
constexpr double kLargestCount = 2147483647.0;
constexpr int32_t kDefaultPoints = 200;
// Widens the step count a little, so that a step that divides the range exactly
// reaches the last knot despite rounding.
constexpr double kStepCountSlack = 1.000000000001;
constexpr double kSnapTolerance = 1e-12;
// Doubles of the block beyond the copy, the grid and the values.
constexpr uint64_t kBlockSlack = 30;

// The grid as the delta and nout arguments ask for it.
struct GridRequest {
    GridMode mode = kGridEven;
    int32_t nout = kDefaultPoints;
    bool nout_given = false;
    double step = 0.0;
};

// The coefficient rows and the block that holds their copy, the grid and the values.
struct Evaluation {
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t values_per_point = 1;  // 2 for a parametric curve (9 columns)
    uint64_t elements = 0;
    double x_first = 0.0;
    double x_last = 0.0;
    void* block = nullptr;
    double* copy = nullptr;
    double* grid = nullptr;
    double* values = nullptr;
};

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t not_numeric(const char* name) {
    host_note(" %s must be numeric ", name);
    return kHostNotNumeric;
}

// Value of a + b*s + c*s^2 + d*s^3, coefficients at p[0..3].
double cubic_at(const double* p, double s) { return ((s * p[3] + p[2]) * s + p[1]) * s + p[0]; }

// nout, the third input: a number of points of at least 2.
int32_t read_nout(MatrixArg* const* inputs, int32_t count, GridRequest* request) {
    if (count < 3 || inputs[2] == nullptr) return kHostOk;
    NumericArg arg = read_numeric_arg(inputs[2]);
    if (arg.status > 0) return not_numeric("NOUT");
    if (!has_elements(arg)) return kHostOk;
    if (larger(arg.rows, arg.columns) > 1) return kHostNoutNotScalar;
    const double value = arg.data[0];
    if (is_missing(value)) return kHostMissingValues;
    if (value < 2.0) {
        host_arg_error(3);
        return kHostOutsideDomain;
    }
    if (value >= kLargestCount) return kHostTooManyPoints;
    request->nout = static_cast<int32_t>(value + 0.5);
    request->nout_given = true;
    return kHostOk;
}

// delta, the second input: a step (one element) or the abscissae (several).
int32_t read_delta(MatrixArg* const* inputs, int32_t count, GridRequest* request) {
    if (count < 2 || inputs[1] == nullptr) return kHostOk;
    NumericArg arg = read_numeric_arg(inputs[1]);
    if (arg.status > 0) return not_numeric("DELTA");
    // A matrix without elements counts as not given, whatever its shape.
    const int32_t m = has_elements(arg) ? larger(arg.rows, arg.columns) : 0;
    if (request->nout_given) return m != 0 ? kHostDeltaAndNout : kHostOk;
    if (m == 0) {
        request->nout = kDefaultPoints;
        request->nout_given = true;
    } else if (m == 1) {
        const double value = arg.data[0];
        if (is_missing(value)) {
            host_note("The second argument contains missing values");
            return kHostMissingValues;
        }
        if (!(value > kSmallestStep)) {
            host_arg_error(2);
            return kHostOutsideDomain;
        }
        request->mode = kGridStep;
        request->step = value;
    } else {
        request->mode = kGridList;
        request->nout = m;
    }
    return kHostOk;
}

// coeff, the first input: its shape and its first and last knots.
int32_t read_coefficient_shape(MatrixArg* const* inputs, Evaluation* evaluation) {
    if (inputs[0] == nullptr) return kHostBadArgument;
    const NumericArg coeff = read_numeric_arg(inputs[0]);
    if (coeff.status > 0) return not_numeric("COEFF");
    if (coeff.columns != 5 && coeff.columns != 9) return kHostBadArgument;
    if (coeff.rows < 1 || coeff.data == nullptr) {
        host_arg_error(1);
        return kHostOutsideDomain;
    }
    evaluation->rows = coeff.rows;
    evaluation->columns = coeff.columns;
    evaluation->values_per_point = coeff.columns == 9 ? 2 : 1;
    evaluation->elements = static_cast<uint64_t>(coeff.rows) * static_cast<uint64_t>(coeff.columns);
    evaluation->x_first = coeff.data[0];
    evaluation->x_last = coeff.data[static_cast<size_t>(coeff.rows - 1) * coeff.columns];
    return kHostOk;
}

// Number of points of a stepped grid, and the step of an even one.
void size_grid(const Evaluation* evaluation, GridRequest* request) {
    const double range = evaluation->x_last - evaluation->x_first;
    if (request->mode == kGridStep) {
        const double q = range / request->step * kStepCountSlack;
        // Decreasing knots give no points here; the order check reports them.  The
        // count is converted only once it is known to fit.
        if (q < 0.0) {
            request->nout = 0;
        } else if (q < kLargestCount) {
            request->nout = static_cast<int32_t>(q) + 1;
        }
    } else if (request->mode == kGridEven) {
        request->step = range / (request->nout - 1);
    }
}

// One block for the copy of coeff, the grid and the values.
int32_t take_block(int32_t nout, Evaluation* evaluation) {
    const uint64_t doubles =
        evaluation->elements + static_cast<uint64_t>(evaluation->values_per_point + 1) * nout + kBlockSlack;
    size_t bytes = 0;
    if (!checked_bytes(doubles, sizeof(double), 0, &bytes)) return kHostNoMemory;
    host_alloc(&evaluation->block, bytes);
    if (evaluation->block == nullptr) return kHostNoMemory;
    evaluation->copy = static_cast<double*>(evaluation->block);
    evaluation->grid = evaluation->copy + evaluation->elements + 1;
    evaluation->values = evaluation->grid + nout + 1;
    return kHostOk;
}

// Copies coeff (read again: host memory may have moved), refusing missing values and
// knots out of order.
int32_t copy_coefficients(MatrixArg* const* inputs, Evaluation* evaluation) {
    const NumericArg coeff = read_numeric_arg(inputs[0]);
    double* copy = evaluation->copy;
    for (uint64_t i = 0; i < evaluation->elements; ++i) {
        copy[i] = coeff.data[i];
        if (is_missing(copy[i])) {
            host_note("The first argument contains missing values");
            host_arg_error(1);
            return kHostMissingValues;
        }
    }
    const int32_t columns = evaluation->columns;
    for (int32_t i = 1; i < evaluation->rows; ++i) {
        if (copy[static_cast<size_t>(i) * columns] < copy[static_cast<size_t>(i - 1) * columns]) {
            host_note("The first column of the first argument ");
            host_note("must be sorted in ascending order.");
            host_arg_error(1);
            return kHostOutsideDomain;
        }
    }
    return kHostOk;
}

// The given abscissae, which must be numbers in ascending order.
int32_t copy_grid_list(MatrixArg* const* inputs, int32_t nout, double* grid) {
    const NumericArg list = read_numeric_arg(inputs[1]);
    for (int32_t i = 0; i < nout; ++i) {
        grid[i] = list.data[i];
        if (is_missing(grid[i])) {
            host_note("The second argument contains missing values");
            host_arg_error(2);
            return kHostMissingValues;
        }
        if (i > 0 && grid[i] < grid[i - 1]) {
            host_note("The second argument must be sorted in ascending order.");
            host_arg_error(2);
            return kHostOutsideDomain;
        }
    }
    return kHostOk;
}

// Accumulated steps from the first knot, snapped onto the last knot when they land
// next to it; a grid of a given count ends on the last knot.
void fill_grid_steps(const Evaluation* evaluation, const GridRequest* request, double* grid) {
    const int32_t nout = request->nout;
    if (nout <= 0) return;
    const double x_last = evaluation->x_last;
    const double snap = kSnapTolerance * std::fmax(std::fabs(x_last), 1.0);
    grid[0] = evaluation->x_first;
    for (int32_t i = 1; i < nout; ++i) {
        grid[i] = grid[i - 1] + request->step;
        if (std::fabs(grid[i] - x_last) < snap) grid[i] = x_last;
    }
    if (request->nout_given) grid[nout - 1] = x_last;
}

// Evaluation walks the intervals forward only; a grid point on a knot belongs to the
// interval on its left, the last knot to the last interval.
void evaluate_on_grid(const Evaluation* evaluation, int32_t nout) {
    const double missing = host_missing_value();
    const int32_t rows = evaluation->rows;
    const int32_t columns = evaluation->columns;
    const int32_t per_point = evaluation->values_per_point;
    const double* copy = evaluation->copy;
    const double* last_row = copy + static_cast<size_t>(rows - 1) * columns;
    int32_t j = 0;
    int32_t i = 0;
    for (; i < nout; ++i) {
        const double g = evaluation->grid[i];
        double* out = evaluation->values + static_cast<size_t>(i) * per_point;
        if (g > last_row[0]) break;
        if (g < copy[0] || rows == 1) {
            for (int32_t k = 0; k < per_point; ++k) out[k] = missing;
            continue;
        }
        while (j < rows - 2 && g > copy[static_cast<size_t>(j + 1) * columns]) ++j;
        const double* row = copy + static_cast<size_t>(j) * columns;
        const double s = g - row[0];
        out[0] = cubic_at(row + 1, s);
        if (per_point == 2) out[1] = cubic_at(row + 5, s);
    }
    for (; i < nout; ++i) {
        double* out = evaluation->values + static_cast<size_t>(i) * per_point;
        for (int32_t k = 0; k < per_point; ++k) out[k] = missing;
    }
}

// Result 1 (created before the block was taken): (x, y) pairs of a curve, else
// (abscissa, value).
void deliver_points(const Evaluation* evaluation, int32_t nout) {
    double* result = host_result_data(1);
    for (int32_t r = 0; r < nout; ++r) {
        const double* v = evaluation->values + static_cast<size_t>(r) * evaluation->values_per_point;
        if (evaluation->values_per_point == 2) {
            result[2 * r] = v[0];
            result[2 * r + 1] = v[1];
        } else {
            result[2 * r] = evaluation->grid[r];
            result[2 * r + 1] = v[0];
        }
    }
    host_function_result(1);
    host_function_end(0);
}

}  // namespace

int32_t KORCALL splinev_entry(MatrixArg* const* inputs, const int32_t* count_in) {
    const int32_t count = *count_in;
    GridRequest request;
    Evaluation evaluation;
    // The inputs are examined from the last one back to coeff.
    int32_t code = read_nout(inputs, count, &request);
    if (code == kHostOk) code = read_delta(inputs, count, &request);
    if (code == kHostOk) code = read_coefficient_shape(inputs, &evaluation);
    if (code != kHostOk) return code;

    size_grid(&evaluation, &request);
    if (host_result_alloc(1, request.nout, 2) == nullptr) return kHostNoMemory;
    code = take_block(request.nout, &evaluation);
    if (code != kHostOk) return code;

    code = copy_coefficients(inputs, &evaluation);
    if (code == kHostOk) {
        if (request.mode == kGridList) {
            code = copy_grid_list(inputs, request.nout, evaluation.grid);
        } else {
            fill_grid_steps(&evaluation, &request, evaluation.grid);
        }
    }
    if (code == kHostOk) {
        evaluate_on_grid(&evaluation, request.nout);
        deliver_points(&evaluation, request.nout);
    }
    host_free(&evaluation.block);
    return code;
}

}  // namespace korcurve
