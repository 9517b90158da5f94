// Every number the module hands back: the codes its entry functions return to the
// host, the numbers of the catalogued messages it issues, and the rule for the results
// of its internal routines.
//
// Internal results, one rule for every routine below an entry:
//   0 (kInternalOk)               success;
//   a negative number             an internal failure: kInternalNoMemory (-1) when work
//                                 memory was refused, further values named beside the
//                                 routine that returns them (TpsFitCode, svd's and
//                                 sym_eigen's codes, choose_lambda's, tps_poly_basis's);
//   a positive number             a host return code below, already final: the routine
//                                 has issued any message that goes with it, and the
//                                 entry returns it as it is (parse_spline_args,
//                                 check_spline_data).
// Routines whose integer result is an answer rather than a status (find_design_points'
// 0 to 3, a count) say so in their header.  Only the entry functions turn internal
// failures into host codes and messages.
#pragma once

#include <cstdint>

namespace korcurve {

// Return codes of the entry functions.  For every code but 0 and 101 the host words
// the error itself.
constexpr int32_t kHostOk = 0;
constexpr int32_t kHostNoMemory = 1;              // a work block or a result was not obtained
constexpr int32_t kHostDeltaAndNout = 5;          // SPLINEV: both delta and nout given
constexpr int32_t kHostBadArgument = 11;          // wrong shape or invalid value
constexpr int32_t kHostNotNumeric = 13;
constexpr int32_t kHostNotCharacter = 14;
constexpr int32_t kHostNoutNotScalar = 15;        // SPLINEV: nout with more than one element
constexpr int32_t kHostMissingValues = 17;        // without a catalogued message
constexpr int32_t kHostTooManyPoints = 18;        // nout (or the grid it implies) too large
constexpr int32_t kHostOutsideDomain = 19;        // after host_arg_error names the argument
constexpr int32_t kHostMessageIssued = 101;       // a catalogued message or notes said why

// Numbers of the catalogued messages (catalog kMessageCatalog).
constexpr int32_t kMsgDataColumns = 91;           // data has neither 2 nor 3 columns (with its name)
constexpr int32_t kMsgXNotIncreasing = 92;        // the fit goes on as a parametric one
constexpr int32_t kMsgTooFewPoints = 93;          // fewer than two distinct usable points
constexpr int32_t kMsgMissingValues = 98;
constexpr int32_t kMsgRowsDiffer = 179;           // TPSPLINE: y and x differ in rows
constexpr int32_t kMsgFitFailed = 180;            // TPSPLINE: no lambda, or no convergence
constexpr int32_t kMsgTooFewUniquePoints = 181;   // TPSPLINE: k <= dimension of the polynomials
constexpr int32_t kMsgRankDeficient = 182;        // TPSPLINE: polynomial part not determined
constexpr int32_t kMsgMissingInPoints = 183;      // TPSPLNEV
constexpr int32_t kMsgColumnsDiffer = 184;        // TPSPLNEV: points and design points
constexpr int32_t kMsgMissingInCoefficients = 185;  // TPSPLNEV
constexpr int32_t kMsgCoefficientCount = 186;     // TPSPLNEV: count does not fit the design points

// Fatal message issued when the registration pool refuses.
constexpr int32_t kFatalNoRegistrationMemory = 1016;

// Internal results (see the rule above).
constexpr int32_t kInternalOk = 0;
constexpr int32_t kInternalNoMemory = -1;

}  // namespace korcurve
