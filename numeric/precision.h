// The precision of doubles, as the module's tolerances use it.
#pragma once

namespace korcurve {

// Spacing of the doubles at 1.
constexpr double kDoubleEpsilon = 0x1p-52;

// Half of kDoubleEpsilon as its 16-digit decimal 1.110223024625157e-16 rounds: one unit
// of the last place above 2^-53.  Smoothing values and singular values below it count
// as zero.
constexpr double kHalfEpsilon = 0x1p-53 * (1.0 + 0x1p-51);

}  // namespace korcurve
