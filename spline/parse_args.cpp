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

#include "host/host_services.h"
#include "host/missing.h"
#include "spline/spline.h"

namespace {

constexpr double kSmoothingThreshold = 1.1102230246251570e-16;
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
    return d;
}

// Bytes for count vectors of n doubles plus extra; 0 when that does not fit a size_t.
size_t vector_bytes(int32_t n, int32_t count, uint64_t extra) {
    const uint64_t bytes = static_cast<uint64_t>(n) * static_cast<uint64_t>(count) * 8u + extra;
    if (bytes > SIZE_MAX) return 0;
    return static_cast<size_t>(bytes);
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

// An end angle of an ordinary fit within 0.01 degree of vertical, after bringing it
// into (-90, 90] as the engine does.
bool steep_angle(double degrees) {
    const double r = std::fmod(degrees + 90.0, 180.0);
    const double angle = r > 0.0 ? r - 90.0 : r + 90.0;
    return std::fabs(angle) >= 89.99;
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

    // data
    if (!present(inputs, count, 1)) return 11;
    const MatrixArg* data = inputs[0];
    if (!is_numeric(data)) return 13;
    if (data->columns != 2 && data->columns != 3) {
        const unsigned char* name = data->name;
        const int32_t name_length = name != nullptr ? name[0] : 0;
        host_error_with_name(91, name_length,
                             name != nullptr ? reinterpret_cast<const char*>(name + 1) : "");
        return 101;
    }
    job->weighted = data->columns == 3 ? 1 : 0;
    job->n = data->rows > 0 ? data->rows : 0;
    job->data = static_cast<const double*>(data->data);
    if (job->data == nullptr) job->n = 0;

    // smooth
    if (present(inputs, count, 2)) {
        const MatrixArg* arg = inputs[1];
        if (!is_numeric(arg)) return 13;
        if (!is_scalar(arg)) return 11;
        const double value = first_number(arg);
        if (is_missing(value) || value < 0.0) return 11;
        job->smooth = value;
        job->smoothing = value > kSmoothingThreshold ? 1 : 0;
    }

    // delta
    if (present(inputs, count, 3)) {
        const MatrixArg* arg = inputs[2];
        if (!is_numeric(arg)) return 13;
        if (!is_scalar(arg)) return 11;
        const double value = first_number(arg);
        job->delta = value;
        if (is_missing(value) || !(value > 0.0)) return 11;
    }

    // nout
    if (present(inputs, count, 4)) {
        const MatrixArg* arg = inputs[3];
        if (!is_numeric(arg)) return 13;
        const bool has_element = arg->rows > 0 && arg->columns > 0 && arg->data != nullptr;
        if (has_element) {
            const double value = first_number(arg);
            if (!is_missing(value) && value > kLargestCount) return 18;
        }
        if (!is_scalar(arg)) return 11;
        const double value = first_number(arg);
        // Compared before truncating, so that no value out of range is converted.
        if (is_missing(value) || !(value >= 1.0)) return 11;
        job->nout = static_cast<int32_t>(value);
        if (job->delta != 0.0) host_note("Note:The nout parameter will override the delta parameter");
        job->delta = 0.0;
    }

    // type
    bool type_given = false;
    if (present(inputs, count, 5)) {
        MatrixArg* arg = inputs[4];
        if (arg->type != kMatrixCharacter) return 14;
        if (arg->columns > 2 || arg->rows > 1) return 11;
        if (arg->columns < 1 || arg->rows < 1 || arg->data == nullptr) return 11;
        char* element = static_cast<char*>(arg->data);
        const int32_t length = arg->element_length;
        const int32_t ends = element_keyword(element, length, "PE", "ZE");
        if (ends == 0) return 11;
        job->periodic = ends == 1 ? 1 : 0;
        job->parametric = 0;
        type_given = true;
        if (arg->columns == 2) {
            const int32_t form = element_keyword(element + (length > 0 ? length : 0), length, "N", "P");
            if (form == 0) return 11;
            job->parametric = form == 2 ? 1 : 0;
        }
    }

    // slope
    if (present(inputs, count, 6)) {
        const MatrixArg* arg = inputs[5];
        if (!is_numeric(arg)) return 13;
        if (arg->rows != 1 || arg->columns != 2 || arg->data == nullptr) return 11;
        const double* angles = static_cast<const double*>(arg->data);
        // A missing angle would turn the whole curve into missing values.
        if (is_missing(angles[0]) || is_missing(angles[1])) return 11;
        job->slope_angle[0] = angles[0];
        job->slope_angle[1] = angles[1];
        job->slopes_given = 1;
        if (type_given) host_note("Note:The slope parameter will override the type paramter");
        job->periodic = 0;
    }

    // Missing x or y; then x must increase (or stay equal when smoothing) for a
    // function y(x), otherwise the data are fitted as a parametric curve.
    DataScan scan;
    scan_rows(job, &scan);
    if (scan.missing) {
        host_error(98);
        return 101;
    }
    double length = scan.length;
    if (scan.out_of_order) {
        host_error(92);
        job->parametric = 1;
        length = total_length(job);
    }

    // A function y(x) cannot end in a vertical tangent: its end derivative would be
    // the largest double, and the whole curve would overflow.
    if (job->slopes_given && !job->parametric &&
        (steep_angle(job->slope_angle[0]) || steep_angle(job->slope_angle[1]))) {
        return 11;
    }

    // Output grid.  A step so small that the point count leaves the 32-bit range is
    // refused like an nout that is too large.
    if (job->delta > 0.0) {
        const double points = length / job->delta + 1.0;
        if (!(points < kLargestCount + 1.0)) return 18;
        job->nout = static_cast<int32_t>(points);
    } else {
        job->delta = length / static_cast<double>(job->nout - 1 > 1 ? job->nout - 1 : 1);
    }

    // Work area.  A size beyond the address range is refused, not wrapped.
    const size_t area_bytes = vector_bytes(job->n, area_vectors(job), kAreaSlack);
    if (area_bytes == 0) return 1;
    void* area = nullptr;
    host_alloc(&area, area_bytes);
    if (area == nullptr) return 1;
    work->area = static_cast<double*>(area);

    work->fitted = host_result_alloc(1, job->nout, 2);
    if (work->fitted == nullptr) return 1;

    if (with_coefficients) {
        // Both buffers have the size of the coefficient rows, and at least room for the
        // two end derivatives, which are written even when data has no row.
        const int32_t columns = job->parametric ? 9 : 5;
        const size_t row_bytes = vector_bytes(job->n, columns, 0);
        if (job->n > 0 && row_bytes == 0) return 1;
        const size_t buffer_bytes = job->n > 0 ? row_bytes : 16;
        void* coef = nullptr;
        void* slopes = nullptr;
        host_alloc(&coef, buffer_bytes);
        if (coef != nullptr) host_alloc(&slopes, buffer_bytes);
        if (coef == nullptr || slopes == nullptr) {
            host_free(&coef);
            host_free(&slopes);
            return 1;
        }
        work->coef = static_cast<double*>(coef);
        work->end_slopes = static_cast<double*>(slopes);
        std::memset(work->coef, 0, buffer_bytes);
        work->end_slopes[0] = 0.0;
        work->end_slopes[1] = 0.0;
        work->fitted = host_result_data(1);
    }

    // Matrices may have moved during the allocations.
    job->data = static_cast<const double*>(inputs[0]->data);
    carve_area(job, work);
    return 0;
}
