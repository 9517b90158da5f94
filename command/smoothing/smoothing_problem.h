// The smoothing problem behind a SPLINE fit, as the fit itself sees it: the distinct
// knots with their merged values and weights, the end conditions and the constant part
// of the residual sum of squares.  The automatic choice of the smooth value works on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korcmd {

enum class SmoothingEnds { natural, clamped, periodic };

// What SPLINE is asked for besides the smooth value (its type and slope arguments, read
// the way SPLINE reads them).
struct SmoothingRequest {
    bool periodic = false;
    bool parametric = false;   // asked for; x out of order also makes the fit parametric
    bool slopes_given = false;
    double slope_angle[2] = {0.0, 180.0};
};

// Knots u[0 .. knots-1], strictly increasing (x, or the chord length of a parametric
// curve), the merged value of each coordinate and the weight of each knot.  For periodic
// ends the last knot closes the period: its value and weight have been folded into knot
// 0 as the fit folds them, and only knots 0 .. knots-2 are observations.
struct SmoothingProblem {
    SmoothingEnds ends = SmoothingEnds::natural;
    bool parametric = false;
    int32_t rows_used = 0;        // n of the criterion: data rows the fit uses
    int32_t knots = 0;
    int32_t coordinates = 1;      // 2 for a parametric curve: x(t), then y(t)
    std::vector<double> u;
    std::vector<double> weight;
    std::vector<double> value[2];
    double end_slope[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // [coordinate][end], clamped only
    double within_knot_rss = 0.0; // weighted squares of the rows about their knot's value
    // The same squares per coordinate, in the order of value (x(t), y(t) for a curve);
    // they sum to within_knot_rss up to rounding.
    double coordinate_within_knot_rss[2] = {0.0, 0.0};

    // Observations of the fit: knots, less the closing knot of a periodic fit.
    int32_t observations() const { return ends == SmoothingEnds::periodic ? knots - 1 : knots; }
    // Dimension of what the roughness penalty leaves free: the straight lines for natural
    // ends, the constants for periodic and given-slope ends.
    int32_t free_dimension() const { return ends == SmoothingEnds::natural ? 2 : 1; }
};

// The smooth value SPLINE's fit at `smooth` takes on these knots and weights: smooth
// itself, or, so large that the system would overflow, the lower value SPLINE puts the
// fit at (the same large-smoothing limit).
double fitted_smooth_value(const SmoothingProblem& problem, double smooth);

// Builds the problem from the data matrix (rows of x, y and optionally a weight, row
// after row).  Rows are read, checked, merged and folded as SPLINE does with a positive
// smooth value.  Returns false with a message naming the cause when the rows give no
// smoothing criterion: a missing x or y, no usable weight, fewer than 3 usable rows or
// distinct points.  A curve's point repeated in consecutive rows is one knot.
bool build_smoothing_problem(const double* data, int64_t rows, int32_t columns,
                             const SmoothingRequest& request, SmoothingProblem* problem,
                             std::string* error);

}  // namespace korcmd
