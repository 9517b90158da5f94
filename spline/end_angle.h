// End angles of a function y(x): the rule that brings a given angle into (-90, 90]
// degrees and the limit beyond which its tangent counts as vertical.  The parser uses
// it to refuse a vertical tangent, the engine to turn the angle into dy/dx.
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

}  // namespace korcurve
