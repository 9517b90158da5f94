// Elementary functions that give the same bits on every target.
//
// The C library's sin, log, pow and the like round differently in the last place from
// one runtime to another (the 32-bit and 64-bit Linux libraries disagree, and the
// Windows runtime again).  These are built only from exactly rounded +, -, *, / and
// exact bit manipulation, in a fixed order, with intermediate results carried in
// double-double precision; each result is rounded once at the end.  Errors stay below
// 0.51 units in the last place (ulp) over the whole domain, so nearly every result is
// the correctly rounded one; the exceptions named below are subnormal results.
// None of them allocates, reports a status or touches the floating-point environment.
#pragma once

namespace korcurve {

// Sine of x (radians).  Finite x of any size: the reduction by pi/2 is exact enough for
// every double (Cody-Waite with a four-part pi/2 below 1.6e6, an exact multi-word
// product with the bits of 2/pi above).  sin(+-0) = +-0; inf and NaN give NaN.
double kor_sin(double x);

// Cosine of x (radians), as kor_sin.  cos(+-0) = 1; inf and NaN give NaN.
double kor_cos(double x);

// Tangent of x (radians), as kor_sin: sin/cos divided in double-double, so even next to
// an odd multiple of pi/2 the result is within 0.51 ulp.  tan(+-0) = +-0; inf and NaN
// give NaN.
double kor_tan(double x);

// The angle of the point (x, y) in (-pi, pi], quadrant by the signs of both arguments.
// Special values as the C standard defines them: atan2(+-0, +0 or x > 0) = +-0,
// atan2(+-0, -0 or x < 0) = +-pi, atan2(y, +-0) = +-pi/2 for y != 0,
// atan2(+-y, +inf) = +-0 and atan2(+-y, -inf) = +-pi for finite y,
// atan2(+-inf, x) = +-pi/2 for finite x, atan2(+-inf, +inf) = +-pi/4,
// atan2(+-inf, -inf) = +-3pi/4; NaN in either gives NaN.  pi, pi/2, pi/4 and 3pi/4 come
// out as the nearest doubles.  Subnormal results (tiny y over large x) are the
// correctly rounded quotient y/x.
double kor_atan2(double y, double x);

// Natural logarithm.  log(1) = +0, log(+-0) = -inf, log(+inf) = +inf, x < 0 and NaN
// give NaN.  Subnormal x are exact in, as every other positive x.
double kor_log(double x);

// Base-10 logarithm, as kor_log.  log10(10^k) = k exactly for every power of ten that
// is a double (0 <= k <= 22), and for the double nearest 10^k for every k from -307 to
// 308 (below that the nearest doubles are subnormal and too coarse).
double kor_log10(double x);

// 10^x.  Exact for integer x in 0..22, correctly rounded (one division) for integer x in
// -22..-1; every other integer x gives the double nearest 10^x.  Overflows to +inf
// above log10 of the largest double (308.2547...), underflows to +0 below about -323.6;
// subnormal results are within 1 ulp (rounded twice).  exp10(-inf) = +0,
// exp10(+inf) = +inf, NaN gives NaN.
double kor_exp10(double x);

}  // namespace korcurve
