// Pivot tolerance of SPLINE's band factorisations: a pivot at or below it is not divided
// by.  The command's evaluation of the smoothing criterion factors the same band systems
// and uses the same tolerance.
#pragma once

#include <cstdint>

namespace korcurve {

constexpr double kRelativePivotTolerance = 1e-8;

// In:  knots u[0 .. n-1], n >= 1.  Out: the sum of the interval lengths, one interval at
// a time from the first, times kRelativePivotTolerance.  Memory: none.
inline double knot_range_tolerance(const double* u, int32_t n) {
    double length = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) length += u[i + 1] - u[i];
    return length * kRelativePivotTolerance;
}

}  // namespace korcurve
