// Values and derivatives of a cubic spline at any points, from the coefficient matrix
// SPLINEC gives: one row per knot, the knot and a, b, c, d of y = a + b*s + c*s^2 +
// d*s^3 (s the distance from the knot) on the interval up to the next knot; a
// parametric curve has two such groups, x(t) and y(t).  Inside the knots the value is
// the one SPLINEV gives, bit for bit: the same interval (a point on a knot belongs to
// the interval on its left) and the same sums in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

struct CurveRequest {
    int deriv = 0;          // 0 the value, 1 the slope, 2 the second derivative
    bool periodic = false;  // points are taken modulo the knots' range
    // Beyond the knots of a curve that is not periodic: false continues the curve as
    // the straight line with the end's value and slope (second derivative 0); true
    // gives the host's missing value.
    bool missing_beyond = false;
};

struct CurveValues {
    // One vector per coordinate (y, or x(t) and y(t)), one value per point, in the
    // order of the points.
    std::vector<std::vector<double>> coordinates;
    int64_t beyond = 0;  // points outside the knots of a curve that is not periodic
};

// In:  coeff, R x 5 or R x 9 with R >= 2 and ascending knots (as SPLINEC writes it);
//      `at` the points, any order, repeats allowed, no missing values; the request.
// Out: the values (missing where the request asks for it, or where R < 2).
CurveValues curve_values(const korhost::Matrix& coeff, const std::vector<double>& at, const CurveRequest& request);

// The point inside one period [u_0, u_last] that `u` stands for; `u` itself when it
// lies there already.
double wrap_into_period(double u, double first, double last);

}  // namespace korcmd
