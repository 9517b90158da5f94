// The thin-plate routines registered in the routine table.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace korcurve {

// TPSPLINE(fitted, coef, leverages, gcv, x, y [, lambda]) (tpspline_entry.cpp): the
// thin-plate smoothing spline of order 2 in the d columns of x, lambda chosen by
// generalized cross-validation (Craven and Wahba, 1979, Numerische Mathematik 31,
// 377-403) over the eigenbasis of the projected kernel, whose singular values come
// from a Golub-Kahan-Reinsch SVD (Golub and Reinsch, 1970, Numerische Mathematik 14,
// 403-420), or given as values of log10(n*lambda).
// In:  the input descriptors x (n x d, d from 1 to 3), y (n x 1), lambda (L x 1,
//      optional: null or count 2) and the count of positions supplied.
// Out: results 1 fitted values (n), 2 coefficients (k + d + 1, k the unique design
//      points), 3 leverages (n), 4 GCV scores (L, or 1); the ten-row summary table
//      through the host's output service.
// Memory: one host block for the results of the fit (3n + d + 1 + L doubles), released
//      before returning; the fit's own blocks come from the work pool (tps_fit).
// Codes: 0 kHostOk;
//      1 kHostNoMemory: a block, a fit that failed for memory, or a result not obtained;
//      11 kHostBadArgument: wrong shape, more than 3 variables (after notes), a lambda
//        value beyond the doubles or results not all numbers (after a note), a fit
//        failure without a message of its own;
//      13 kHostNotNumeric; 17 kHostMissingValues: a missing value in x;
//      101 kHostMessageIssued after message 98 kMsgMissingValues (in y or lambda), 179
//        kMsgRowsDiffer, 180 kMsgFitFailed, 181 kMsgTooFewUniquePoints or 182
//        kMsgRankDeficient.
int32_t KORCALL tpspline_entry(MatrixArg* const* inputs, const int32_t* count);

// TPSPLNEV(values, points, x, coef) (tpsplnev_entry.cpp): evaluates at new points the
// thin-plate spline that TPSPLINE fitted to the design matrix x, from its coefficients.
// In:  the three input descriptors: points (N x d), x (f x d), coef (k + d + 1 x 1);
//      the count is not read (the routine table fixes it at three).
// Out: result 1, the spline's values at the points (N x 1).
// Memory: two work-pool blocks, indices (2f 32-bit integers) and matrices (the design
//      copy, the basis and kernel at the points, the values and a copy of the points),
//      released before returning; the basis takes d integers of its own.
// Codes: 0 kHostOk; 1 kHostNoMemory (also result 1 not obtained);
//      11 kHostBadArgument: coef not one column; 13 kHostNotNumeric;
//      101 kHostMessageIssued after message 183 kMsgMissingInPoints, 184
//        kMsgColumnsDiffer, 98 kMsgMissingValues (in x), 185 kMsgMissingInCoefficients
//        or 186 kMsgCoefficientCount (the count does not fit the unique design points).
int32_t KORCALL tpsplnev_entry(MatrixArg* const* inputs, const int32_t* count);

}  // namespace korcurve
