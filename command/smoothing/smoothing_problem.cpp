// Reads the data rows the way SPLINE does for a smoothing fit and reduces them to the
// knots of the fit.  The rules SPLINE applies to the same rows (missing values, the end
// angles, the closing point of a period) come from the module's own headers.
//
// In:  data rows (x, y[, weight]), the type and slope options.
// Out: SmoothingProblem: knots, merged values and weights, end conditions, the number of
//      rows used and the squares of the rows about their knot's value.
// Memory: the problem's vectors, O(rows).  Status: false with a message.
#include "command/smoothing/smoothing_problem.h"

#include <cmath>

#include "host/missing.h"
#include "numeric/elementary.h"
#include "spline/closing_point.h"
#include "spline/end_angle.h"
#include "spline/smoothing_limit.h"

namespace korcmd {
namespace {

// A smoothing spline's criterion needs three distinct points (two fix the line);
// choosing the smooth value needs a row more (smoothing_search.h).
constexpr int32_t kFewestKnots = 3;

using korcurve::is_missing;

// Weight of a row: 1 without a weight column; a missing or negative weight counts 0.
double row_weight(const double* row, int32_t columns) {
    if (columns < 3) return 1.0;
    const double weight = row[2];
    if (is_missing(weight) || weight < 0.0) return 0.0;
    return weight;
}

std::string row_name(int64_t row) { return "row " + std::to_string(row + 1); }

// Two or three columns, and an x and a y in every row.
bool check_rows(const double* data, int64_t rows, int32_t columns, std::string* error) {
    if (columns != 2 && columns != 3) {
        *error = "the data need 2 or 3 columns (x, y and optionally a weight), not " +
                 std::to_string(columns);
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        if (is_missing(data[r * columns]) || is_missing(data[r * columns + 1])) {
            *error = row_name(r) + " has a missing x or y";
            return false;
        }
    }
    return true;
}

// A curve when asked for or when x is out of order (equal x is allowed when smoothing),
// and the kind of ends.
void choose_fit_kind(const double* data, int64_t rows, int32_t columns,
                     const SmoothingRequest& request, SmoothingProblem* problem) {
    bool parametric = request.parametric;
    for (int64_t r = 1; r < rows && !parametric; ++r) {
        if (data[r * columns] < data[(r - 1) * columns]) parametric = true;
    }
    problem->parametric = parametric;
    problem->coordinates = parametric ? 2 : 1;
    problem->ends = request.slopes_given ? SmoothingEnds::clamped
                    : request.periodic   ? SmoothingEnds::periodic
                                         : SmoothingEnds::natural;
}

// Rows of positive weight: at least kFewestKnots of them, and no more than an int32_t.
bool count_usable_rows(const double* data, int64_t rows, int32_t columns, int64_t* usable,
                       std::string* error) {
    *usable = 0;
    for (int64_t r = 0; r < rows; ++r) *usable += row_weight(data + r * columns, columns) > 0.0;
    if (*usable == 0) {
        *error = rows == 0 ? "the data have no rows"
                           : "no row has a usable weight (every weight is missing, zero or negative)";
        return false;
    }
    if (*usable < kFewestKnots) {
        *error = "only " + std::to_string(*usable) + " rows have a usable weight; a smoothing fit "
                 "needs at least " + std::to_string(kFewestKnots);
        return false;
    }
    if (*usable > INT32_MAX) {
        *error = "too many rows";
        return false;
    }
    return true;
}

// Rows first_row .. end_row-1 merged into one knot.
struct Group {
    int64_t first_row;
    int64_t end_row;
    double x0, y0;        // the first row's coordinates
    double weight;        // sum of the rows' weights
    double weighted_y;    // sum of weight * y
    int32_t usable_rows;  // rows of positive weight
};

// The knots made so far: their vectors live in the problem; the first and the last
// group are kept for the closing point of a period.
struct KnotMerge {
    const double* data;
    int32_t columns;
    bool parametric;
    SmoothingProblem* problem;
    Group first_group{}, last_group{};
    double first_squares = 0.0, last_squares = 0.0, squares = 0.0;
    double coordinate_squares[2] = {0.0, 0.0};  // squares, per coordinate of value

    std::vector<double>& x() { return problem->value[0]; }
    std::vector<double>& y() { return problem->value[problem->coordinates - 1]; }
};

// Weighted squares of the group's rows about a value, for coordinate k (0: x, 1: y).
double squares_about(const KnotMerge& m, const Group& g, int32_t k, double centre) {
    double sum = 0.0;
    for (int64_t r = g.first_row; r < g.end_row; ++r) {
        const double* row = m.data + r * m.columns;
        const double weight = row_weight(row, m.columns);
        if (weight > 0.0) {
            const double d = row[k] - centre;
            sum += weight * d * d;
        }
    }
    return sum;
}

// Squares of the group's rows about a knot: y, then x for a curve.
double group_squares(const KnotMerge& m, const Group& g, double x_centre, double y_centre) {
    double sum = squares_about(m, g, 1, y_centre);
    if (m.parametric) sum += squares_about(m, g, 0, x_centre);
    return sum;
}

// Squares of the group's rows about a knot, added per coordinate of value (x(t) first
// for a curve).
void add_coordinate_squares(const KnotMerge& m, const Group& g, double x_centre, double y_centre,
                            double* squares) {
    if (m.parametric) squares[0] += squares_about(m, g, 0, x_centre);
    squares[m.problem->coordinates - 1] += squares_about(m, g, 1, y_centre);
}

// The group becomes a knot at u = chord (a curve) or its x.
void finish_knot(KnotMerge* m, const Group& g, double chord) {
    m->problem->u.push_back(m->parametric ? chord : g.x0);
    m->problem->weight.push_back(g.weight);
    m->y().push_back(g.weighted_y / g.weight);
    if (m->parametric) m->x().push_back(g.x0);
    m->last_squares = group_squares(*m, g, g.x0, m->y().back());
    m->squares += m->last_squares;
    add_coordinate_squares(*m, g, g.x0, m->y().back(), m->coordinate_squares);
    if (m->problem->u.size() == 1) {
        m->first_group = g;
        m->first_squares = m->last_squares;
    }
    m->last_group = g;
}

// How far row r lies from the open group's first point: along x, or the chord of a
// curve; 0 for a row of weight 0, which joins the group.  A curve's row that repeats
// the group's point joins it too, as SPLINE merges it (one knot, the summed weight).
double distance_from_group(const KnotMerge& m, const Group& group, int64_t r, double weight) {
    if (weight == 0.0) return 0.0;
    const double* row = m.data + r * m.columns;
    const double dx = row[0] - group.x0;
    if (!m.parametric) return dx;
    const double dy = row[1] - group.y0;
    return std::sqrt(dx * dx + dy * dy);
}

// Merges the rows into knots: a row of weight 0 joins the group before it, a row on the
// knot already open (same x, or the same point of a curve) is merged into it.  Each
// group becomes a knot as soon as the next one starts.
void merge_rows_into_knots(KnotMerge* m, int64_t rows, int64_t usable) {
    // At most one knot per usable row: room for all of them at once, so the arrays are
    // never copied as they grow.
    for (std::vector<double>* v : {&m->problem->u, &m->problem->weight, &m->x(), &m->y()}) {
        v->reserve(static_cast<size_t>(usable));
    }
    const int32_t columns = m->columns;
    int64_t first = 0;
    while (!(row_weight(m->data + first * columns, columns) > 0.0)) ++first;
    const double* row = m->data + first * columns;
    Group group = {first, first + 1, row[0], row[1], row_weight(row, columns),
                   row_weight(row, columns) * row[1], 1};
    double chord = 0.0;
    double group_chord = 0.0;
    for (int64_t r = first + 1; r < rows; ++r) {
        row = m->data + r * columns;
        const double weight = row_weight(row, columns);
        const double distance = distance_from_group(*m, group, r, weight);
        if (distance > 0.0) {
            finish_knot(m, group, group_chord);
            chord = chord + distance;
            group_chord = chord;
            group = {r, r + 1, row[0], row[1], 0.0, 0.0, 0};
        }
        group.weighted_y = group.weighted_y + weight * row[1];
        group.weight = group.weight + weight;
        group.usable_rows += weight > 0.0;
        group.end_row = r + 1;
    }
    finish_knot(m, group, group_chord);
}

// At least kFewestKnots distinct points; the knots, the rows and the squares about the
// knot values (the part of the residual sum of squares that no smooth value changes).
bool record_knots(const KnotMerge& m, int64_t usable, SmoothingProblem* problem,
                  std::string* error) {
    const int32_t knots = static_cast<int32_t>(problem->u.size());
    if (knots < kFewestKnots) {
        *error = "only " + std::to_string(knots) + " distinct " +
                 (m.parametric ? "points" : "x values") +
                 "; a smoothing fit needs at least " + std::to_string(kFewestKnots);
        return false;
    }
    problem->knots = knots;
    problem->rows_used = static_cast<int32_t>(usable);
    problem->within_knot_rss = m.squares;
    problem->coordinate_within_knot_rss[0] = m.coordinate_squares[0];
    problem->coordinate_within_knot_rss[1] = m.coordinate_squares[1];
    return true;
}

// The closing point is the first point of the next period, folded into knot 0 as SPLINE
// folds it.  A repeat of the first point is the same observation: its rows no longer
// count.  Otherwise the squares of both groups are taken about the merged knot.
void fold_closing_knot(KnotMerge* m, SmoothingProblem* problem) {
    const int32_t last = problem->knots - 1;
    problem->within_knot_rss -= m->first_squares + m->last_squares;
    // Per coordinate, the two groups' squares about their own knots, before the fold.
    double end_squares[2] = {0.0, 0.0};
    add_coordinate_squares(*m, m->first_group, m->x()[0], m->y()[0], end_squares);
    add_coordinate_squares(*m, m->last_group, m->x()[last], m->y()[last], end_squares);
    const bool same_point = korcurve::fold_closing_point(problem->weight.data(), m->x().data(),
                                                         m->y().data(), last, m->parametric);
    double folded_squares[2] = {0.0, 0.0};
    if (same_point) {
        problem->rows_used -= m->last_group.usable_rows;
        problem->within_knot_rss += m->first_squares;
        add_coordinate_squares(*m, m->first_group, m->x()[0], m->y()[0], folded_squares);
    } else {
        const double x0 = m->parametric ? m->x()[0] : 0.0;
        const double y0 = m->y()[0];
        problem->within_knot_rss +=
            group_squares(*m, m->first_group, x0, y0) + group_squares(*m, m->last_group, x0, y0);
        add_coordinate_squares(*m, m->first_group, x0, y0, folded_squares);
        add_coordinate_squares(*m, m->last_group, x0, y0, folded_squares);
    }
    for (int32_t c = 0; c < 2; ++c) {
        problem->coordinate_within_knot_rss[c] += folded_squares[c] - end_squares[c];
    }
}

// Given end angles as SPLINE uses them: the unit tangent of a curve, dy/dx of a function
// (its angle brought into (-90, 90]; a vertical one gives no slope to choose with).
bool given_end_slopes(const SmoothingRequest& request, SmoothingProblem* problem,
                      std::string* error) {
    for (int32_t e = 0; e < 2; ++e) {
        const double given = request.slope_angle[e];
        if (problem->parametric) {
            const double radians = korcurve::end_angle_radians(given);
            problem->end_slope[0][e] = korcurve::kor_cos(radians);
            problem->end_slope[1][e] = korcurve::kor_sin(radians);
            continue;
        }
        const double angle = korcurve::ordinary_end_angle(given);
        if (korcurve::vertical_end_angle(angle)) {
            *error = "the end slope angle " + std::to_string(given) +
                     " is vertical (within 0.01 degrees of 90) and gives no finite slope "
                     "to choose the smooth value with";
            return false;
        }
        problem->end_slope[0][e] = korcurve::kor_tan(korcurve::end_angle_radians(angle));
    }
    return true;
}

}  // namespace

double fitted_smooth_value(const SmoothingProblem& problem, double smooth) {
    return korcurve::effective_smoothing_value(problem.u.data(), problem.knots,
                                               problem.ends == SmoothingEnds::periodic ? 1 : 0, smooth,
                                               problem.weight.data());
}

bool build_smoothing_problem(const double* data, int64_t rows, int32_t columns,
                             const SmoothingRequest& request, SmoothingProblem* problem,
                             std::string* error) {
    *problem = SmoothingProblem();
    if (!check_rows(data, rows, columns, error)) return false;
    choose_fit_kind(data, rows, columns, request, problem);
    int64_t usable = 0;
    if (!count_usable_rows(data, rows, columns, &usable, error)) return false;
    KnotMerge merge{data, columns, problem->parametric, problem};
    merge_rows_into_knots(&merge, rows, usable);
    if (!record_knots(merge, usable, problem, error)) return false;
    if (problem->ends == SmoothingEnds::periodic) fold_closing_knot(&merge, problem);
    if (problem->ends == SmoothingEnds::clamped) return given_end_slopes(request, problem, error);
    return true;
}

}  // namespace korcmd
