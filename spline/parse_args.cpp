// Argument parser of SPLINE and SPLINEC: validates the inputs in a fixed order, settles
// the options, sizes and carves the work area and creates the fitted-curve result.
//
// In:  the input descriptors (data, smooth, delta, nout, type, slope; omitted ones
//      null), the count of positions supplied, with_coefficients (1 for SPLINEC).
// Out: job and work filled; result 1 created (nout x 2); for SPLINEC the coefficient
//      and end-derivative buffers obtained and cleared.
// Memory: work->area (host_alloc), and for SPLINEC work->coef and work->end_slopes;
//      the caller releases all three on every path (release_spline_work).
// Codes: 0; 1 memory; 11 shape or value (also a vertical end angle for a function
//      y(x)); 13 not numeric; 14 not character;
//      18 too many output points; 101 after message 91 or 98.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/checked_size.h"
#include "host/host_services.h"
#include "host/missing.h"
#include "host/status_codes.h"
#include "spline/end_angle.h"
#include "spline/spline.h"
#include "spline/spline_solvers.h"
#include "numeric/precision.h"

namespace korcurve {

namespace {

constexpr double kLargestCount = 2147483647.0;
constexpr int32_t kDefaultPoints = 200;

// Bytes of the work area beyond its vectors of n doubles.
constexpr uint64_t kAreaSlack = 20;

bool present(MatrixArg* const* inputs, int32_t count, int32_t position) {
    return count >= position && inputs[position - 1] != nullptr;
}

bool is_numeric(const MatrixArg* arg) { return arg->type == kMatrixNumeric; }

bool is_scalar(const MatrixArg* arg) {
    return arg->rows == 1 && arg->columns == 1 && arg->data != nullptr;
}

double first_number(const MatrixArg* arg) { return static_cast<const double*>(arg->data)[0]; }

// The one number of a numeric 1 x 1 argument, or the code that refuses the argument.
int32_t numeric_scalar(const MatrixArg* arg, double* value) {
    if (!is_numeric(arg)) return kHostNotNumeric;
    if (!is_scalar(arg)) return kHostBadArgument;
    *value = first_number(arg);
    return kHostOk;
}

// Converts one text element to capitals in place and reports whether it holds the
// first keyword (1), else the second (2), else neither (0).
int32_t element_keyword(char* text, int32_t length, const char* first, const char* second) {
    if (length > 0) host_upcase(text, length);
    if (find_text(text, length, first, -1) >= 0) return 1;
    if (find_text(text, length, second, -1) >= 0) return 2;
    return 0;
}

// Vectors of n doubles in the work area: 5 to start; parametric fits 7 + smoothing;
// smoothing adds parametric + 3; periodic adds smoothing + 1.
int32_t area_vectors(const SplineJob* job) {
    int32_t d = 5;
    if (job->parametric) d = 7 + job->smoothing;
    if (job->smoothing) d = d + job->parametric + 3;
    if (job->periodic) d = d + job->smoothing + 1;
    // Smoothing: room for the orthogonal check beside the band solver's scratch.
    if (job->smoothing) d = d + kCheckedSmoothingScratchPerKnot - 3 - 2 * job->periodic;
    return d;
}

// The next n doubles of the area when wanted, else null.
double* take_vector(double** next, size_t n, int32_t wanted) {
    if (!wanted) return nullptr;
    double* vector = *next;
    *next += n;
    return vector;
}

double row_weight(const double* row) { return row[2]; }

bool usable_weight(double weight) { return !is_missing(weight) && weight > 0.0; }

// Distance from the previous usable row: along x for an ordinary fit, the chord for a
// parametric one.
double step_length(const SplineJob* job, const double* row, const double* previous) {
    const double dx = row[0] - previous[0];
    if (!job->parametric) return dx;
    const double dy = row[1] - previous[1];
    return std::sqrt(dx * dx + dy * dy);
}

// Length of the path through the usable rows, in row order; 0 with fewer than two.
double total_length(const SplineJob* job) {
    const int32_t stride = job->weighted ? 3 : 2;
    double length = 0.0;
    const double* previous = nullptr;
    for (int32_t i = 0; i < job->n; ++i) {
        const double* row = job->data + static_cast<size_t>(i) * stride;
        if (job->weighted && !usable_weight(row_weight(row))) continue;
        if (previous != nullptr) length = length + step_length(job, row, previous);
        previous = row;
    }
    return length;
}

struct DataScan {
    int32_t missing;       // some x or y is missing
    int32_t out_of_order;  // ordinary fit: some x does not follow its predecessor
    double length;         // total_length for the fit as parsed so far
};

// One pass over the rows for the three data checks of the parser, so that a long
// data matrix is read once.
void scan_rows(const SplineJob* job, DataScan* scan) {
    const int32_t stride = job->weighted ? 3 : 2;
    scan->missing = 0;
    scan->out_of_order = 0;
    scan->length = 0.0;
    const double* previous = nullptr;
    for (int32_t i = 0; i < job->n; ++i) {
        const double* row = job->data + static_cast<size_t>(i) * stride;
        if (is_missing(row[0]) || is_missing(row[1])) {
            scan->missing = 1;
            return;
        }
        if (i > 0 && !job->parametric && !scan->out_of_order) {
            const double before = row[-stride];
            const bool in_order = job->smoothing ? row[0] >= before : row[0] > before;
            if (!in_order) scan->out_of_order = 1;
        }
        if (job->weighted && !usable_weight(row_weight(row))) continue;
        if (previous != nullptr) scan->length = scan->length + step_length(job, row, previous);
        previous = row;
    }
}

void carve_area(const SplineJob* job, SplineWork* work) {
    const size_t n = static_cast<size_t>(job->n);
    double* next = work->area;
    work->t = take_vector(&next, n, job->parametric);
    work->x = take_vector(&next, n, 1);
    work->y = take_vector(&next, n, 1);
    work->w = take_vector(&next, n, job->smoothing);
    work->yc = take_vector(&next, n, 1);
    work->xc = take_vector(&next, n, job->parametric);
    work->ys = take_vector(&next, n, job->smoothing);
    work->xs = take_vector(&next, n, job->smoothing && job->parametric);
    work->scratch = next;
}


// data: 2 or 3 numeric columns (x, y and a weight).
int32_t read_data(MatrixArg* const* inputs, int32_t count, SplineJob* job) {
    if (!present(inputs, count, 1)) return kHostBadArgument;
    const MatrixArg* data = inputs[0];
    if (!is_numeric(data)) return kHostNotNumeric;
    if (data->columns != 2 && data->columns != 3) {
        const unsigned char* name = data->name;
        const int32_t name_length = name != nullptr ? name[0] : 0;
        host_error_with_name(kMsgDataColumns, name_length,
                             name != nullptr ? reinterpret_cast<const char*>(name + 1) : "");
        return kHostMessageIssued;
    }
    job->weighted = data->columns == 3 ? 1 : 0;
    job->n = data->rows > 0 ? data->rows : 0;
    job->data = static_cast<const double*>(data->data);
    if (job->data == nullptr) job->n = 0;
    return kHostOk;
}

// smooth: a number of at least 0; above kHalfEpsilon it asks for a smoothing spline.
int32_t read_smooth(MatrixArg* const* inputs, int32_t count, SplineJob* job) {
    if (!present(inputs, count, 2)) return kHostOk;
    double value = 0.0;
    const int32_t code = numeric_scalar(inputs[1], &value);
    if (code != kHostOk) return code;
    if (is_missing(value) || value < 0.0) return kHostBadArgument;
    job->smooth = value;
    job->smoothing = value > kHalfEpsilon ? 1 : 0;
    return kHostOk;
}

// delta: a positive spacing of the output points.
int32_t read_delta(MatrixArg* const* inputs, int32_t count, SplineJob* job) {
    if (!present(inputs, count, 3)) return kHostOk;
    double value = 0.0;
    const int32_t code = numeric_scalar(inputs[2], &value);
    if (code != kHostOk) return code;
    job->delta = value;
    if (is_missing(value) || !(value > 0.0)) return kHostBadArgument;
    return kHostOk;
}

// nout: a count of output points of at least 1, truncated; it overrides delta.
int32_t read_nout(MatrixArg* const* inputs, int32_t count, SplineJob* job) {
    if (!present(inputs, count, 4)) return kHostOk;
    const MatrixArg* arg = inputs[3];
    if (!is_numeric(arg)) return kHostNotNumeric;
    const bool has_element = arg->rows > 0 && arg->columns > 0 && arg->data != nullptr;
    if (has_element) {
        const double value = first_number(arg);
        if (!is_missing(value) && value > kLargestCount) return kHostTooManyPoints;
    }
    if (!is_scalar(arg)) return kHostBadArgument;
    const double value = first_number(arg);
    // Compared before truncating, so that no value out of range is converted.
    if (is_missing(value) || !(value >= 1.0)) return kHostBadArgument;
    job->nout = static_cast<int32_t>(value);
    if (job->delta != 0.0) host_note("Note:The nout parameter will override the delta parameter");
    job->delta = 0.0;
    return kHostOk;
}

// type: one or two character elements, the ends (periodic or zero) and the form
// (nonparametric or parametric); upper-cased in place.
int32_t read_type(MatrixArg* const* inputs, int32_t count, SplineJob* job, bool* type_given) {
    if (!present(inputs, count, 5)) return kHostOk;
    MatrixArg* arg = inputs[4];
    if (arg->type != kMatrixCharacter) return kHostNotCharacter;
    if (arg->columns > 2 || arg->rows > 1) return kHostBadArgument;
    if (arg->columns < 1 || arg->rows < 1 || arg->data == nullptr) return kHostBadArgument;
    char* element = static_cast<char*>(arg->data);
    const int32_t length = arg->element_length;
    const int32_t ends = element_keyword(element, length, "PE", "ZE");
    if (ends == 0) return kHostBadArgument;
    job->periodic = ends == 1 ? 1 : 0;
    job->parametric = 0;
    *type_given = true;
    if (arg->columns == 2) {
        const int32_t form = element_keyword(element + (length > 0 ? length : 0), length, "N", "P");
        if (form == 0) return kHostBadArgument;
        job->parametric = form == 2 ? 1 : 0;
    }
    return kHostOk;
}

// slope: the two end angles in degrees; they override periodic ends.
int32_t read_slope(MatrixArg* const* inputs, int32_t count, SplineJob* job, bool type_given) {
    if (!present(inputs, count, 6)) return kHostOk;
    const MatrixArg* arg = inputs[5];
    if (!is_numeric(arg)) return kHostNotNumeric;
    if (arg->rows != 1 || arg->columns != 2 || arg->data == nullptr) return kHostBadArgument;
    const double* angles = static_cast<const double*>(arg->data);
    // A missing angle would turn the whole curve into missing values.
    if (is_missing(angles[0]) || is_missing(angles[1])) return kHostBadArgument;
    job->slope_angle[0] = angles[0];
    job->slope_angle[1] = angles[1];
    job->slopes_given = 1;
    if (type_given) host_note("Note:The slope parameter will override the type paramter");
    job->periodic = 0;
    return kHostOk;
}

// Missing x or y; then x must increase (or stay equal when smoothing) for a function
// y(x), otherwise the data are fitted as a parametric curve.  *length: the length of
// the path through the usable rows for the fit as settled.
int32_t check_rows(SplineJob* job, double* length) {
    DataScan scan;
    scan_rows(job, &scan);
    if (scan.missing) {
        host_error(kMsgMissingValues);
        return kHostMessageIssued;
    }
    *length = scan.length;
    if (scan.out_of_order) {
        host_error(kMsgXNotIncreasing);
        job->parametric = 1;
        *length = total_length(job);
    }
    return kHostOk;
}

// A function y(x) cannot end in a vertical tangent: its end derivative would be the
// largest double, and the whole curve would overflow.
int32_t check_end_angles(const SplineJob* job) {
    if (!job->slopes_given || job->parametric) return kHostOk;
    for (int32_t k = 0; k < 2; ++k) {
        if (vertical_end_angle(ordinary_end_angle(job->slope_angle[k]))) return kHostBadArgument;
    }
    return kHostOk;
}

// Output grid.  A step so small that the point count leaves the 32-bit range is
// refused like an nout that is too large.
int32_t settle_output_grid(SplineJob* job, double length) {
    if (job->delta > 0.0) {
        const double points = length / job->delta + 1.0;
        if (!(points < kLargestCount + 1.0)) return kHostTooManyPoints;
        job->nout = static_cast<int32_t>(points);
    } else {
        job->delta = length / static_cast<double>(job->nout - 1 > 1 ? job->nout - 1 : 1);
    }
    return kHostOk;
}

// The work area and result 1.  A size beyond the address range is refused, not wrapped.
int32_t take_work_area(const SplineJob* job, SplineWork* work) {
    size_t area_bytes = 0;
    if (!checked_bytes(static_cast<uint64_t>(job->n) * static_cast<uint64_t>(area_vectors(job)),
                       sizeof(double), kAreaSlack, &area_bytes)) {
        return kHostNoMemory;
    }
    void* area = nullptr;
    host_alloc(&area, area_bytes);
    if (area == nullptr) return kHostNoMemory;
    work->area = static_cast<double*>(area);
    work->fitted = host_result_alloc(1, job->nout, 2);
    if (work->fitted == nullptr) return kHostNoMemory;
    return kHostOk;
}

// SPLINEC: both buffers have the size of the coefficient rows, and at least room for
// the two end derivatives, which are written even when data has no row.
int32_t take_coefficient_buffers(const SplineJob* job, SplineWork* work) {
    const int32_t columns = job->parametric ? 9 : 5;
    size_t buffer_bytes = 2 * sizeof(double);
    if (job->n > 0 && !checked_bytes(static_cast<uint64_t>(job->n) * static_cast<uint64_t>(columns),
                                     sizeof(double), 0, &buffer_bytes)) {
        return kHostNoMemory;
    }
    void* coef = nullptr;
    void* slopes = nullptr;
    host_alloc(&coef, buffer_bytes);
    if (coef != nullptr) host_alloc(&slopes, buffer_bytes);
    if (coef == nullptr || slopes == nullptr) {
        host_free(&coef);
        host_free(&slopes);
        return kHostNoMemory;
    }
    work->coef = static_cast<double*>(coef);
    work->end_slopes = static_cast<double*>(slopes);
    std::memset(work->coef, 0, buffer_bytes);
    work->end_slopes[0] = 0.0;
    work->end_slopes[1] = 0.0;
    work->fitted = host_result_data(1);
    return kHostOk;
}

}  // namespace

int32_t find_text(const char* text, int32_t length, const char* pattern, int32_t pattern_length) {
    if (pattern_length < 0 && pattern != nullptr) {
        pattern_length = static_cast<int32_t>(std::strlen(pattern));
    }
    if (pattern_length <= 0) return 0;
    if (length == 0) return -1;
    for (int32_t i = 0; i <= length - pattern_length; ++i) {
        if (std::memcmp(text + i, pattern, static_cast<size_t>(pattern_length)) == 0) return i;
    }
    return -1;
}

int32_t parse_spline_args(MatrixArg* const* inputs, int32_t count, SplineJob* job,
                          SplineWork* work, int32_t with_coefficients) {
    *job = SplineJob{};
    job->nout = kDefaultPoints;
    job->want_coefficients = with_coefficients;
    job->slope_angle[1] = 180.0;
    *work = SplineWork{};

    bool type_given = false;
    int32_t code = read_data(inputs, count, job);
    if (code == kHostOk) code = read_smooth(inputs, count, job);
    if (code == kHostOk) code = read_delta(inputs, count, job);
    if (code == kHostOk) code = read_nout(inputs, count, job);
    if (code == kHostOk) code = read_type(inputs, count, job, &type_given);
    if (code == kHostOk) code = read_slope(inputs, count, job, type_given);
    double length = 0.0;
    if (code == kHostOk) code = check_rows(job, &length);
    if (code == kHostOk) code = check_end_angles(job);
    if (code == kHostOk) code = settle_output_grid(job, length);
    if (code == kHostOk) code = take_work_area(job, work);
    if (code == kHostOk && with_coefficients) code = take_coefficient_buffers(job, work);
    if (code != kHostOk) return code;

    // Matrices may have moved during the allocations.
    job->data = static_cast<const double*>(inputs[0]->data);
    carve_area(job, work);
    return kHostOk;
}

}  // namespace korcurve
