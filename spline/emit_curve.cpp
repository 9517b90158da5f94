// Output of one solved pass: the fitted curve on the even grid, and for SPLINEC the
// coefficient rows and the end derivatives.
//
// In:  job (n, nout, delta, parametric, periodic, smoothing), work with the knots,
//      values and quadratic coefficients of the pass (x_pass: 1 for the x(t) pass of a
//      parametric fit, else 0).
// Out: the pass's column of work->fitted (and column 0 for an ordinary fit); when
//      work->coef is present, the pass's coefficient columns and work->end_slopes[0..1].
// Memory: none.  Codes: none.
//
// On [u_i, u_i+1] with s = u - u_i the spline is a_i + b_i s + c_i s^2 + d_i s^3.  The
// slope b_i is the solver's own where it gives one (work->slopes): formed from the values
// as (a_i+1 - a_i) / h_i it would lose eps |a| / h_i beside a very short interval.
#include <cstdint>

#include "spline/spline.h"

namespace korcurve {

namespace {

struct PassInputs {
    const double* u;  // knots
    const double* a;  // values at the knots
    const double* c;  // half the second derivatives at the knots
    int32_t column;   // column of fitted written with the curve's values
    int32_t first_coefficient;  // column of a in the coefficient rows (1 or 5)
};

PassInputs choose_inputs(const SplineJob* job, const SplineWork* work, int32_t x_pass) {
    PassInputs in;
    if (!job->parametric) {
        in.u = work->x;
        in.a = job->smoothing ? work->ys : work->y;
        in.c = work->yc;
        in.column = 1;
        in.first_coefficient = 1;
    } else if (x_pass) {
        in.u = work->t;
        in.a = job->smoothing ? work->xs : work->x;
        in.c = work->xc;
        in.column = 0;
        in.first_coefficient = 1;
    } else {
        in.u = work->t;
        in.a = job->smoothing ? work->ys : work->y;
        in.c = work->yc;
        in.column = 1;
        in.first_coefficient = 5;
    }
    return in;
}

// One coefficient row: the knot (in the first group only), a, b, c, d.
void write_coefficients(double* row, const PassInputs& in, double u, double a, double b, double c,
                        double d) {
    if (in.first_coefficient == 1) row[0] = u;
    row[in.first_coefficient] = a;
    row[in.first_coefficient + 1] = b;
    row[in.first_coefficient + 2] = c;
    row[in.first_coefficient + 3] = d;
}

// The end slope at the last knot and the last coefficient row, from the last interval's
// slope b, cubic coefficient d and length h.  A periodic curve's last row repeats the
// first and keeps only its knot.
void emit_last_knot(const SplineJob* job, SplineWork* work, const PassInputs& in, int32_t x_pass,
                    double b, double d, double h) {
    const int32_t n = job->n;
    const int32_t columns = job->parametric ? 9 : 5;
    const double ci = in.c[n - 2];
    work->end_slopes[1] =
        work->slopes != nullptr ? work->slopes[n - 1] : b + (2.0 * ci + 3.0 * d * h) * h;
    double* last = work->coef + static_cast<size_t>(n - 1) * columns;
    if (!job->periodic) {
        write_coefficients(last, in, in.u[n - 1], in.a[n - 1], work->end_slopes[1], in.c[n - 1], 0.0);
    } else if (!x_pass) {
        last[0] = in.u[n - 1];
    }
}

}  // namespace

void emit_curve(const SplineJob* job, SplineWork* work, int32_t x_pass) {
    const PassInputs in = choose_inputs(job, work, x_pass);
    const int32_t n = job->n;
    const int32_t nout = job->nout;
    const int32_t columns = job->parametric ? 9 : 5;
    const bool ordinary = !job->parametric;
    double* fitted = work->fitted;
    double* coef = work->coef;

    double g = in.u[0];
    int32_t k = 0;
    double h = 0.0;
    double b = 0.0;
    double d = 0.0;
    for (int32_t i = 0; i < n - 1; ++i) {
        const double ui = in.u[i];
        const double ai = in.a[i];
        const double ci = in.c[i];
        h = in.u[i + 1] - ui;
        d = (in.c[i + 1] - ci) / (3.0 * h);
        b = work->slopes != nullptr ? work->slopes[i] : (in.a[i + 1] - ai) / h - (d * h + ci) * h;

        if (coef != nullptr) {
            if (i == 0) work->end_slopes[0] = b;
            write_coefficients(coef + static_cast<size_t>(i) * columns, in, ui, ai, b, ci, d);
        }

        if (in.u[i + 1] >= g && k < nout) {
            do {
                double* point = fitted + static_cast<size_t>(k) * 2;
                if (ordinary) point[0] = g;
                const double s = g - ui;
                point[in.column] = ((d * s + ci) * s + b) * s + ai;
                ++k;
                g = g + job->delta;
            } while (g < in.u[i + 1] && k < nout);
        }
    }

    // The last knot itself, when the grid stopped short of it.
    if (k < nout) {
        double* point = fitted + static_cast<size_t>(k) * 2;
        if (ordinary) point[0] = in.u[n - 1];
        point[in.column] = in.a[n - 1];
    }

    if (coef != nullptr) emit_last_knot(job, work, in, x_pass, b, d, h);
}

}  // namespace korcurve
