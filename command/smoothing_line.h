// The lines every smoothing fit of spline and splinec prints on standard error:
//     smoothing: smooth=S df=D gcv=V rss=R lambda=L
// df, V and RSS of the fit with smooth value S (given or chosen), and L the same
// smoothness on the scale of R's smooth.spline.  SPLINE minimises
//     sum of W_i (y_i - f(x_i))^2 + (S/2) * integral of f''(x)^2 dx
// while smooth.spline scales x to [0, 1] (r the range of x) and the weights to sum to
// the count n+ of positive weights, and minimises
//     sum of (n+/sum W) W_i (y_i - f)^2 + lambda * r^3 * integral of f''(x)^2 dx,
// so the two fits agree when lambda = S * n+ / (2 r^3 sum W): S / (2 r^3) with unit
// weights.  The relation holds for natural ends and y as a function of x (smooth.spline
// fits nothing else); other fits print no lambda.
#pragma once

#include <iosfwd>
#include <string>

#include "command/smoothing/automatic_smooth.h"
#include "korhost/korhost.h"

namespace korcmd {

// R's lambda for smooth value S on the data (x, y and optionally a weight per row, in
// the order of x); rows with a weight of 0 or less, or missing, count for nothing.
double r_lambda(const korhost::Matrix& data, double smooth);

// Whether smooth.spline makes the fit of `request` (natural ends, y as a function of x),
// so that the fit has an R lambda.
bool has_r_lambda(const SmoothingRequest& request);

// Where the GCV choice of an outcome lies in its range: df within 1% of the df range
// from the interpolating end (the distinct points), or within 1% of the free dimension
// from the polynomial limit, else none.
enum class SmoothingRangeEnd { none, interpolating, polynomial };
SmoothingRangeEnd gcv_choice_end(const SmoothingOutcome& outcome);

// What SPLINE is asked for besides the data and the smooth value, read from the type
// and slope arguments the command built (null when not given).
SmoothingRequest smoothing_request(const korhost::Matrix* type, const korhost::Matrix* slope);

// df, V and RSS of the fit of `data` with smooth value `smooth`; false when the rows do
// not make a smoothing problem (too few distinct points).
bool smoothing_value(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                     CriterionValue* value);

// Prints the line for the fit of `data` with smooth value `smooth` and returns its
// values; prints nothing and returns false when the rows do not make a smoothing
// problem (too few distinct points).
bool print_smoothing_line(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                          std::ostream& messages, CriterionValue* value);

// The line for a value the search chose on `messages`, and on `notes` the search's
// notes and a note when the choice of the GCV lies at an end of its range
// (gcv_choice_end).
void print_chosen_smoothing(const korhost::Matrix& data, const SmoothingRequest& request,
                            const SmoothingOutcome& outcome, bool by_gcv, std::ostream& messages,
                            std::ostream& notes);

}  // namespace korcmd
