// SPLINEV(coeff [, delta] [, nout]): evaluates a cubic spline given by SPLINEC's
// coefficient rows on an even grid, a grid of given step, or a given list of abscissae.
// Points outside the knots get the host's missing value.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/host_services.h"
#include "host/missing.h"
#include "host/numeric_arg.h"
#include "spline/spline.h"

namespace {

enum GridMode { kGridEven, kGridStep, kGridList };

constexpr double kSmallestStep = 1.053671212772351e-08;
constexpr double kLargestCount = 2147483647.0;
// Widens the step count a little, so that a step that divides the range exactly
// reaches the last knot despite rounding.
constexpr double kStepCountSlack = 1.000000000001;
constexpr double kSnapTolerance = 1e-12;

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t not_numeric(const char* name) {
    host_note(" %s must be numeric ", name);
    return 13;
}

// Value of a + b*s + c*s^2 + d*s^3, coefficients at p[0..3].
double cubic_at(const double* p, double s) { return ((s * p[3] + p[2]) * s + p[1]) * s + p[0]; }

}  // namespace

int32_t KORCALL splinev_entry(MatrixArg* const* inputs, const int32_t* count_in) {
    const int32_t count = *count_in;
    int32_t nout = 200;
    bool nout_given = false;
    GridMode mode = kGridEven;
    double step = 0.0;

    if (count >= 3 && inputs[2] != nullptr) {
        NumericArg arg = read_numeric_arg(inputs[2]);
        if (arg.status > 0) return not_numeric("NOUT");
        if (has_elements(arg)) {
            if (larger(arg.rows, arg.columns) > 1) return 15;
            const double value = arg.data[0];
            if (is_missing(value)) return 17;
            if (value < 2.0) {
                host_arg_error(3);
                return 19;
            }
            if (value >= kLargestCount) return 18;
            nout = static_cast<int32_t>(value + 0.5);
            nout_given = true;
        }
    }

    if (count >= 2 && inputs[1] != nullptr) {
        NumericArg arg = read_numeric_arg(inputs[1]);
        if (arg.status > 0) return not_numeric("DELTA");
        // A matrix without elements counts as not given, whatever its shape.
        const int32_t m = has_elements(arg) ? larger(arg.rows, arg.columns) : 0;
        if (nout_given) {
            if (m != 0) return 5;
        } else if (m == 0) {
            nout = 200;
            nout_given = true;
        } else if (m == 1) {
            const double value = arg.data[0];
            if (is_missing(value)) {
                host_note("The second argument contains missing values");
                return 17;
            }
            if (!(value > kSmallestStep)) {
                host_arg_error(2);
                return 19;
            }
            mode = kGridStep;
            step = value;
        } else {
            mode = kGridList;
            nout = m;
        }
    }

    if (inputs[0] == nullptr) return 11;
    NumericArg coeff = read_numeric_arg(inputs[0]);
    if (coeff.status > 0) return not_numeric("COEFF");
    if (coeff.columns != 5 && coeff.columns != 9) return 11;
    if (coeff.rows < 1 || coeff.data == nullptr) {
        host_arg_error(1);
        return 19;
    }
    const int32_t rows = coeff.rows;
    const int32_t columns = coeff.columns;
    const double x_first = coeff.data[0];
    const double x_last = coeff.data[static_cast<size_t>(rows - 1) * columns];

    if (mode == kGridStep) {
        const double q = (x_last - x_first) / step * kStepCountSlack;
        // Decreasing knots give no points here; the order check below reports them.
        // The count is converted only once it is known to fit.
        if (q < 0.0) {
            nout = 0;
        } else if (q < kLargestCount) {
            nout = static_cast<int32_t>(q) + 1;
        }
    } else if (mode == kGridEven) {
        step = (x_last - x_first) / (nout - 1);
    }

    if (host_result_alloc(1, nout, 2) == nullptr) return 1;

    const int32_t values_per_point = columns == 9 ? 2 : 1;
    const uint64_t elements = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    const uint64_t doubles = elements + static_cast<uint64_t>(values_per_point + 1) * nout + 30;
    if (doubles > SIZE_MAX / sizeof(double)) return 1;
    void* block = nullptr;
    host_alloc(&block, static_cast<size_t>(doubles * sizeof(double)));
    if (block == nullptr) return 1;
    double* copy = static_cast<double*>(block);
    double* grid = copy + elements + 1;
    double* values = grid + nout + 1;

    int32_t code = 0;
    coeff = read_numeric_arg(inputs[0]);
    for (uint64_t i = 0; i < elements && code == 0; ++i) {
        copy[i] = coeff.data[i];
        if (is_missing(copy[i])) {
            host_note("The first argument contains missing values");
            host_arg_error(1);
            code = 17;
        }
    }
    for (int32_t i = 1; i < rows && code == 0; ++i) {
        if (copy[static_cast<size_t>(i) * columns] < copy[static_cast<size_t>(i - 1) * columns]) {
            host_note("The first column of the first argument ");
            host_note("must be sorted in ascending order.");
            host_arg_error(1);
            code = 19;
        }
    }

    if (code == 0 && mode == kGridList) {
        NumericArg list = read_numeric_arg(inputs[1]);
        for (int32_t i = 0; i < nout && code == 0; ++i) {
            grid[i] = list.data[i];
            if (is_missing(grid[i])) {
                host_note("The second argument contains missing values");
                host_arg_error(2);
                code = 17;
            } else if (i > 0 && grid[i] < grid[i - 1]) {
                host_note("The second argument must be sorted in ascending order.");
                host_arg_error(2);
                code = 19;
            }
        }
    } else if (code == 0 && nout > 0) {
        // Accumulated steps, snapped onto the last knot when they land next to it.
        const double snap = kSnapTolerance * std::fmax(std::fabs(x_last), 1.0);
        grid[0] = x_first;
        for (int32_t i = 1; i < nout; ++i) {
            grid[i] = grid[i - 1] + step;
            if (std::fabs(grid[i] - x_last) < snap) grid[i] = x_last;
        }
        if (nout_given) grid[nout - 1] = x_last;
    }

    if (code != 0) {
        host_free(&block);
        return code;
    }

    // Evaluation walks the intervals forward only; a grid point on a knot belongs to
    // the interval on its left, the last knot to the last interval.
    const double missing = host_missing_value();
    const double* last_row = copy + static_cast<size_t>(rows - 1) * columns;
    int32_t j = 0;
    int32_t i = 0;
    for (; i < nout; ++i) {
        const double g = grid[i];
        double* out = values + static_cast<size_t>(i) * values_per_point;
        if (g > last_row[0]) break;
        if (g < copy[0] || rows == 1) {
            for (int32_t k = 0; k < values_per_point; ++k) out[k] = missing;
            continue;
        }
        while (j < rows - 2 && g > copy[static_cast<size_t>(j + 1) * columns]) ++j;
        const double* row = copy + static_cast<size_t>(j) * columns;
        const double s = g - row[0];
        out[0] = cubic_at(row + 1, s);
        if (values_per_point == 2) out[1] = cubic_at(row + 5, s);
    }
    for (; i < nout; ++i) {
        double* out = values + static_cast<size_t>(i) * values_per_point;
        for (int32_t k = 0; k < values_per_point; ++k) out[k] = missing;
    }

    double* result = host_result_data(1);
    for (int32_t r = 0; r < nout; ++r) {
        const double* v = values + static_cast<size_t>(r) * values_per_point;
        if (values_per_point == 2) {
            result[2 * r] = v[0];
            result[2 * r + 1] = v[1];
        } else {
            result[2 * r] = grid[r];
            result[2 * r + 1] = v[0];
        }
    }
    host_function_result(1);
    host_function_end(0);
    host_free(&block);
    return 0;
}
