// Keeps the smoothing solvers' unpivoted factorisation meaningful when a weight is tiny
// or the smoothing value huge.  sigma_i = smooth / w_i enters the system as
// sigma_i * r^2 beside entries of the size of the intervals.
//
// - A point whose sigma exceeds kLargestPull times both the largest pull elsewhere
//   (the smallest sigma) and its own interval scale no longer pulls the curve by more
//   than 1/kLargestPull of the others; a larger sigma only makes the factorisation lose
//   digits (about eps * sigma_i / sigma_min) and, beyond 1/eps, destroys it.  It is
//   capped there: the fit is then within about 1e-8 of the fit without that point's
//   pull, and stays continuous in the weight.
// - A smoothing value so large that sigma * r^2 would leave the range of doubles puts
//   the fit at its limit (straight line, or constant for periodic ends) long before;
//   the smoothing value is lowered by a power of two to where the system stays finite
//   and is still far inside that limit.
//
// In:  u (knots, strictly increasing), n >= 2, periodic (point n-1 repeats point 0 and
//      is not used), smooth > 0, the weights w (all > 0).
// Out: w replaced by sigma_i = smooth / w_i, changed from that only in the two cases
//      above.  Memory: none.  Codes: none.
#include <cmath>
#include <cstdint>

#include "spline/smoothing_limit.h"
#include "spline/spline_solvers.h"

namespace korcurve {
namespace {

constexpr double kLargestPull = 67108864.0;  // 2^26, about 1 / sqrt(eps)

}  // namespace

void weights_to_sigma(const double* u, int32_t n, int32_t periodic, double smooth,
                      double* w) {
    const int32_t used = periodic ? n - 1 : n;
    const smoothing_limit::KnotScales k = smoothing_limit::knot_scales(u, n, periodic, w);
    const bool knots_in_range = k.knots_in_range;
    const double largest_weight = k.largest_weight;
    const double effective_smooth = smoothing_limit::lowered_smooth(k, smooth);

    for (int32_t i = 0; i < n; ++i) w[i] = effective_smooth / w[i];
    if (!knots_in_range) return;

    const double sigma_min = effective_smooth / largest_weight;
    for (int32_t i = 0; i < used; ++i) {
        double before = 0.0;
        double after = 0.0;
        smoothing_limit::intervals_beside(u, n, periodic, i, &before, &after);
        const double r = (before > 0.0 ? 1.0 / before : 0.0) + (after > 0.0 ? 1.0 / after : 0.0);
        const double scale = (before + after) / (r * r);
        const double cap = kLargestPull * (sigma_min > scale ? sigma_min : scale);
        if (w[i] > cap) w[i] = cap;
    }
}

}  // namespace korcurve
