// End angles in degrees, as SPLINE reads them and as the command's automatic choice of
// the smooth value reads them again: the rule that brings an angle of a function y(x)
// into (-90, 90], the limit beyond which its tangent counts as vertical, and the
// conversion to radians.  The parser uses the fold to refuse a vertical tangent, the
// engine to turn the angle into dy/dx or into the unit tangent of a curve.
#pragma once

#include <cmath>

namespace korcurve {

constexpr double kSteepestEndAngle = 89.99;

// The angle in degrees brought into (-90, 90].
inline double ordinary_end_angle(double degrees) {
    const double r = std::fmod(degrees + 90.0, 180.0);
    return r > 0.0 ? r - 90.0 : r + 90.0;
}

// A brought-in angle whose tangent is vertical for the engine.
inline bool vertical_end_angle(double angle) { return std::fabs(angle) >= kSteepestEndAngle; }

// An angle so large that its product with pi/180 would carry no digits of the direction
// (or overflow) is first reduced exactly to a full turn (fmod is exact); every other
// angle is converted as it is, so that ordinary angles keep their bits.
constexpr double kLargestUnreducedAngle = 1e15;

inline double end_angle_radians(double degrees) {
    constexpr double kPi = 3.141592653589793;
    if (!(std::fabs(degrees) < kLargestUnreducedAngle)) degrees = std::fmod(degrees, 360.0);
    return degrees * kPi / 180.0;
}

}  // namespace korcurve
