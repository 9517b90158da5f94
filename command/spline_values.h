// The table of values that spline and splinec write: the curve on its grid (as the
// routine gives it), or the fitted values at the rows used (--at-data), or at any
// points (--at); the value or, with --deriv, a derivative.  Columns carry the input's
// names: x and y, or t, x and y for a parametric curve.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "command/curve_values.h"
#include "command/scatter_rows.h"
#include "command/value_points.h"
#include "command/value_table.h"

namespace korcmd {

// What the table needs to know of the fit.
struct SplineFitView {
    const korhost::Matrix* fitted = nullptr;  // the routine's curve on its grid
    const korhost::Matrix* coeff = nullptr;   // SPLINEC's coefficients; null from SPLINE
    std::string x_name, y_name;
    bool parametric = false;
    bool periodic = false;
    double grid_step = 0.0;  // --delta when it set the grid (not overridden by --nout); else 0
};

// The points the table is written at.
enum class ValuePlace { Grid, AtData, AtPoints };

// In:  the fit; which values (--deriv, --extrapolate); the place; for AtData the rows
//      used in input order (x, y[, w]); for AtPoints the points of --at.
// Out: the table, with a note on `notes` counting points of --at outside the data.
ValueTable spline_value_table(const SplineFitView& fit, const ValueRequest& request, ValuePlace place,
                              const ScatterRows* kept, const std::vector<double>& at, std::ostream& notes);

// The parameter t of every row of a parametric curve's grid, as the routine walks it
// (fit.coeff needed).
std::vector<double> parametric_grid(const SplineFitView& fit);

// The name of the column of a value or derivative of `y` along `x` ("y", "dy/dx",
// "d2y/dx2").
std::string derivative_name(const std::string& y, const std::string& x, int deriv);

}  // namespace korcmd
