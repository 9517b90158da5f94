// SPLINE(fitted, data [, smooth] [, delta] [, nout] [, type] [, slope]) and
// SPLINEC(fitted, coeff, endslopes, data [, ...the same options]).
//
// In:  the input descriptors (data first; omitted options null) and the count of
//      positions supplied.
// Out: result 1, the fitted curve (nout x 2); SPLINEC also result 2, the coefficient
//      rows (n x 5, or n x 9 for a parametric fit), and result 3, the end angles in
//      degrees (1 x 2).
// Memory: the work area and, for SPLINEC, the coefficient and end-derivative buffers,
//      all released before returning, whatever the outcome.
// Codes: those of parse_spline_args, check_spline_data and check_spline_scale; 11
//      after a note when the data lie beyond what the arithmetic can fit (results not
//      all numbers); SPLINEC returns 1 when result 2 or 3 is not obtained, after doing
//      everything else.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/host_services.h"
#include "host/status_codes.h"
#include "spline/spline.h"
#include "numeric/elementary.h"

namespace korcurve {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

void release_spline_work(SplineWork* work) {
    void* block = work->coef;
    host_free(&block);
    work->coef = nullptr;
    block = work->end_slopes;
    host_free(&block);
    work->end_slopes = nullptr;
    block = work->area;
    host_free(&block);
    work->area = nullptr;
}

// Copies doubles into a new numeric result; 1 when the host gives none.
int32_t deliver_result(int32_t number, int32_t rows, int32_t columns, const double* values) {
    double* result = host_result_alloc(number, rows, columns);
    if (result == nullptr) return kHostNoMemory;
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    if (count > 0) std::memcpy(result, values, count * sizeof(double));
    return kHostOk;
}

// Direction of the curve at both ends in degrees, from the end derivatives the engine
// left: dy/dx for an ordinary fit; y'(t) in end_slopes and x'(t) in slope_angle for a
// parametric one.
void end_angles(const SplineJob* job, SplineWork* work) {
    for (int32_t k = 0; k < 2; ++k) {
        const double along_x = job->parametric ? job->slope_angle[k] : 1.0;
        work->end_slopes[k] = kor_atan2(work->end_slopes[k], along_x) * kDegreesPerRadian;
    }
}

bool all_finite(const double* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// The curve, and for SPLINEC the coefficients and end angles, are numbers wherever the
// fit succeeds.  Data so large or so far apart that the arithmetic leaves the range of
// doubles would give missing values instead: such a call is refused with 11 (an
// argument with an invalid value), after a note that says why.
int32_t check_numbers(const SplineJob* job, const SplineWork* work) {
    bool finite = all_finite(work->fitted, static_cast<size_t>(job->nout) * 2);
    if (work->coef != nullptr) {
        const size_t columns = job->parametric ? 9 : 5;
        finite = finite && all_finite(work->coef, static_cast<size_t>(job->n) * columns) &&
                 all_finite(work->end_slopes, 2);
    }
    if (finite) return kHostOk;
    host_note("Note:The data are too large or too far apart to be fitted in double precision.");
    return kHostBadArgument;
}

}  // namespace

int32_t KORCALL spline_entry(MatrixArg* const* inputs, const int32_t* count) {
    SplineJob job{};
    SplineWork work{};
    job.want_coefficients = 0;
    int32_t rc = parse_spline_args(inputs, *count, &job, &work, 0);
    if (rc == kHostOk) rc = check_spline_data(&job, &work);
    if (rc == kHostOk) rc = check_spline_scale(&job, &work);
    if (rc == kHostOk) {
        work.coef = nullptr;
        fit_spline(&job, &work);
        rc = check_numbers(&job, &work);
    }
    release_spline_work(&work);
    return rc;
}

int32_t KORCALL splinec_entry(MatrixArg* const* inputs, const int32_t* count) {
    SplineJob job{};
    SplineWork work{};
    job.want_coefficients = 1;
    int32_t rc = parse_spline_args(inputs, *count, &job, &work, 1);
    if (rc == kHostOk) rc = check_spline_data(&job, &work);
    if (rc == kHostOk) rc = check_spline_scale(&job, &work);
    if (rc == kHostOk) {
        fit_spline(&job, &work);
        end_angles(&job, &work);
        rc = check_numbers(&job, &work);
    }
    if (rc == kHostOk) {
        const int32_t columns = job.parametric ? 9 : 5;
        if (deliver_result(2, job.n, columns, work.coef) != kHostOk) rc = kHostNoMemory;
        if (deliver_result(3, 1, 2, work.end_slopes) != kHostOk) rc = kHostNoMemory;
    }
    release_spline_work(&work);
    return rc;
}

}  // namespace korcurve
