// The rows and sweeps of the orthogonal reduction behind smooth_spline_orthogonal and
// smooth_spline_leverages, inline so that the command's automatic choice of the smooth
// value compiles the same arithmetic.  See smooth_orthogonal.cpp for the method.
#pragma once

#include <cmath>
#include <cstdint>

#include "spline/spline_solvers.h"

namespace korcurve {
namespace orthogonal_rows {

// Columns of a working row: value and slope at the knot being eliminated, at the knot
// after it, at the closing knot of a periodic fit, and the right-hand side.
enum Column : int32_t {
    kValue = 0,
    kSlope = 1,
    kNextValue = 2,
    kNextSlope = 3,
    kClosingValue = 4,
    kClosingSlope = 5,
    kRightSide = 6,
    kRowWidth = 7,
};

struct Row {
    double e[kRowWidth];
};

inline void clear_row(Row* row) {
    for (double& x : row->e) x = 0.0;
}

// Length of (p, o); scaled only where the squares would leave the normal range.
constexpr double kSmallestSafeSquare = 0x1p-960;
constexpr double kLargestSafeSquare = 0x1p960;

inline double rotation_length(double p, double o) {
    const double square = p * p + o * o;
    if (square > kSmallestSafeSquare && square < kLargestSafeSquare) return std::sqrt(square);
    const double big = std::fabs(p) > std::fabs(o) ? std::fabs(p) : std::fabs(o);
    const double ps = p / big;
    const double os = o / big;
    return big * std::sqrt(ps * ps + os * os);
}

// The columns a sweep works on: all of them, or, with open ends, all but the closing
// knot's.  Those stay zero in an open sweep, and no other column ever reads them, so
// leaving them out changes no other number; only the closing columns' zeros in the
// stored triangle lose their signs.
enum class Columns { all, open };

inline void rotate_column(double cosine, double sine, Row* pivot, Row* other, int32_t j) {
    const double a = pivot->e[j];
    const double b = other->e[j];
    pivot->e[j] = cosine * a + sine * b;
    other->e[j] = cosine * b - sine * a;
}

// Zeroes other.e[column] against pivot.e[column] by one rotation of both rows.  Both
// rows are zero before `column`.
template <Columns columns = Columns::all>
inline void rotate_into(Row* pivot, Row* other, int32_t column) {
    const double o = other->e[column];
    if (o == 0.0) return;
    const double p = pivot->e[column];
    const double r = rotation_length(p, o);
    const double cosine = p / r;
    const double sine = o / r;
    if (columns == Columns::all) {
        for (int32_t j = column; j < kRowWidth; ++j) rotate_column(cosine, sine, pivot, other, j);
    } else {
        for (int32_t j = column; j <= kNextSlope; ++j) rotate_column(cosine, sine, pivot, other, j);
        rotate_column(cosine, sine, pivot, other, kRightSide);
    }
    pivot->e[column] = r;
    other->e[column] = 0.0;
}

// The two roughness rows of the interval of length h between the knot whose columns
// start at `from` and the one whose columns start at `to`, each times sqrt(1/2).
inline void roughness_rows(double h, int32_t from, int32_t to, Row* slope_row, Row* curve_row) {
    clear_row(slope_row);
    clear_row(curve_row);
    const double r = 1.0 / h;
    const double k1 = std::sqrt(0.5 * r);
    const double k3 = std::sqrt(1.5 * r);
    slope_row->e[from + 1] = -k1;
    slope_row->e[to + 1] = k1;
    curve_row->e[from] = 2.0 * k3 * r;
    curve_row->e[to] = -2.0 * k3 * r;
    curve_row->e[from + 1] += k3;
    curve_row->e[to + 1] += k3;
}

// A known slope: its column moves to the right-hand side.
inline void fix_slope(Row* row, int32_t slope_column, double slope) {
    row->e[kRightSide] -= row->e[slope_column] * slope;
    row->e[slope_column] = 0.0;
}

// The observation of knot i in the columns starting at `at`.
inline void data_row(double v, double sigma, int32_t at, Row* row) {
    clear_row(row);
    const double root_weight = 1.0 / std::sqrt(sigma);
    row->e[at] = root_weight;
    row->e[kRightSide] = v * root_weight;
}

// Rows that touch the closing knot alone join its triangle.
inline void absorb_closing(Row* closing, Row* row) {
    rotate_into(&closing[0], row, kClosingValue);
    rotate_into(&closing[1], row, kClosingSlope);
}

// Adds a row to the triangle of the current knot; what remains of it touches at most
// the closing knot.
template <Columns columns = Columns::all>
inline void absorb_current(Row* carried, Row* row, Row* closing) {
    rotate_into<columns>(&carried[0], row, kValue);
    rotate_into<columns>(&carried[1], row, kSlope);
    if (columns == Columns::all) absorb_closing(closing, row);
}

// Stored triangle of one knot: value row and slope row over (value, slope), the next
// knot, the closing knot and the right-hand side.
constexpr int32_t kStoredPerKnot = kOrthogonalScratchPerKnot - 1;
enum Stored : int32_t {
    kD00 = 0, kD01, kD11, kE00, kE01, kE10, kE11, kF00, kF01, kF10, kF11, kR0, kR1,
};

inline void store_rows(const Row* rows, double* slot) {
    slot[kD00] = rows[0].e[kValue];
    slot[kD01] = rows[0].e[kSlope];
    slot[kD11] = rows[1].e[kSlope];
    slot[kE00] = rows[0].e[kNextValue];
    slot[kE01] = rows[0].e[kNextSlope];
    slot[kE10] = rows[1].e[kNextValue];
    slot[kE11] = rows[1].e[kNextSlope];
    slot[kF00] = rows[0].e[kClosingValue];
    slot[kF01] = rows[0].e[kClosingSlope];
    slot[kF10] = rows[1].e[kClosingValue];
    slot[kF11] = rows[1].e[kClosingSlope];
    slot[kR0] = rows[0].e[kRightSide];
    slot[kR1] = rows[1].e[kRightSide];
}

// Moves a row's next-knot columns to the current knot's.
inline void advance_row(Row* row) {
    row->e[kValue] = row->e[kNextValue];
    row->e[kSlope] = row->e[kNextSlope];
    row->e[kNextValue] = 0.0;
    row->e[kNextSlope] = 0.0;
}

// Eliminates the current knot from its carried triangle and the interval's two rows:
// the finished rows go to `slot`, the rest becomes the next knot's triangle.
template <Columns columns = Columns::all>
inline void eliminate_knot(Row* carried, const Row* slope_row, const Row* curve_row, double* slot) {
    Row block[4] = {carried[0], carried[1], *slope_row, *curve_row};
    for (int32_t k = 1; k < 4; ++k) rotate_into<columns>(&block[0], &block[k], kValue);
    for (int32_t k = 2; k < 4; ++k) rotate_into<columns>(&block[1], &block[k], kSlope);
    store_rows(block, slot);
    advance_row(&block[2]);
    advance_row(&block[3]);
    carried[0] = block[2];
    carried[1] = block[3];
    rotate_into<columns>(&carried[0], &carried[1], kValue);
}

// Solves a stored triangle for the knot's value and slope, given the next knot's and
// the closing knot's.  A known slope is taken as it is.
inline void solve_knot(const double* slot, const double* next, const double* closing,
                const double* known_slope, double* value, double* slope) {
    const double outside0 = slot[kE00] * next[0] + slot[kE01] * next[1] +
                            slot[kF00] * closing[0] + slot[kF01] * closing[1];
    const double outside1 = slot[kE10] * next[0] + slot[kE11] * next[1] +
                            slot[kF10] * closing[0] + slot[kF11] * closing[1];
    *slope = known_slope != nullptr ? *known_slope : (slot[kR1] - outside1) / slot[kD11];
    *value = (slot[kR0] - outside0 - slot[kD01] * *slope) / slot[kD00];
}

// Third derivative on every interval (third[k] on [u_k, u_k+1], k = 0 .. n-2).  Two
// estimates, each with a bound on its rounding:
// - from the values and slopes of the interval, rounding like eps (|g| / h^3 + |a| / h^2):
//   good on long intervals and under light smoothing;
// - from the optimality of the spline: f''' jumps by 2 (v_j - g_j) / sigma_j at every
//   knot j where the data pull the curve (all knots but the ends of given slopes; with
//   natural ends it is zero outside the knots), so a neighbour's value carries over,
//   rounding like eps |v| / sigma per jump: good across short intervals and under heavy
//   smoothing.
// A forward and a backward pass carry, interval by interval, whichever estimate has the
// smaller bound.  error: n - 1 doubles of work.
inline void third_derivatives(const double* u, const double* v, int32_t n, const double* sigma,
                       int32_t kind, const double* g, const double* a, double* third,
                       double* error) {
    constexpr double kEps = 0x1p-52;
    constexpr double kNone = 1.7976931348623157e308;
    double largest_value = 0.0;
    double largest_slope = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        largest_value = std::fmax(largest_value, std::fmax(std::fabs(g[i]), std::fabs(v[i])));
        largest_slope = std::fmax(largest_slope, std::fabs(a[i]));
    }
    auto pulls = [&](int32_t j) { return !(kind == kEndClamped && (j == 0 || j == n - 1)); };
    auto jump = [&](int32_t j) { return 2.0 * (v[j] - g[j]) / sigma[j]; };
    auto jump_error = [&](int32_t j) { return 8.0 * kEps * largest_value / sigma[j]; };
    auto from_values = [&](int32_t k, double* bound) {
        const double r = 1.0 / (u[k + 1] - u[k]);
        *bound = kEps * r * r * (24.0 * largest_value * r + 12.0 * largest_slope);
        return 12.0 * r * r * (0.5 * (a[k] + a[k + 1]) - (g[k + 1] - g[k]) * r);
    };
    const bool natural = kind == kEndNatural;
    // Forward: from zero before the first knot (natural ends) or from the values.
    double carried = 0.0;
    double carried_error = natural ? 0.0 : kNone;
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (pulls(k) && carried_error < kNone) {
            carried += jump(k);
            carried_error += jump_error(k);
        } else if (!pulls(k)) {
            carried_error = kNone;
        }
        double bound = 0.0;
        const double local = from_values(k, &bound);
        if (bound < carried_error) {
            carried = local;
            carried_error = bound;
        }
        third[k] = carried;
        error[k] = carried_error;
    }
    // Backward: from zero after the last knot (natural ends).
    carried = 0.0;
    carried_error = natural ? 0.0 : kNone;
    for (int32_t k = n - 2; k >= 0; --k) {
        const int32_t j = k + 1;
        if (pulls(j) && carried_error < kNone) {
            carried -= jump(j);
            carried_error += jump_error(j);
        } else if (!pulls(j)) {
            carried_error = kNone;
        }
        if (error[k] < carried_error) {
            carried = third[k];
            carried_error = error[k];
        }
        third[k] = carried;
    }
}

// Half the second derivative at knot i from the interval on its right (side +1) or its
// left (-1): over an interval the two end values of f'' sum to 2 (a_right - a_left) / h
// and differ by h times the third derivative, which rounds like 1/h instead of the 1/h^2
// of the values' second difference.
inline double half_curvature(const double* u, const double* a, const double* third, int32_t i,
                      int32_t side) {
    if (side > 0) {
        const double h = u[i + 1] - u[i];
        return 0.5 * ((a[i + 1] - a[i]) / h - 0.5 * h * third[i]);
    }
    const double h = u[i] - u[i - 1];
    return 0.5 * ((a[i] - a[i - 1]) / h + 0.5 * h * third[i - 1]);
}

// The longer side of knot i (0 < i < n-1).
inline int32_t longer_side(const double* u, int32_t i) {
    return u[i + 1] - u[i] >= u[i] - u[i - 1] ? 1 : -1;
}

// The roughness rows of interval i (knots i and i+1), with the given end slopes moved to
// the right-hand side.  They do not depend on the smooth value.
inline void open_interval_rows(const double* u, int32_t n, const double* ends, int32_t i,
                               Row* slope_row, Row* curve_row) {
    roughness_rows(u[i + 1] - u[i], kValue, kNextValue, slope_row, curve_row);
    if (ends != nullptr && i == 0) {
        fix_slope(slope_row, kSlope, ends[0]);
        fix_slope(curve_row, kSlope, ends[0]);
    }
    if (ends != nullptr && i + 2 == n) {
        fix_slope(slope_row, kNextSlope, ends[1]);
        fix_slope(curve_row, kNextSlope, ends[1]);
    }
}

// columns: Columns::open where only the values, slopes and leverages are wanted (the
// closing columns' zeros of the stored triangle then carry no signs).
template <Columns columns = Columns::all>
inline void open_sweep(const double* u, const double* v, int32_t n, const double* sigma,
                const double* ends, double* slots) {
    Row carried[2];
    Row closing[2];
    clear_row(&carried[0]);
    clear_row(&carried[1]);
    clear_row(&closing[0]);
    clear_row(&closing[1]);
    Row row;
    data_row(v[0], sigma[0], kValue, &row);
    absorb_current<columns>(carried, &row, closing);
    for (int32_t i = 0; i + 1 < n; ++i) {
        Row slope_row;
        Row curve_row;
        open_interval_rows(u, n, ends, i, &slope_row, &curve_row);
        eliminate_knot<columns>(carried, &slope_row, &curve_row, slots + kStoredPerKnot * i);
        data_row(v[i + 1], sigma[i + 1], kValue, &row);
        absorb_current<columns>(carried, &row, closing);
    }
    store_rows(carried, slots + kStoredPerKnot * (n - 1));
}

inline void open_back_substitution(int32_t n, const double* ends, const double* slots, double* g,
                            double* a) {
    const double none[2] = {0.0, 0.0};
    for (int32_t i = n - 1; i >= 0; --i) {
        double next[2] = {0.0, 0.0};
        if (i + 1 < n) {
            next[0] = g[i + 1];
            next[1] = a[i + 1];
        }
        const double* known = nullptr;
        if (ends != nullptr && i == 0) known = &ends[0];
        if (ends != nullptr && i == n - 1) known = &ends[1];
        solve_knot(slots + kStoredPerKnot * i, next, none, known, &g[i], &a[i]);
    }
}

// The reduction from both ends at once (open ends): a forward half sweeps knots 0 ..
// steps-1 as open_sweep does, a backward half sweeps the reflected problem (x -> -x, so
// slopes change sign: the same kind of sweep) from knot n-1 down, one knot of each half
// to a step, so that their chains of dependent rotations overlap in the processor.  With
// an odd number of intervals the forward half takes knot `steps` alone; the halves meet
// at `middle`.
struct TwoEndedSplit {
    int32_t steps = 0;
    bool extra = false;
    int32_t middle = 0;
};

inline TwoEndedSplit two_ended_split(int32_t n) {
    TwoEndedSplit split;
    split.steps = (n - 1) / 2;
    split.extra = (n - 1) % 2 != 0;
    split.middle = split.steps + (split.extra ? 1 : 0);
    return split;
}

// The roughness rows of the interval the backward half eliminates at step t (knots n-1-t
// and n-2-t), in reflected slopes; a given last slope moves to the right-hand side.
inline void reflected_interval_rows(const double* u, int32_t n, const double* ends, int32_t t,
                                    Row* slope_row, Row* curve_row) {
    const int32_t knot = n - 1 - t;
    roughness_rows(u[knot] - u[knot - 1], kValue, kNextValue, slope_row, curve_row);
    if (ends != nullptr && t == 0) {
        fix_slope(slope_row, kSlope, -ends[1]);
        fix_slope(curve_row, kSlope, -ends[1]);
    }
}

// Where the halves meet: the forward half eliminates its lone knot (split.extra; its
// triangle to extra_slot) and takes the middle's observation (value v[middle], sigma) if
// the steps side by side left it out; the backward half's triangle, its slope column
// reflected back, joins the middle's, which goes to middle_slot.  Interior knots only:
// no given slope enters here.
inline void meet_halves(const double* u, const double* v, double middle_sigma, const TwoEndedSplit& split,
                        Row* forward, Row* backward, double* extra_slot, double* middle_slot) {
    Row closing[2];
    clear_row(&closing[0]);
    clear_row(&closing[1]);
    if (split.extra) {
        const int32_t k = split.steps;
        Row slope_row;
        Row curve_row;
        roughness_rows(u[k + 1] - u[k], kValue, kNextValue, &slope_row, &curve_row);
        eliminate_knot<Columns::open>(forward, &slope_row, &curve_row, extra_slot);
        Row row;
        data_row(v[split.middle], middle_sigma, kValue, &row);
        absorb_current<Columns::open>(forward, &row, closing);
    }
    for (int32_t r = 0; r < 2; ++r) {
        Row reflected = backward[r];
        reflected.e[kSlope] = -reflected.e[kSlope];
        absorb_current<Columns::open>(forward, &reflected, closing);
    }
    store_rows(forward, middle_slot);
}

// The start of the back substitution from the middle: the middle knot's value and slope
// from its merged triangle, then the forward half's lone knot's (split.extra).
inline void solve_meeting(const TwoEndedSplit& split, const double* extra_slot, const double* middle_slot,
                          double* g, double* a) {
    const double none[2] = {0.0, 0.0};
    solve_knot(middle_slot, none, none, nullptr, &g[split.middle], &a[split.middle]);
    if (split.extra) {
        const int32_t k = split.steps;
        const double next[2] = {g[k + 1], a[k + 1]};
        solve_knot(extra_slot, next, none, nullptr, &g[k], &a[k]);
    }
}

// open_sweep from both ends (n >= 3).  Each knot's stored triangle lies in its own slot,
// over the next knot in its half's direction; the middle's, which the backward half's
// triangle (its slope column reflected back) joins, over the middle alone.
inline void two_ended_sweep(const double* u, const double* v, int32_t n, const double* sigma,
                            const double* ends, double* slots) {
    const TwoEndedSplit split = two_ended_split(n);
    Row forward[2];
    Row backward[2];
    Row closing[2];
    for (int32_t r = 0; r < 2; ++r) {
        clear_row(&forward[r]);
        clear_row(&backward[r]);
        clear_row(&closing[r]);
    }
    Row row;
    data_row(v[0], sigma[0], kValue, &row);
    absorb_current<Columns::open>(forward, &row, closing);
    data_row(v[n - 1], sigma[n - 1], kValue, &row);
    absorb_current<Columns::open>(backward, &row, closing);
    for (int32_t t = 0; t < split.steps; ++t) {
        Row slope_rows[2];
        Row curve_rows[2];
        open_interval_rows(u, n, ends, t, &slope_rows[0], &curve_rows[0]);
        reflected_interval_rows(u, n, ends, t, &slope_rows[1], &curve_rows[1]);
        eliminate_knot<Columns::open>(forward, &slope_rows[0], &curve_rows[0], slots + kStoredPerKnot * t);
        eliminate_knot<Columns::open>(backward, &slope_rows[1], &curve_rows[1],
                                      slots + kStoredPerKnot * (n - 1 - t));
        data_row(v[t + 1], sigma[t + 1], kValue, &row);
        absorb_current<Columns::open>(forward, &row, closing);
        // The middle's observation joins the forward half only.
        if (t + 1 < split.steps) {
            data_row(v[n - 2 - t], sigma[n - 2 - t], kValue, &row);
            absorb_current<Columns::open>(backward, &row, closing);
        }
    }
    meet_halves(u, v, sigma[split.middle], split, forward, backward, slots + kStoredPerKnot * split.steps,
                slots + kStoredPerKnot * split.middle);
}

// Back substitution of two_ended_sweep's triangle, from the middle outwards (values g,
// slopes a).
inline void two_ended_back_substitution(int32_t n, const double* ends, const double* slots, double* g,
                                        double* a) {
    const TwoEndedSplit split = two_ended_split(n);
    const double none[2] = {0.0, 0.0};
    solve_meeting(split, slots + kStoredPerKnot * split.steps, slots + kStoredPerKnot * split.middle, g, a);
    const double reflected_last = ends != nullptr ? -ends[1] : 0.0;
    for (int32_t t = split.steps - 1; t >= 0; --t) {
        const double forward_next[2] = {g[t + 1], a[t + 1]};
        solve_knot(slots + kStoredPerKnot * t, forward_next, none, ends != nullptr && t == 0 ? &ends[0] : nullptr,
                   &g[t], &a[t]);
        const int32_t b = n - 1 - t;
        const double backward_next[2] = {g[b - 1], -a[b - 1]};
        double reflected_slope = 0.0;
        solve_knot(slots + kStoredPerKnot * b, backward_next, none,
                   ends != nullptr && t == 0 ? &reflected_last : nullptr, &g[b], &reflected_slope);
        a[b] = -reflected_slope;
    }
}

// Periodic ends over the m = n - 1 knots of one period; knot 0 is the closing knot,
// kept in the trailing columns, and the sweep runs over knots 1 .. m-1.
inline void periodic_sweep(const double* u, const double* v, int32_t n, const double* sigma,
                    double* slots, Row* closing) {
    const int32_t m = n - 1;
    Row carried[2];
    clear_row(&closing[0]);
    clear_row(&closing[1]);
    Row row;
    data_row(v[0], sigma[0], kClosingValue, &row);
    absorb_closing(closing, &row);
    roughness_rows(u[1] - u[0], kClosingValue, kValue, &carried[0], &carried[1]);
    rotate_into(&carried[0], &carried[1], kValue);
    data_row(v[1], sigma[1], kValue, &row);
    absorb_current(carried, &row, closing);
    for (int32_t i = 1; i < m; ++i) {
        Row slope_row;
        Row curve_row;
        const int32_t to = i + 1 < m ? kNextValue : kClosingValue;
        roughness_rows(u[i + 1] - u[i], kValue, to, &slope_row, &curve_row);
        eliminate_knot(carried, &slope_row, &curve_row, slots + kStoredPerKnot * i);
        if (i + 1 < m) {
            data_row(v[i + 1], sigma[i + 1], kValue, &row);
            absorb_current(carried, &row, closing);
        } else {
            absorb_closing(closing, &carried[0]);
            absorb_closing(closing, &carried[1]);
        }
    }
}

inline void periodic_back_substitution(int32_t n, const double* slots, const Row* closing, double* g,
                                double* a) {
    const int32_t m = n - 1;
    // The closing knot's own triangle.
    const double* c0 = closing[0].e;
    const double* c1 = closing[1].e;
    a[0] = c1[kRightSide] / c1[kClosingSlope];
    g[0] = (c0[kRightSide] - c0[kClosingSlope] * a[0]) / c0[kClosingValue];
    const double closing_knot[2] = {g[0], a[0]};
    for (int32_t i = m - 1; i >= 1; --i) {
        double next[2] = {0.0, 0.0};
        if (i + 1 < m) {
            next[0] = g[i + 1];
            next[1] = a[i + 1];
        }
        solve_knot(slots + kStoredPerKnot * i, next, closing_knot, nullptr, &g[i], &a[i]);
    }
    g[n - 1] = g[0];
    a[n - 1] = a[0];
}


inline double largest_magnitude(const double (&row)[4]) {
    double big = 0.0;
    for (double e : row) big = std::fabs(e) > big ? std::fabs(e) : big;
    return big;
}

// Rows whose largest element lies within these bounds keep the squares of their 2 x 2
// minors, fourth powers, inside the normal range; others are first scaled by powers of
// two, which changes no rounding.
constexpr double kUnscaledRowLow = 0x1p-200;
constexpr double kUnscaledRowHigh = 0x1p200;

// Whether lower_factor_of_rows takes rows with these largest elements as they are: a
// first row within the bounds, a second one zero or within them.
inline bool largest_in_unscaled_range(double big0, double big1) {
    return big0 >= kUnscaledRowLow && big0 <= kUnscaledRowHigh && big1 <= kUnscaledRowHigh &&
           (big1 == 0.0 || big1 >= kUnscaledRowLow);
}

inline bool rows_in_unscaled_range(const double (&x)[2][4]) {
    return largest_in_unscaled_range(largest_magnitude(x[0]), largest_magnitude(x[1]));
}

// The arithmetic of lower_factor_of_rows on rows in the unscaled range, for a value type
// V (double, or the command's pairs of doubles) and its square root.
template <typename V, typename SquareRoot>
inline void lower_factor_arithmetic(const V (&y)[2][4], SquareRoot square_root, V* f00, V* f10,
                                    V* f11) {
    const V length0 =
        square_root(y[0][0] * y[0][0] + y[0][1] * y[0][1] + y[0][2] * y[0][2] + y[0][3] * y[0][3]);
    const V dot = y[0][0] * y[1][0] + y[0][1] * y[1][1] + y[0][2] * y[1][2] + y[0][3] * y[1][3];
    V minor_squares = y[0][0] * y[1][1] - y[0][1] * y[1][0];
    minor_squares = minor_squares * minor_squares;
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t k = j + 1; k < 4; ++k) {
            if (j == 0 && k == 1) continue;
            const V minor = y[0][j] * y[1][k] - y[0][k] * y[1][j];
            minor_squares = minor_squares + minor * minor;
        }
    }
    *f00 = length0;
    *f10 = dot / length0;
    *f11 = square_root(minor_squares) / length0;
}

// The lower triangular factor (f00 0; f10 f11) of x x' for the 2 x 4 matrix x:
//     f00 = |x0|,  f10 = x0.x1 / |x0|,  f11 = sqrt(det x x') / |x0|,
// with det x x' the sum of the squares of x's six 2 x 2 minors (Cauchy-Binet), so that
// nothing is subtracted but within a minor: each element is as accurate, relative to
// the rows' lengths, as column rotations would leave it, at two square roots instead
// of five.
inline void lower_factor_of_rows(const double (&x)[2][4], double* f00, double* f10, double* f11) {
    const auto square_root = [](double v) { return std::sqrt(v); };
    const double big0 = largest_magnitude(x[0]);
    const double big1 = largest_magnitude(x[1]);
    if (largest_in_unscaled_range(big0, big1)) {
        lower_factor_arithmetic(x, square_root, f00, f10, f11);
        return;
    }
    if (big0 == 0.0) {
        *f00 = 0.0;
        *f10 = 0.0;
        *f11 = std::sqrt(x[1][0] * x[1][0] + x[1][1] * x[1][1] + x[1][2] * x[1][2] +
                         x[1][3] * x[1][3]);
        return;
    }
    const int exponent0 = std::ilogb(big0);
    const int exponent1 = big1 != 0.0 ? std::ilogb(big1) : 0;
    double y[2][4];
    for (int32_t j = 0; j < 4; ++j) {
        y[0][j] = std::ldexp(x[0][j], -exponent0);
        y[1][j] = std::ldexp(x[1][j], -exponent1);
    }
    lower_factor_arithmetic(y, square_root, f00, f10, f11);
    *f00 = std::ldexp(*f00, exponent0);
    *f10 = std::ldexp(*f10, exponent1);
    *f11 = std::ldexp(*f11, exponent1);
}

// The lower triangular factor (f00 0; f10 f11) of the covariance of (value, slope) at
// the knot after the one being worked on (zero after the last knot).
struct CovarianceFactor {
    double f00 = 0.0, f10 = 0.0, f11 = 0.0;
};

// The rows x of knot i's covariance factor before they are reduced to it (see
// open_leverages), from its stored triangle and the factor of knot i+1, for a value type
// V (double, or the command's pairs of doubles) given its zero and one: slot[e] is
// element e (kD00 .. kE11) of the stored triangle, factor has f00, f10 and f11.
template <typename V, typename Slot, typename Factor>
inline void leverage_rows_of(int32_t n, const double* ends, int32_t i, Slot slot,
                             const Factor& factor, V zero, V one, V (&x)[2][4]) {
    const bool fixed = ends != nullptr && (i == 0 || i == n - 1);
    const V d00 = one / slot[kD00];
    const V d11 = fixed ? zero : one / slot[kD11];
    const V d01 = fixed ? zero : -slot[kD01] * d00 * d11;
    x[0][0] = d00;
    x[0][1] = d01;
    x[0][2] = zero;
    x[0][3] = zero;
    x[1][0] = zero;
    x[1][1] = d11;
    x[1][2] = zero;
    x[1][3] = zero;
    if (i + 1 < n) {
        const V g00 = d00 * slot[kE00] + d01 * slot[kE10];
        const V g01 = d00 * slot[kE01] + d01 * slot[kE11];
        const V g10 = d11 * slot[kE10];
        const V g11 = d11 * slot[kE11];
        x[0][2] = -(g00 * factor.f00 + g01 * factor.f10);
        x[0][3] = -(g01 * factor.f11);
        x[1][2] = -(g10 * factor.f00 + g11 * factor.f10);
        x[1][3] = -(g11 * factor.f11);
    }
}

inline void leverage_rows(int32_t n, const double* ends, int32_t i, const double* slot,
                          const CovarianceFactor& factor, double (&x)[2][4]) {
    leverage_rows_of(n, ends, i, slot, factor, 0.0, 1.0, x);
}

// The variance of the knot's value (the squared length of the first row) over sigma.
inline double leverage_of_rows(const double (&x)[2][4], double sigma) {
    return (x[0][0] * x[0][0] + x[0][1] * x[0][1] + x[0][2] * x[0][2] + x[0][3] * x[0][3]) / sigma;
}

// One knot of open_leverages: knot i's leverage, and factor moves from knot i+1 to i.
inline double open_leverage_knot(int32_t n, double sigma, const double* ends, int32_t i,
                                 const double* slot, CovarianceFactor* factor) {
    double x[2][4];
    leverage_rows(n, ends, i, slot, *factor, x);
    const double leverage = leverage_of_rows(x, sigma);
    lower_factor_of_rows(x, &factor->f00, &factor->f10, &factor->f11);
    return leverage;
}

// Leverages from the stored triangle, knot by knot from the last: the covariance of
// (value, slope) at knot i is D^-1 D^-T + G C G^T with G = D^-1 E and C the next
// knot's (the two parts of the rows of the inverse triangle do not overlap), a sum of
// squares that is carried as a lower triangular factor, never formed and subtracted.
// The leverage of knot i is its value's variance over sigma_i.
inline void open_leverages(int32_t n, const double* sigma, const double* ends, const double* slots,
                    double* leverage) {
    CovarianceFactor factor;
    for (int32_t i = n - 1; i >= 0; --i) {
        leverage[i] = open_leverage_knot(n, sigma[i], ends, i, slots + kStoredPerKnot * i, &factor);
    }
}

// Leverages of a periodic fit from its stored triangle, as open_leverages with the
// closing knot (knot 0) carried along.  Its state is z_c = C^-1 e_c = L_c u_c, and from
// the last knot back z_i = D^-1 (e_i - E z_i+1 - F z_c) with unit noises e.  So
// z_i = K_i u_c + T_i u_i, where u_i collects the noises of knots i .. m-1, independent
// of u_c: the part through the closing knot follows K_i = -G K_i+1 - H L_c (G = D^-1 E,
// H = D^-1 F), and the rest, T_i T_i' = D^-1 D^-T + G T_i+1 T_i+1' G', is carried as a
// lower triangular factor as in open_leverages.  A value's variance is the sum of the
// squares of the first rows of K_i and of (D^-1, -G T_i+1): nothing is subtracted.
inline void periodic_leverages(int32_t n, const double* sigma, const double* slots, const Row* closing,
                               double* leverage) {
    const int32_t m = n - 1;
    // The closing knot alone: C^-1 of its upper triangle, then its lower factor L_c.
    const double c00 = 1.0 / closing[0].e[kClosingValue];
    const double c11 = 1.0 / closing[1].e[kClosingSlope];
    const double c01 = -closing[0].e[kClosingSlope] * c00 * c11;
    const double closing_only[2][4] = {{c00, c01, 0.0, 0.0}, {0.0, c11, 0.0, 0.0}};
    double l00 = 0.0, l10 = 0.0, l11 = 0.0;
    lower_factor_of_rows(closing_only, &l00, &l10, &l11);
    double t00 = 0.0, t10 = 0.0, t11 = 0.0;  // T of the next knot (none yet)
    double k[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // K of the next knot
    for (int32_t i = m - 1; i >= 1; --i) {
        const double* slot = slots + kStoredPerKnot * i;
        const double d00 = 1.0 / slot[kD00];
        const double d11 = 1.0 / slot[kD11];
        const double d01 = -slot[kD01] * d00 * d11;
        // G and H: how the knot leans on the next knot and on the closing knot.
        const double g[2][2] = {{d00 * slot[kE00] + d01 * slot[kE10], d00 * slot[kE01] + d01 * slot[kE11]},
                                {d11 * slot[kE10], d11 * slot[kE11]}};
        const double h[2][2] = {{d00 * slot[kF00] + d01 * slot[kF10], d00 * slot[kF01] + d01 * slot[kF11]},
                                {d11 * slot[kF10], d11 * slot[kF11]}};
        const double x[2][4] = {{d00, d01, -(g[0][0] * t00 + g[0][1] * t10), -(g[0][1] * t11)},
                                {0.0, d11, -(g[1][0] * t00 + g[1][1] * t10), -(g[1][1] * t11)}};
        double through_closing[2][2];
        for (int32_t r = 0; r < 2; ++r) {
            through_closing[r][0] = -(g[r][0] * k[0][0] + g[r][1] * k[1][0]) - (h[r][0] * l00 + h[r][1] * l10);
            through_closing[r][1] = -(g[r][0] * k[0][1] + g[r][1] * k[1][1]) - (h[r][1] * l11);
        }
        leverage[i] = (x[0][0] * x[0][0] + x[0][1] * x[0][1] + x[0][2] * x[0][2] + x[0][3] * x[0][3] +
                       through_closing[0][0] * through_closing[0][0] +
                       through_closing[0][1] * through_closing[0][1]) / sigma[i];
        lower_factor_of_rows(x, &t00, &t10, &t11);
        for (int32_t r = 0; r < 2; ++r) {
            k[r][0] = through_closing[r][0];
            k[r][1] = through_closing[r][1];
        }
    }
    leverage[0] = l00 * l00 / sigma[0];
}

// smooth_spline_leverages.
inline void fit_with_leverages(const double* u, const double* v, int32_t n, const double* sigma,
                               const double* ends, double* g, double* leverage, double* scratch) {
    if (n <= 2) {
        // The chord: every point is fitted exactly.
        for (int32_t i = 0; i < n; ++i) {
            g[i] = v[i];
            leverage[i] = 1.0;
        }
        return;
    }
    double* slopes = scratch;
    double* slots = scratch + n;
    open_sweep<Columns::open>(u, v, n, sigma, ends, slots);
    open_back_substitution(n, ends, slots, g, slopes);
    open_leverages(n, sigma, ends, slots, leverage);
}

// The same for periodic ends: n knots, the last the closing knot's copy one period on;
// g and leverage for knots 0 .. n-2.
inline void fit_periodic_with_leverages(const double* u, const double* v, int32_t n, const double* sigma,
                                        double* g, double* leverage, double* scratch) {
    double* slopes = scratch;
    double* slots = scratch + n;
    Row closing[2];
    periodic_sweep(u, v, n, sigma, slots, closing);
    periodic_back_substitution(n, slots, closing, g, slopes);
    periodic_leverages(n, sigma, slots, closing, leverage);
}

}  // namespace orthogonal_rows
}  // namespace korcurve
