// The argument and result positions of the module's routines, as the subcommands fill
// and read them: 0-based, in the order of the routine's argument list (results first
// in the call, counted here on their own).
#pragma once

namespace korcmd {

// SPLINE(fitted, data, smooth, delta, nout, type, slope) and SPLINEC, which adds the
// coefficients and the end angles to its results.
enum SplineArgument : int {
    kSplineData,
    kSplineSmooth,
    kSplineDelta,
    kSplineNout,
    kSplineType,
    kSplineSlope,
};
enum SplineResult : int {
    kSplineFitted,
    kSplineCoefficients,  // SPLINEC
    kSplineEndAngles,     // SPLINEC
};

// SPLINEV(points, coefficients, delta or grid, nout).
enum SplinevArgument : int {
    kSplinevCoefficients,
    kSplinevDeltaOrGrid,
    kSplinevNout,
};
enum SplinevResult : int {
    kSplinevPoints,
};

// TPSPLINE(fitted, coef, leverage, gcv, x, y, log10 n*lambda).
enum TpsplineArgument : int {
    kTpsplineDesign,
    kTpsplineResponse,
    kTpsplineLogNLambda,
};
enum TpsplineResult : int {
    kTpsplineFitted,
    kTpsplineCoefficients,
    kTpsplineLeverage,
    kTpsplineGcv,
};

// TPSPLNEV(values, points, x, coef).
enum TpsplnevArgument : int {
    kTpsplnevPoints,
    kTpsplnevDesign,
    kTpsplnevCoefficients,
};
enum TpsplnevResult : int {
    kTpsplnevValues,
};

}  // namespace korcmd
