/*
 * Builds the output table of a fit by one of three paths, chosen in spline_value_table: the curve
 * on its grid, the points of --at, or the data rows. Plain grid values come straight from
 * fit.fitted; the other cases evaluate the curve from fit.coeff through curve_values, so coeff
 * must be set for them. The --at and data paths then hand the count of points outside the range to
 * note_points_beyond, which writes a note if there are such points.
 */
#include "command/spline_values.h"

#include <ostream>

#include "command/csv.h"
#include "command/text.h"

namespace korcmd {
namespace {

// The numbers lie row by row, so with 3 columns the element of row 2, column 1 (both from 0) is at
// 2 * 3 + 1 = 7; `column` must be below the width.
std::vector<double> column_of(const korhost::Matrix& matrix, size_t column) {
    const size_t width = static_cast<size_t>(matrix.columns);
    std::vector<double> values(static_cast<size_t>(matrix.rows));
    for (size_t i = 0; i < values.size(); ++i) values[i] = matrix.numbers[i * width + column];
    return values;
}

CurveRequest curve_request(const SplineFitView& fit, const ValueRequest& request) {
    CurveRequest curve;
    curve.deriv = request.deriv;
    curve.periodic = fit.periodic;
    curve.missing_beyond = request.missing_beyond;
    return curve;
}

// The point column, then one value column per coordinate.
void append_curve(const SplineFitView& fit, const ValueRequest& request, const std::vector<double>& points,
                  ValueTable* table, CurveValues* values) {
    *values = curve_values(*fit.coeff, points, curve_request(fit, request));
    // The coordinates are moved into the table, so afterwards the caller can rely on
    // values->beyond but no longer on the coordinates.
    if (fit.parametric) {
        table->append(derivative_name(fit.x_name, "t", request.deriv), ValueRole::Value,
                      std::move(values->coordinates[0]));
        table->append(derivative_name(fit.y_name, "t", request.deriv), ValueRole::Value,
                      std::move(values->coordinates[1]));
    } else {
        table->append(derivative_name(fit.y_name, fit.x_name, request.deriv), ValueRole::Value,
                      std::move(values->coordinates[0]));
    }
}

ValueTable grid_table(const SplineFitView& fit, const ValueRequest& request) {
    // A parametric curve's fitted matrix holds x and y without t, so both its columns are values.
    if (request.deriv == 0) {
        const ValueRole first = fit.parametric ? ValueRole::Value : ValueRole::Point;
        return table_of_matrix(*fit.fitted, {fit.x_name, fit.y_name}, {first, ValueRole::Value});
    }
    ValueTable table;
    // An ordinary fit has its grid's x in column 0 of fitted; t has to be worked out again from
    // the knots.
    std::vector<double> points = fit.parametric ? parametric_grid(fit) : column_of(*fit.fitted, 0);
    table.append(fit.parametric ? "t" : fit.x_name, ValueRole::Point, points);
    CurveValues values;
    append_curve(fit, request, points, &table, &values);
    return table;
}

// `what` names the points: "points of --at", or the "rows" of --at-data, which lie outside
// only where their weight leaves them out of the fit.
void note_points_beyond(const SplineFitView& fit, const ValueRequest& request, int64_t beyond, size_t total,
                        const std::string& what, std::ostream& notes) {
    if (beyond == 0) return;
    const korhost::Matrix& coeff = *fit.coeff;
    // Column 0 of the coefficients holds the knots, so its first and last rows bound the range:
    // with 4 rows of 5 columns they are elements 0 and 15.
    const double first = coeff.numbers[0];
    const double last = coeff.numbers[(static_cast<size_t>(coeff.rows) - 1) * static_cast<size_t>(coeff.columns)];
    notes << "korcurve: note: " << beyond << " of the " << total << " " << what << " "
          << (beyond == 1 ? "lies" : "lie") << " outside the range of "
          << printable(fit.parametric ? std::string("t") : fit.x_name) << " of the rows the fit uses, "
          << format_number(first) << " to " << format_number(last)
          << (request.missing_beyond
                  ? "; their values are missing (--extrapolate linear continues the curve as a straight line)\n"
                  : "; the curve continues there as the straight line with the end's value and slope "
                    "(--extrapolate missing leaves them missing)\n");
}

ValueTable at_points_table(const SplineFitView& fit, const ValueRequest& request, const std::vector<double>& at,
                           std::ostream& notes) {
    ValueTable table;
    table.append(fit.parametric ? "t" : fit.x_name, ValueRole::Point, at);
    CurveValues values;
    append_curve(fit, request, at, &table, &values);
    note_points_beyond(fit, request, values.beyond, at.size(), "points of --at", notes);
    return table;
}

// Uses just coordinates[0] and names the points after x, which holds because read_spline_options
// refuses --at-data for a parametric fit.
ValueTable at_data_table(const SplineFitView& fit, const ValueRequest& request, const ScatterRows& kept,
                         std::ostream& notes) {
    ValueTable table;
    std::vector<double> x = column_of(kept.data, 0);
    table.append(fit.x_name, ValueRole::Point, x);
    table.append(fit.y_name, ValueRole::Observed, column_of(kept.data, 1));
    CurveValues values = curve_values(*fit.coeff, x, curve_request(fit, request));
    table.append(request.deriv == 0 ? "fitted" : derivative_name(fit.y_name, fit.x_name, request.deriv),
                 ValueRole::Value, std::move(values.coordinates[0]));
    note_points_beyond(fit, request, values.beyond, x.size(), "rows", notes);
    return table;
}

}  // namespace

// From the first knot, each step added to the one before.
std::vector<double> parametric_grid(const SplineFitView& fit) {
    const korhost::Matrix& coeff = *fit.coeff;
    const size_t rows = static_cast<size_t>(fit.fitted->rows);
    const size_t width = static_cast<size_t>(coeff.columns);
    const double first = coeff.numbers[0];
    const double last = coeff.numbers[(static_cast<size_t>(coeff.rows) - 1) * width];
    // An even grid of 5 rows from 0 to 10 has steps of 2.5. With fewer than two rows the divisor
    // is 1, which avoids dividing by zero or by a wrapped rows - 1.
    const double step =
        fit.grid_step > 0.0 ? fit.grid_step : (last - first) / static_cast<double>(rows > 2 ? rows - 1 : 1);
    std::vector<double> grid(rows);
    double t = first;
    // An even grid ends exactly on the last knot, whatever rounding the repeated sums gathered.
    // With a given step the end stays where the steps lead: 3 from 0 in 4 rows gives 0, 3, 6, 9,
    // even if the last knot is 10.
    for (size_t k = 0; k < rows; ++k, t += step) grid[k] = k + 1 == rows && fit.grid_step == 0.0 ? last : t;
    return grid;
}

std::string derivative_name(const std::string& y, const std::string& x, int deriv) {
    if (deriv == 0) return y;
    if (deriv == 1) return "d" + y + "/d" + x;
    return "d2" + y + "/d" + x + "2";
}

ValueTable spline_value_table(const SplineFitView& fit, const ValueRequest& request, ValuePlace place,
                              const ScatterRows* kept, const std::vector<double>& at, std::ostream& notes) {
    switch (place) {
    case ValuePlace::AtData:
        // This is the one place that dereferences kept, so it may be null for the other places.
        return at_data_table(fit, request, *kept, notes);
    case ValuePlace::AtPoints:
        return at_points_table(fit, request, at, notes);
    case ValuePlace::Grid:
        break;
    }
    return grid_table(fit, request);
}

}  // namespace korcmd
