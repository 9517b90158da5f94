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

// Vectors of one call.  All but the last three lie in `area`.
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
};

// Entry functions registered in the routine table.
int32_t KORCALL spline_entry(MatrixArg* const* inputs, const int32_t* count);
int32_t KORCALL splinec_entry(MatrixArg* const* inputs, const int32_t* count);
int32_t KORCALL splinev_entry(MatrixArg* const* inputs, const int32_t* count);

// Validates the SPLINE/SPLINEC arguments, settles the options, obtains and carves the
// work area and creates result 1.  Returns 0 or a host return code.
int32_t parse_spline_args(MatrixArg* const* inputs, int32_t count, SplineJob* job,
                          SplineWork* work, int32_t with_coefficients);

// Position of the first occurrence of pattern in text, or -1.  A negative
// pattern_length means the pattern is NUL-terminated.
int32_t find_text(const char* text, int32_t length, const char* pattern,
                  int32_t pattern_length);

// Reduces the data rows to distinct knots (t, x, y, w) and sets job->n.  Returns 0, or
// 101 after issuing its message or notes.
int32_t check_spline_data(SplineJob* job, SplineWork* work);

// Runs the solver(s) for the job and emits curve, coefficients and end derivatives.
// Smoothing: the weights become sigma in their own storage (work->sigma; work->w is
// null afterwards).
void fit_spline(SplineJob* job, SplineWork* work);

// Writes the fitted curve (and, when work->coef is present, the coefficient rows and
// end derivatives) of one solved pass.  x_pass is 1 only for the x(t) pass.
void emit_curve(const SplineJob* job, SplineWork* work, int32_t x_pass);

}  // namespace korcurve
