// The cubic-spline routines: SPLINE, SPLINEC and SPLINEV, the records that carry a
// SPLINE or SPLINEC call through parsing, data checks and the engine, and the engine's
// entry points.  The band kit is in band.h, the solvers in spline_solvers.h.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace korcurve {

// Options and data of one SPLINE or SPLINEC call.  Flags hold 0 or 1.
struct SplineJob {
    int32_t n;                  // rows of data; after the data checks, distinct points
    int32_t nout;               // number of output points
    int32_t parametric;         // parametric curve (x(t), y(t)) over the chord length
    int32_t periodic;           // periodic end conditions
    int32_t slopes_given;       // end angles taken from the slope argument
    int32_t weighted;           // data has a weight column
    int32_t smoothing;          // smoothing spline
    int32_t want_coefficients;  // SPLINEC: coefficients and end derivatives wanted
    double smooth;              // smoothing parameter
    const double* data;         // data elements, row after row, 2 or 3 per row
    double delta;               // spacing of the output points
    double slope_angle[2];      // end angles in degrees
    double end_slope[2];        // end derivatives handed to the solvers
};

// Vectors of one call.  All but fitted, coef and end_slopes lie in `area`.
struct SplineWork {
    double* t;           // parametric: chord length of each distinct point
    double* x;
    double* y;
    double* w;           // smoothing: weight of each distinct point, until fit_spline
                         // turns the weights into sigma
    double* sigma;       // smoothing, in fit_spline: smooth / weight, in w's storage
    double* yc;          // quadratic coefficients of the y (or y(t)) spline
    double* ys;          // smoothing: smoothed y
    double* xc;          // parametric: quadratic coefficients of x(t)
    double* xs;          // smoothing and parametric: smoothed x
    double* area;        // the whole work block
    double* scratch;     // solver scratch: the rest of area
    double* fitted;      // data of result 1, nout x 2
    double* coef;        // SPLINEC: coefficient rows, n x 5 or n x 9
    double* end_slopes;  // SPLINEC: end derivatives (2 used)
    // The pass's slopes at the knots where the smoothing solve gave them (the
    // orthogonal solution replaced the band one), else null: in scratch, read by
    // emit_curve right after the solve.
    const double* slopes;
};

// Entry functions registered in the routine table (spline_entry.cpp, splinev.cpp).
//
// SPLINE(fitted, data [, smooth] [, delta] [, nout] [, type] [, slope]) and
// SPLINEC(fitted, coeff, endslopes, data [, the same options]):
// In:  the input descriptors (data first; omitted options null) and the count of
//      positions supplied.
// Out: result 1, the fitted curve (nout x 2); SPLINEC also result 2, the coefficient
//      rows (n x 5, or n x 9 for a parametric fit), and result 3, the end angles in
//      degrees (1 x 2).
// Memory: the work area and, for SPLINEC, the coefficient and end-derivative buffers
//      (host_alloc), all released before returning, whatever the outcome.
// Codes: 0 kHostOk;
//      1 kHostNoMemory: the work area or a result not obtained (SPLINEC: after
//        everything else is done);
//      11 kHostBadArgument: an argument of wrong shape or invalid value (a vertical end
//        angle for a function y(x); data beyond what the arithmetic can fit, after a
//        note);
//      13 kHostNotNumeric; 14 kHostNotCharacter (type);
//      18 kHostTooManyPoints: nout too large;
//      101 kHostMessageIssued: after message 91 kMsgDataColumns, 98 kMsgMissingValues
//        or 93 kMsgTooFewPoints, or after the notes of an interpolating periodic fit
//        whose ends do not close.
//      Message 92 kMsgXNotIncreasing is issued on success when x does not increase: the
//      fit goes on as a parametric one.
int32_t KORCALL spline_entry(MatrixArg* const* inputs, const int32_t* count);
int32_t KORCALL splinec_entry(MatrixArg* const* inputs, const int32_t* count);

// SPLINEV(points, coeff [, delta or grid] [, nout]): evaluates SPLINEC's coefficient
// rows on an even grid, a grid of given step or a given list of abscissae; points
// outside the knots get the host's missing value.
// In:  the input descriptors (coeff; delta or grid and nout optional, null when
//      omitted) and the count of positions supplied.
// Out: the function value, nout x 2: (abscissa, value) for a function y(x), (x, y) for
//      a parametric curve.
// Memory: one host block for the checked copy of coeff, the grid and the values,
//      released before returning, whatever the outcome.
// Codes: 0 kHostOk; 1 kHostNoMemory; 5 kHostDeltaAndNout: both given;
//      11 kHostBadArgument: coeff absent or not 5 or 9 columns;
//      13 kHostNotNumeric (after a note naming the argument);
//      15 kHostNoutNotScalar: nout with more than one element;
//      17 kHostMissingValues; 18 kHostTooManyPoints: nout too large;
//      19 kHostOutsideDomain (after host_arg_error names the argument): nout below 2,
//        delta too small, coeff without rows, knots or abscissae not ascending.
int32_t KORCALL splinev_entry(MatrixArg* const* inputs, const int32_t* count);

// Validates the SPLINE/SPLINEC arguments in a fixed order, settles the options, obtains
// and carves the work area and creates result 1 (parse_args.cpp).
// In:  the input descriptors (data, smooth, delta, nout, type, slope; omitted ones
//      null), the count of positions supplied, with_coefficients (1 for SPLINEC).
// Out: job and work filled; result 1 created (nout x 2); for SPLINEC the coefficient
//      and end-derivative buffers obtained and cleared.
// Memory: work->area (host_alloc), and for SPLINEC work->coef and work->end_slopes;
//      the caller releases all three on every path.
// Codes: 0 kHostOk; 1 kHostNoMemory; 11 kHostBadArgument (shape or value, also a
//      vertical end angle for a function y(x)); 13 kHostNotNumeric; 14
//      kHostNotCharacter; 18 kHostTooManyPoints; 101 kHostMessageIssued after message
//      91 kMsgDataColumns or 98 kMsgMissingValues.
int32_t parse_spline_args(MatrixArg* const* inputs, int32_t count, SplineJob* job,
                          SplineWork* work, int32_t with_coefficients);

// Finds a pattern in a text of the type argument (parse_args.cpp).
// In:  text[0 .. length-1]; pattern[0 .. pattern_length-1], or a NUL-terminated
//      pattern when pattern_length is negative.
// Out: the position of the first occurrence of pattern in text; 0 for an empty
//      pattern; -1 when it does not occur.  An answer, not a status.
// Memory: none.  Codes: none.
int32_t find_text(const char* text, int32_t length, const char* pattern,
                  int32_t pattern_length);

// Reduces the data rows to distinct knots (check_data.cpp).
// In:  job (n rows, data, weighted, parametric, smoothing, periodic).
// Out: work->t (parametric), x, y, w (smoothing) for each distinct point; job->n set
//      to the number of distinct points.  Rows without positive weight are absorbed by
//      the point before them; rows on the knot already open are merged.
// Memory: none.
// Codes: 0 kHostOk; 101 kHostMessageIssued after message 93 kMsgTooFewPoints, or after
//      the two notes of an interpolating periodic fit whose ends do not close.
int32_t check_spline_data(SplineJob* job, SplineWork* work);

// Refuses data whose curve the doubles cannot hold (check_scale.cpp): the range of the
// values (of both coordinates for a parametric fit) over the cube of the knot range
// below the smallest normal double, where the cubic coefficients would underflow.
// In:  job and work after a successful check_spline_data.
// Out: nothing.
// Memory: none.
// Codes: 0 kHostOk; 11 kHostBadArgument after a note.
int32_t check_spline_scale(const SplineJob* job, const SplineWork* work);

// Runs the solver(s) for the job and emits curve, coefficients and end derivatives
// (fit_spline.cpp).  The smoothing spline minimises the weighted residual sum of
// squares plus smooth/2 times the integral of the squared second derivative, solved
// for the second derivatives as a pentadiagonal system (Reinsch, 1967, Numerische
// Mathematik 10, 177-183).
// In:  job and work after a successful check_spline_data.
// Out: the coefficients and smoothed values in work, the fitted curve, and for SPLINEC
//      the coefficient rows and end derivatives.  Smoothing: the weights become sigma
//      in their own storage (work->sigma; work->w is null afterwards).
// Memory: none beyond work->scratch.
// Codes: none (it cannot fail once the data are checked).
void fit_spline(SplineJob* job, SplineWork* work);

// Writes the output of one solved pass (emit_curve.cpp).
// In:  job (n, nout, delta, parametric, periodic, smoothing), work with the knots,
//      values and quadratic coefficients of the pass; x_pass 1 only for the x(t) pass
//      of a parametric fit, else 0.
// Out: the pass's column of work->fitted (and column 0, the abscissae, for a function
//      y(x)); when work->coef is present, the pass's coefficient columns and
//      work->end_slopes[0..1].
// Memory: none.  Codes: none.
void emit_curve(const SplineJob* job, SplineWork* work, int32_t x_pass);

}  // namespace korcurve
