// Data checks of SPLINE and SPLINEC: turn the data rows into the knots of the spline.
//
// In:  job (n rows, data, weighted, parametric, smoothing, periodic).
// Out: work->t (parametric), x, y, w (smoothing) for each distinct point; job->n set
//      to the number of distinct points.  Rows without positive weight are absorbed by
//      the point before them; rows on the knot already open are merged (weighted mean
//      of y when smoothing, else the first row's y).
// Memory: none.
// Codes: 0; 101 after message 93 (fewer than two points) or after the two notes of
//      an interpolating periodic fit whose ends do not close.
#include <cmath>
#include <cstdint>

#include "host/host_services.h"
#include "host/missing.h"
#include "host/status_codes.h"
#include "spline/spline.h"

namespace korcurve {

namespace {

// Weight of a row: 1 without a weight column; a missing or negative weight counts 0.
double row_weight(const SplineJob* job, const double* row) {
    if (!job->weighted) return 1.0;
    const double weight = row[2];
    if (is_missing(weight) || weight < 0.0) return 0.0;
    return weight;
}

// The ends differ when they are further apart than 1e-12 of the larger magnitude.
bool ends_differ(double first, double last) {
    return std::fabs(first - last) > 1e-12 * std::fmax(std::fabs(first), std::fabs(last));
}

struct PointGroup {
    double x0;            // coordinates of the group's first row
    double y0;
    double weight;        // sum of the weights merged
    double weighted_y;    // sum of weight * y
};

void write_point(const SplineJob* job, SplineWork* work, int32_t m, const PointGroup* group,
                 double chord) {
    if (job->parametric) work->t[m] = chord;
    work->x[m] = group->x0;
    if (job->smoothing) {
        work->w[m] = group->weight;
        work->y[m] = group->weighted_y / group->weight;
    } else {
        work->y[m] = group->y0;
    }
}

// The first row with positive weight (rows before it have nothing to be absorbed into).
int32_t first_weighted_row(const SplineJob* job, int32_t stride) {
    int32_t first = 0;
    if (job->weighted) {
        while (first < job->n &&
               !(row_weight(job, job->data + static_cast<size_t>(first) * stride) > 0.0)) {
            ++first;
        }
    }
    return first;
}

// Distance of a row from the knot already open: along x, or along the chord of a
// parametric curve; 0 for a row without weight, which the open knot absorbs.
double distance_from_group(const SplineJob* job, const PointGroup* group, const double* row,
                           double weight) {
    if (weight == 0.0) return 0.0;
    const double dx = row[0] - group->x0;
    if (!job->parametric) return dx;
    const double dy = row[1] - group->y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Walks the rows from `first`, writing one point per distinct knot; returns the count.
int32_t merge_rows(const SplineJob* job, SplineWork* work, int32_t first, int32_t stride) {
    const double* row = job->data + static_cast<size_t>(first) * stride;
    PointGroup group;
    group.x0 = row[0];
    group.y0 = row[1];
    group.weight = row_weight(job, row);
    group.weighted_y = group.weight * row[1];
    double chord = 0.0;
    int32_t m = 0;

    for (int32_t i = first + 1; i < job->n; ++i) {
        row = job->data + static_cast<size_t>(i) * stride;
        const double weight = row_weight(job, row);
        const double distance = distance_from_group(job, &group, row, weight);
        if (distance > 0.0) {
            write_point(job, work, m, &group, chord);
            chord = chord + distance;
            group.x0 = row[0];
            group.y0 = row[1];
            group.weight = 0.0;
            group.weighted_y = 0.0;
            ++m;
        }
        group.weighted_y = group.weighted_y + weight * row[1];
        group.weight = group.weight + weight;
    }
    write_point(job, work, m, &group, chord);
    return m + 1;
}

// An interpolating periodic fit needs data whose ends close: the two notes otherwise.
int32_t check_closure(const SplineJob* job, const SplineWork* work) {
    if (!job->periodic || job->smoothing) return kHostOk;
    const int32_t last = job->n - 1;
    if (job->parametric && ends_differ(work->x[0], work->x[last])) {
        host_note("Error: A periodic parametric spline was requested");
        host_note("       and the points do not describe a closed curve.");
        return kHostMessageIssued;
    }
    if (ends_differ(work->y[0], work->y[last])) {
        host_note("Error: A periodic spline was requested");
        host_note("       and the end points do not match.");
        return kHostMessageIssued;
    }
    return kHostOk;
}

}  // namespace

int32_t check_spline_data(SplineJob* job, SplineWork* work) {
    const int32_t stride = job->weighted ? 3 : 2;
    const int32_t first = first_weighted_row(job, stride);
    if (job->n - first < 2) {
        host_error(kMsgTooFewPoints);
        return kHostMessageIssued;
    }
    job->n = merge_rows(job, work, first, stride);
    if (job->n < 2) {
        host_error(kMsgTooFewPoints);
        return kHostMessageIssued;
    }
    return check_closure(job, work);
}

}  // namespace korcurve
