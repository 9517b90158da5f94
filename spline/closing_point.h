// The closing point of a periodic smoothing fit: the last point is the first point of
// the next period, so its observation is folded into point 0.  SPLINE folds it before
// its solve, and the command's automatic choice of the smooth value folds it the same
// way before it evaluates the criterion.
#pragma once

#include <cstdint>

namespace korcurve {

// In:  weights w, abscissae or x values x and values y of points 0 .. last (x may be y
//      itself for a function y(x): x is only read and written for a curve).
// Out: point 0 carrying both observations.  A closing point that repeats the first one
//      exactly is the same observation, counted once with the mean of both weights
//      (returns true); otherwise the weighted mean of both, with the total weight
//      (returns false).  Points 1 .. last unchanged.
// Memory: none.
inline bool fold_closing_point(double* w, double* x, double* y, int32_t last, bool parametric) {
    const bool same_point = y[0] == y[last] && (!parametric || x[0] == x[last]);
    if (same_point) {
        w[0] = (w[0] + w[last]) / 2.0;
        return true;
    }
    const double total = w[0] + w[last];
    y[0] = (w[0] * y[0] + w[last] * y[last]) / total;
    if (parametric) x[0] = (w[0] * x[0] + w[last] * x[last]) / total;
    w[0] = total;
    return false;
}

}  // namespace korcurve
