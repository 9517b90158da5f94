// The scale test of a SPLINE or SPLINEC call: whether the cubic terms of the curve are
// normal doubles.
//
// On an interval of length h the cubic coefficient of a spline through values of range
// Y is of the order Y/h^3.  Where Y/L^3 (L the knot range) falls below the smallest
// normal double, the cubic coefficients of the longer intervals underflow and the curve
// comes out as a different, wrong one; above it, a cubic coefficient rounded in the
// subnormal range moves the curve by at most half an ulp of Y.
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "spline/spline.h"

namespace korcurve {

namespace {

double range_of(const double* v, int32_t n) {
    double low = v[0];
    double high = v[0];
    for (int32_t i = 1; i < n; ++i) {
        if (v[i] < low) low = v[i];
        if (v[i] > high) high = v[i];
    }
    return high - low;
}

}  // namespace

int32_t check_spline_scale(const SplineJob* job, const SplineWork* work) {
    const int32_t n = job->n;
    if (n < 2) return kHostOk;
    const double* knots = job->parametric ? work->t : work->x;
    double values = range_of(work->y, n);
    if (job->parametric) values = std::fmax(values, range_of(work->x, n));
    // Constant values give a constant curve at any scale; an overflowing range is left
    // to the check of the results.
    if (!(values > 0.0) || !std::isfinite(values)) return kHostOk;
    const double span = knots[n - 1] - knots[0];
    const double cubic_scale = values / span / span / span;
    if (cubic_scale >= std::numeric_limits<double>::min()) return kHostOk;
    host_note("Note:The data are too large or too far apart to be fitted in double precision.");
    return kHostBadArgument;
}

}  // namespace korcurve
