// Engine driver of SPLINE and SPLINEC: prepares weights and end derivatives, runs the
// matching solver once (y(x)) or twice with one factorisation (x(t), then y(t)), and
// lets emit_curve write the results after each solve.
//
// In:  job and work after a successful check_spline_data (n >= 2 distinct points,
//      strictly increasing knots).
// Out: work->yc (and xc), ys (and xs) when smoothing, the fitted curve, and for SPLINEC
//      the coefficient rows and end derivatives.  Smoothing: the weights become
//      work->sigma = smooth / w in their own storage, and work->w is null from then
//      on; job->slope_angle and job->end_slope are rewritten.  After a
//      parametric SPLINEC fit slope_angle holds x'(t) and end_slopes y'(t) at both ends.
// Memory: the solvers use work->scratch.  Codes: none (all checks precede it).
#include <cmath>
#include <cstdint>

#include "spline/closing_point.h"
#include "spline/end_angle.h"
#include "spline/spline.h"
#include "spline/spline_solvers.h"
#include "numeric/elementary.h"

namespace korcurve {

namespace {

constexpr double kLargestDouble = 1.7976931348623157e308;

int32_t end_kind(const SplineJob* job) {
    if (job->periodic) return kEndPeriodic;
    if (job->slopes_given) return kEndClamped;
    return kEndNatural;
}

// Angles of an ordinary fit are brought into (-90, 90] and turned into dy/dx; a
// tangent steeper than 89.99 degrees gives the largest double.
void ordinary_end_slopes(SplineJob* job) {
    for (int32_t k = 0; k < 2; ++k) {
        job->slope_angle[k] = ordinary_end_angle(job->slope_angle[k]);
        if (vertical_end_angle(job->slope_angle[k])) {
            job->end_slope[k] = kLargestDouble;
        } else {
            job->end_slope[k] = kor_tan(end_angle_radians(job->slope_angle[k]));
        }
    }
}

// The unit tangent of a parametric fit, one coordinate at a time.
void unit_tangent_x(SplineJob* job) {
    for (int32_t k = 0; k < 2; ++k) job->end_slope[k] = kor_cos(end_angle_radians(job->slope_angle[k]));
}

void unit_tangent_y(SplineJob* job) {
    for (int32_t k = 0; k < 2; ++k) job->end_slope[k] = kor_sin(end_angle_radians(job->slope_angle[k]));
}

// sigma_i = smooth / w_i, written over the weights: from here on the vector is
// work->sigma, and work->w no longer names it.
void weights_become_sigma(const SplineJob* job, SplineWork* work) {
    const double* knots = job->parametric ? work->t : work->x;
    weights_to_sigma(knots, job->n, job->periodic, job->smooth, work->w);
    work->sigma = work->w;
    work->w = nullptr;
}

// One solve of the job's kind on knots u and values v; g receives smoothed values.
void solve_pass(const SplineJob* job, SplineWork* work, int32_t kind, const double* u,
                const double* v, double* g, double* c, int32_t first) {
    const double* ends = job->slopes_given ? job->end_slope : nullptr;
    work->slopes = nullptr;
    if (!job->smoothing) {
        interp_spline(u, v, job->n, kind, job->end_slope, c, work->scratch, first);
    } else {
        work->slopes =
            smooth_spline_checked(u, v, job->n, work->sigma, kind, ends, g, c, work->scratch, first);
    }
}

}  // namespace

void fit_spline(SplineJob* job, SplineWork* work) {
    const int32_t kind = end_kind(job);

    if (job->smoothing) {
        if (job->periodic) fold_closing_point(work->w, work->x, work->y, job->n - 1, job->parametric != 0);
        weights_become_sigma(job, work);
    }

    if (!job->parametric) {
        if (job->slopes_given) ordinary_end_slopes(job);
        solve_pass(job, work, kind, work->x, work->y, work->ys, work->yc, 1);
        emit_curve(job, work, 0);
        return;
    }

    // x(t), then y(t) with the factors of the first solve.
    if (job->slopes_given) unit_tangent_x(job);
    solve_pass(job, work, kind, work->t, work->x, work->xs, work->xc, 1);
    emit_curve(job, work, 1);

    if (job->slopes_given) unit_tangent_y(job);
    if (job->want_coefficients) {
        job->slope_angle[0] = work->end_slopes[0];
        job->slope_angle[1] = work->end_slopes[1];
    }
    solve_pass(job, work, kind, work->t, work->y, work->ys, work->yc, 0);
    emit_curve(job, work, 0);
}

}  // namespace korcurve
