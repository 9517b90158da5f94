// The largest smoothing value SPLINE's band system takes as it is: beyond it sigma * r^2
// would leave the range of doubles, and SPLINE lowers the value by a power of two to one
// that still gives the large-smoothing limit (the straight line, or the constant for
// periodic ends).  SPLINE lowers it before its solve (weights_to_sigma), and the command
// reports the criterion of the fit SPLINE makes at the same lowered value.
#pragma once

#include <cmath>
#include <cstdint>

namespace korcurve {
namespace smoothing_limit {

constexpr double kLargestEntry = 0x1p960;     // sigma * r^2 kept below this
constexpr double kDeepInsideLimit = 0x1p100;  // sigma / interval scale when lowered

// Intervals on both sides of point i; 0 where there is none.
inline void intervals_beside(const double* u, int32_t n, int32_t periodic, int32_t i, double* before,
                             double* after) {
    *before = i > 0 ? u[i] - u[i - 1] : (periodic ? u[n - 1] - u[n - 2] : 0.0);
    *after = i < n - 1 ? u[i + 1] - u[i] : 0.0;
}

// The largest weight, the largest squared reciprocal sum 1/h_before + 1/h_after and the
// largest interval scale of a point (where sigma * r^2 equals its interval terms).
struct KnotScales {
    double largest_weight = 0.0;
    double largest_square = 0.0;
    double largest_scale = 0.0;
    bool knots_in_range = false;
};

inline KnotScales knot_scales(const double* u, int32_t n, int32_t periodic, const double* w) {
    const int32_t used = periodic ? n - 1 : n;
    KnotScales k;
    k.knots_in_range = n >= 3;
    for (int32_t i = 0; i < used && k.knots_in_range; ++i) {
        double before = 0.0;
        double after = 0.0;
        intervals_beside(u, n, periodic, i, &before, &after);
        const double r = (before > 0.0 ? 1.0 / before : 0.0) + (after > 0.0 ? 1.0 / after : 0.0);
        const double square = r * r;
        if (!std::isfinite(square) || !(square > 0.0)) k.knots_in_range = false;
        if (square > k.largest_square) k.largest_square = square;
        const double scale = (before + after) / square;
        if (scale > k.largest_scale) k.largest_scale = scale;
        if (w[i] > k.largest_weight) k.largest_weight = w[i];
    }
    return k;
}

inline double lowered_smooth(const KnotScales& k, double smooth) {
    if (!k.knots_in_range || smooth / k.largest_weight * k.largest_square <= kLargestEntry) return smooth;
    // Lower smooth by a power of two to bring the largest entry near 2^958.
    int32_t e_smooth = 0;
    int32_t e_weight = 0;
    int32_t e_square = 0;
    std::frexp(smooth, &e_smooth);
    std::frexp(k.largest_weight, &e_weight);
    std::frexp(k.largest_square, &e_square);
    const double lowered = std::ldexp(smooth, -(e_smooth - e_weight + e_square - 958));
    return lowered / k.largest_weight >= kDeepInsideLimit * k.largest_scale ? lowered : smooth;
}

}  // namespace smoothing_limit

// The smoothing value weights_to_sigma divides by the weights.
// In:  knots u (strictly increasing), n, periodic (point n-1 repeats point 0), smooth > 0,
//      weights w (> 0).  Out: smooth, or the lower power-of-two multiple of it where
//      smooth would put sigma * r^2 beyond the range of doubles.  Memory: none.
inline double effective_smoothing_value(const double* u, int32_t n, int32_t periodic, double smooth,
                                        const double* w) {
    return smoothing_limit::lowered_smooth(smoothing_limit::knot_scales(u, n, periodic, w), smooth);
}

}  // namespace korcurve
