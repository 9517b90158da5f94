// Residuals of a cubic spline fit at its data rows: y - f(x) for y as a function of x.
// A parametric curve has none: its points are not values of a function of x, and the
// distance of a point from the curve is no residual of one observation.
#pragma once

#include <string>

#include "command/plot/residual_plot.h"
#include "command/value_table.h"

namespace korcmd {

// The observed values less the fitted ones of a table of values at the data (its
// Observed and Value columns; a missing value where either is missing).
std::vector<double> table_residuals(const ValueTable& table);

// Appends the column "residual" to a table of values at the data.
void append_residual_column(ValueTable* table);

// What the residual plot draws of such a table: the residuals against its point column
// and against the fitted values.
ResidualData residual_data(const ValueTable& table, const std::string& title, const std::string& y_name);

}  // namespace korcmd
