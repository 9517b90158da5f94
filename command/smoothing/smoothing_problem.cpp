// Reads the data rows the way SPLINE does for a smoothing fit and reduces them to the
// knots of the fit.
//
// In:  data rows (x, y[, weight]), the type and slope options.
// Out: SmoothingProblem: knots, merged values and weights, end conditions, the number of
//      rows used and the squares of the rows about their knot's value.
// Memory: the problem's vectors, O(rows).  Status: false with a message.
#include "command/smoothing/smoothing_problem.h"

#include <cmath>
#include <cstring>

#include "numeric/elementary.h"

namespace korcmd {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSteepestAngle = 89.99;
constexpr int32_t kFewestRows = 4;
constexpr int32_t kFewestKnots = 3;

// A stored value whose exponent bits are all ones is missing (that includes infinities).
bool missing(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Weight of a row: 1 without a weight column; a missing or negative weight counts 0.
double row_weight(const double* row, int32_t columns) {
    if (columns < 3) return 1.0;
    const double weight = row[2];
    if (missing(weight) || weight < 0.0) return 0.0;
    return weight;
}

// Rows first .. last-1 merged into one knot.
struct Group {
    int64_t first_row;
    int64_t end_row;
    double x0, y0;        // the first row's coordinates
    double weight;        // sum of the rows' weights
    double weighted_y;    // sum of weight * y
    int32_t usable_rows;  // rows of positive weight
};

// Weighted squares of the group's rows about a value, for coordinate k (0: x, 1: y).
double squares_about(const double* data, int32_t columns, int64_t first, int64_t end,
                     int32_t k, double centre) {
    double sum = 0.0;
    for (int64_t r = first; r < end; ++r) {
        const double* row = data + r * columns;
        const double weight = row_weight(row, columns);
        if (weight > 0.0) {
            const double d = row[k] - centre;
            sum += weight * d * d;
        }
    }
    return sum;
}

std::string row_name(int64_t row) { return "row " + std::to_string(row + 1); }

}  // namespace

bool build_smoothing_problem(const double* data, int64_t rows, int32_t columns,
                             const SmoothingRequest& request, SmoothingProblem* problem,
                             std::string* error) {
    *problem = SmoothingProblem();
    if (columns != 2 && columns != 3) {
        *error = "the data need 2 or 3 columns (x, y and optionally a weight), not " +
                 std::to_string(columns);
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        if (missing(data[r * columns]) || missing(data[r * columns + 1])) {
            *error = row_name(r) + " has a missing x or y";
            return false;
        }
    }

    // x out of order makes a fit parametric; equal x is allowed when smoothing.
    bool parametric = request.parametric;
    for (int64_t r = 1; r < rows && !parametric; ++r) {
        if (data[r * columns] < data[(r - 1) * columns]) parametric = true;
    }
    problem->parametric = parametric;
    problem->coordinates = parametric ? 2 : 1;
    problem->ends = request.slopes_given ? SmoothingEnds::clamped
                    : request.periodic   ? SmoothingEnds::periodic
                                         : SmoothingEnds::natural;

    int64_t usable = 0;
    for (int64_t r = 0; r < rows; ++r) usable += row_weight(data + r * columns, columns) > 0.0;
    if (usable == 0) {
        *error = rows == 0 ? "the data have no rows"
                           : "no row has a usable weight (every weight is missing, zero or negative)";
        return false;
    }
    if (usable < kFewestRows) {
        *error = "only " + std::to_string(usable) + " rows have a usable weight; choosing the "
                 "smooth value needs at least " + std::to_string(kFewestRows);
        return false;
    }
    if (usable > INT32_MAX) {
        *error = "too many rows";
        return false;
    }

    // Merge rows into knots: a row of weight 0 joins the group before it, a row on the
    // knot already open (same x, or the same point of a curve) is merged into it.  Each
    // group becomes a knot as soon as the next one starts.
    const int32_t coordinates = parametric ? 2 : 1;
    std::vector<double>& u = problem->u;
    std::vector<double>& knot_weight = problem->weight;
    std::vector<double>& x = problem->value[0];
    std::vector<double>& y = problem->value[coordinates - 1];
    // At most one knot per usable row: room for all of them at once, so the arrays are
    // never copied as they grow.
    for (std::vector<double>* v : {&u, &knot_weight, &x, &y}) v->reserve(static_cast<size_t>(usable));
    Group first_group{}, last_group{};
    double first_squares = 0.0, last_squares = 0.0, squares = 0.0;
    auto group_squares = [&](const Group& g, double x_centre, double y_centre) {
        double sum = squares_about(data, columns, g.first_row, g.end_row, 1, y_centre);
        if (parametric) sum += squares_about(data, columns, g.first_row, g.end_row, 0, x_centre);
        return sum;
    };
    auto finish = [&](const Group& g, double chord) {
        u.push_back(parametric ? chord : g.x0);
        knot_weight.push_back(g.weight);
        y.push_back(g.weighted_y / g.weight);
        if (parametric) x.push_back(g.x0);
        last_squares = group_squares(g, g.x0, y.back());
        squares += last_squares;
        if (u.size() == 1) {
            first_group = g;
            first_squares = last_squares;
        }
        last_group = g;
    };

    int64_t first = 0;
    while (!(row_weight(data + first * columns, columns) > 0.0)) ++first;
    const double* row = data + first * columns;
    Group group = {first, first + 1, row[0], row[1], row_weight(row, columns),
                   row_weight(row, columns) * row[1], 1};
    double chord = 0.0;
    double group_chord = 0.0;
    for (int64_t r = first + 1; r < rows; ++r) {
        row = data + r * columns;
        const double weight = row_weight(row, columns);
        double distance = 0.0;
        if (weight != 0.0) {
            const double dx = row[0] - group.x0;
            if (parametric) {
                const double dy = row[1] - group.y0;
                distance = std::sqrt(dx * dx + dy * dy);
                if (!(distance > 0.0)) {
                    *error = row_name(r) + " repeats the point of " + row_name(group.first_row) +
                             "; a parametric curve with repeated points has no chord length "
                             "between them (remove the repeat or give it weight 0)";
                    return false;
                }
            } else {
                distance = dx;
            }
        }
        if (distance > 0.0) {
            finish(group, group_chord);
            chord = chord + distance;
            group_chord = chord;
            group = {r, r + 1, row[0], row[1], 0.0, 0.0, 0};
        }
        group.weighted_y = group.weighted_y + weight * row[1];
        group.weight = group.weight + weight;
        group.usable_rows += weight > 0.0;
        group.end_row = r + 1;
    }
    finish(group, group_chord);

    const int32_t m = static_cast<int32_t>(u.size());
    if (m < kFewestKnots) {
        *error = "only " + std::to_string(m) + " distinct " + (parametric ? "points" : "x values") +
                 "; choosing the smooth value needs at least " + std::to_string(kFewestKnots);
        return false;
    }
    problem->knots = m;
    problem->rows_used = static_cast<int32_t>(usable);
    // Squares about the knot values: the part of the residual sum of squares that no
    // smooth value changes.
    problem->within_knot_rss = squares;

    if (problem->ends == SmoothingEnds::periodic) {
        // The closing point is the first point of the next period.  One that repeats the
        // first point exactly is the same observation, counted once with the mean weight;
        // otherwise it is a second observation of point 0, merged into it.
        const int32_t last = m - 1;
        double* w = knot_weight.data();
        problem->within_knot_rss -= first_squares + last_squares;
        const bool same_point = y[0] == y[last] && (!parametric || x[0] == x[last]);
        if (same_point) {
            w[0] = (w[0] + w[last]) / 2.0;
            problem->rows_used -= last_group.usable_rows;
            problem->within_knot_rss += first_squares;
        } else {
            const double total = w[0] + w[last];
            y[0] = (w[0] * y[0] + w[last] * y[last]) / total;
            if (parametric) x[0] = (w[0] * x[0] + w[last] * x[last]) / total;
            w[0] = total;
            const double x0 = parametric ? x[0] : 0.0;
            problem->within_knot_rss +=
                group_squares(first_group, x0, y[0]) + group_squares(last_group, x0, y[0]);
        }
    }

    if (problem->ends == SmoothingEnds::clamped) {
        for (int32_t e = 0; e < 2; ++e) {
            double angle = request.slope_angle[e];
            if (parametric) {
                problem->end_slope[0][e] = korcurve::kor_cos(angle * kPi / 180.0);
                problem->end_slope[1][e] = korcurve::kor_sin(angle * kPi / 180.0);
                continue;
            }
            const double r = std::fmod(angle + 90.0, 180.0);
            angle = r > 0.0 ? r - 90.0 : r + 90.0;
            if (std::fabs(angle) >= kSteepestAngle) {
                *error = "the end slope angle " + std::to_string(request.slope_angle[e]) +
                         " is vertical (within 0.01 degrees of 90) and gives no finite slope "
                         "to choose the smooth value with";
                return false;
            }
            problem->end_slope[0][e] = korcurve::kor_tan(angle * kPi / 180.0);
        }
    }
    return true;
}

}  // namespace korcmd
