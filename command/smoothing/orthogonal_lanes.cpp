// Several orthogonal evaluations of the criterion in one pass over the knots.
//
// The smooth values go in pairs, one value to each half of an SSE2 register (a lone
// value in scalar registers), and with kOrthogonalLanes = 4 two pairs side by side:
// every rotation of the reduction is taken for each pair before the next rotation, so
// that the pairs' chains of dependent rotations (a square root and two divisions each)
// overlap in the processor, and each register operation does the work of two values.
// Each value sees exactly the IEEE operations of the single reduction
// (smooth_orthogonal_rows.h), in the same order, so its numbers are those of
// evaluate_orthogonal_criterion: a rotation whose element is already zero is skipped in
// its own half only, and lengths whose squares would leave the normal range are taken by
// the scalar rule.  With open ends the closing knot's columns stay zero and are not kept.
//
// In:  a SmoothingSystem with open ends; smooth values > 0.
// Out: CriterionValue (tr A, rows - tr A, weighted RSS, V) per value.
// Memory: 11 doubles per knot per value in work->lane_slots, kept between calls: the
//      stored triangles, then the fitted values and leverages knot by knot, so that the
//      sums over the knots read them in order (room for kOrthogonalLanes values is
//      reserved, a pass of fewer touches its own share).  No failure codes.
#include "command/smoothing/orthogonal_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "spline/smooth_orthogonal_rows.h"

namespace korcmd {
namespace {

namespace rows = korcurve::orthogonal_rows;

typedef double Pair __attribute__((vector_size(16)));

// What the code below needs of a value type: double for one value, Pair for two.
inline double both(double x, double) { return x; }
inline Pair both(double x, Pair) { return Pair{x, x}; }
template <typename V> inline V both(double x) { return both(x, V()); }

inline double square_root(double x) { return std::sqrt(x); }
inline Pair square_root(Pair x) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

inline bool is_zero(double x) { return x == 0.0; }
inline auto is_zero(Pair x) { return x == Pair{0.0, 0.0}; }
inline bool everywhere(bool m) { return m; }
template <typename M> inline bool everywhere(M m) { return m[0] && m[1]; }
inline double choose(bool m, double a, double b) { return m ? a : b; }
template <typename M> inline Pair choose(M m, Pair a, Pair b) { return m ? a : b; }
inline double lane(double v, int) { return v; }
inline double lane(Pair v, int k) { return v[k]; }
template <typename V> constexpr int kWidth = 1;
template <> constexpr int kWidth<Pair> = 2;

// The length of (p, o) (rotation_length) in each half: the square root of the sum of
// squares where it stays in the normal range (the common case), else the scalar rule.
inline double rotation_length(double p, double o) { return rows::rotation_length(p, o); }
inline Pair rotation_length(Pair p, Pair o) {
    const Pair square = p * p + o * o;
    const auto safe = (square > both<Pair>(rows::kSmallestSafeSquare)) &
                      (square < both<Pair>(rows::kLargestSafeSquare));
    if (safe[0] && safe[1]) return square_root(square);
    return Pair{rows::rotation_length(p[0], o[0]), rows::rotation_length(p[1], o[1])};
}

// The open columns of a working row: value and slope at the knot being eliminated and
// at the next knot, and the right-hand side.
enum PairColumn : int32_t { kValue = 0, kSlope, kNextValue, kNextSlope, kRightSide, kPairRowWidth };

template <typename V>
struct PairRow {
    V e[kPairRowWidth];
};

template <typename V>
inline void clear_row(PairRow<V>* row) {
    for (V& x : row->e) x = both<V>(0.0);
}

// rotate_into in every half; a half whose element is zero stays as it is.
template <typename V>
inline void rotate_into(PairRow<V>* pivot, PairRow<V>* other, int32_t column) {
    const V zero = both<V>(0.0);
    const V o = other->e[column];
    const auto skip = is_zero(o);
    if (everywhere(skip)) return;
    const V p = pivot->e[column];
    const V r = rotation_length(p, o);
    const V cosine = p / r;
    const V sine = o / r;
    for (int32_t j = column; j < kPairRowWidth; ++j) {
        const V a = pivot->e[j];
        const V b = other->e[j];
        pivot->e[j] = choose(skip, a, cosine * a + sine * b);
        other->e[j] = choose(skip, b, cosine * b - sine * a);
    }
    pivot->e[column] = choose(skip, p, r);
    other->e[column] = choose(skip, o, zero);
}

// The same rotation in each of `groups` pairs of rows, strides apart.
template <typename V, int groups>
inline void rotate_groups(PairRow<V>* pivot, int32_t pivot_stride, PairRow<V>* other,
                          int32_t other_stride, int32_t column) {
    for (int g = 0; g < groups; ++g) rotate_into(pivot + g * pivot_stride, other + g * other_stride, column);
}

// A stored triangle of one knot (open ends): value row and slope row over the knot, the
// next knot and the right-hand side.
enum PairStored : int32_t { kD00 = 0, kD01, kD11, kE00, kE01, kE10, kE11, kR0, kR1, kPairSlot };

// A slot of kPairSlot values of type V in the doubles of the work array (a Pair is two
// doubles, copied in and out).
template <typename V>
struct Slot {
    double* at;
    V operator[](int32_t e) const {
        V v;
        std::memcpy(&v, at + e * kWidth<V>, sizeof v);
        return v;
    }
    void set(int32_t e, V v) const { std::memcpy(at + e * kWidth<V>, &v, sizeof v); }
    Slot group(int g) const { return Slot{at + g * kPairSlot * kWidth<V>}; }
};

template <typename V>
inline void store_rows(const PairRow<V>* r, Slot<V> slot) {
    slot.set(kD00, r[0].e[kValue]);
    slot.set(kD01, r[0].e[kSlope]);
    slot.set(kD11, r[1].e[kSlope]);
    slot.set(kE00, r[0].e[kNextValue]);
    slot.set(kE01, r[0].e[kNextSlope]);
    slot.set(kE10, r[1].e[kNextValue]);
    slot.set(kE11, r[1].e[kNextSlope]);
    slot.set(kR0, r[0].e[kRightSide]);
    slot.set(kR1, r[1].e[kRightSide]);
}

template <typename V>
inline void advance_row(PairRow<V>* row) {
    row->e[kValue] = row->e[kNextValue];
    row->e[kSlope] = row->e[kNextSlope];
    row->e[kNextValue] = both<V>(0.0);
    row->e[kNextSlope] = both<V>(0.0);
}

// A scalar row's open columns in every half.
template <typename V>
inline PairRow<V> from_row(const rows::Row& row) {
    return PairRow<V>{{both<V>(row.e[rows::kValue]), both<V>(row.e[rows::kSlope]),
                       both<V>(row.e[rows::kNextValue]), both<V>(row.e[rows::kNextSlope]),
                       both<V>(row.e[rows::kRightSide])}};
}

template <typename V>
inline void data_row(double v, V sigma, PairRow<V>* row) {
    clear_row(row);
    const V root_weight = both<V>(1.0) / square_root(sigma);
    row->e[kValue] = root_weight;
    row->e[kRightSide] = both<V>(v) * root_weight;
}

template <typename V, int groups>
inline void absorb_current(PairRow<V> (*carried)[2], PairRow<V>* row) {
    rotate_groups<V, groups>(&carried[0][0], 2, row, 1, kValue);
    rotate_groups<V, groups>(&carried[0][1], 2, row, 1, kSlope);
}

template <typename V, int groups>
inline void eliminate_knot(PairRow<V> (*carried)[2], const PairRow<V>& slope_row,
                           const PairRow<V>& curve_row, Slot<V> slots) {
    PairRow<V> block[groups][4];
    for (int g = 0; g < groups; ++g) {
        block[g][0] = carried[g][0];
        block[g][1] = carried[g][1];
        block[g][2] = slope_row;
        block[g][3] = curve_row;
    }
    for (int32_t k = 1; k < 4; ++k) rotate_groups<V, groups>(&block[0][0], 4, &block[0][k], 4, kValue);
    for (int32_t k = 2; k < 4; ++k) rotate_groups<V, groups>(&block[0][1], 4, &block[0][k], 4, kSlope);
    for (int g = 0; g < groups; ++g) {
        store_rows(block[g], slots.group(g));
        advance_row(&block[g][2]);
        advance_row(&block[g][3]);
        carried[g][0] = block[g][2];
        carried[g][1] = block[g][3];
    }
    rotate_groups<V, groups>(&carried[0][0], 2, &carried[0][1], 2, kValue);
}

// The slots of knot i: the pairs of a knot lie side by side.
template <typename V, int groups>
inline Slot<V> slots_of(double* slots, int32_t i) {
    return Slot<V>{slots + static_cast<size_t>(i) * groups * kPairSlot * kWidth<V>};
}

// open_sweep in every pair.
template <typename V, int groups>
void sweep(const SmoothingSystem& s, const double* v, const double* ends, const V* smooth,
           double* slots) {
    const int32_t n = static_cast<int32_t>(s.knots.size());
    const double* u = s.knots.data();
    const double* weight = s.weights.data();
    PairRow<V> carried[groups][2];
    PairRow<V> row[groups];
    for (int g = 0; g < groups; ++g) {
        clear_row(&carried[g][0]);
        clear_row(&carried[g][1]);
        data_row(v[0], smooth[g] / both<V>(weight[0]), &row[g]);
    }
    absorb_current<V, groups>(carried, row);
    for (int32_t i = 0; i + 1 < n; ++i) {
        rows::Row slope_row;
        rows::Row curve_row;
        rows::open_interval_rows(u, n, ends, i, &slope_row, &curve_row);
        eliminate_knot<V, groups>(carried, from_row<V>(slope_row), from_row<V>(curve_row),
                                  slots_of<V, groups>(slots, i));
        for (int g = 0; g < groups; ++g) data_row(v[i + 1], smooth[g] / both<V>(weight[i + 1]), &row[g]);
        absorb_current<V, groups>(carried, row);
    }
    for (int g = 0; g < groups; ++g) store_rows(carried[g], slots_of<V, groups>(slots, n - 1).group(g));
}

// solve_knot with the closing knot's columns, which are zero (their products add +0).
template <typename V>
inline void solve_knot(Slot<V> slot, const V* next, const double* known_slope, V* value, V* slope) {
    const V zero = both<V>(0.0);
    const V outside0 = slot[kE00] * next[0] + slot[kE01] * next[1] + zero + zero;
    const V outside1 = slot[kE10] * next[0] + slot[kE11] * next[1] + zero + zero;
    *slope = known_slope != nullptr ? both<V>(*known_slope) : (slot[kR1] - outside1) / slot[kD11];
    *value = (slot[kR0] - outside0 - slot[kD01] * *slope) / slot[kD00];
}

template <typename V>
struct PairFactor {
    V f00 = both<V>(0.0), f10 = both<V>(0.0), f11 = both<V>(0.0);
};

// leverage_rows of knot i in both halves (the stored triangle's D and E elements sit
// where the single reduction keeps them).
constexpr bool same_place(PairStored pair, rows::Stored single) {
    return static_cast<int32_t>(pair) == static_cast<int32_t>(single);
}
static_assert(same_place(kD00, rows::kD00) && same_place(kD01, rows::kD01) &&
                  same_place(kD11, rows::kD11) && same_place(kE00, rows::kE00) &&
                  same_place(kE01, rows::kE01) && same_place(kE10, rows::kE10) &&
                  same_place(kE11, rows::kE11),
              "the pairs' slots keep D and E where the single reduction does");
template <typename V>
inline void leverage_rows(int32_t n, const double* ends, int32_t i, Slot<V> slot,
                          const PairFactor<V>& f, V (&x)[2][4]) {
    rows::leverage_rows_of(n, ends, i, slot, f, both<V>(0.0), both<V>(1.0), x);
}

// lower_factor_of_rows in every half: one pass of its arithmetic over the pair where
// both halves' rows are in its unscaled range (the common case), else the scalar
// function half by half.
inline void lower_factor(const double (&x)[2][4], PairFactor<double>* f) {
    rows::lower_factor_of_rows(x, &f->f00, &f->f10, &f->f11);
}
inline void lower_factor(const Pair (&x)[2][4], PairFactor<Pair>* f) {
    double half[2][2][4];
    for (int k = 0; k < 2; ++k) {
        for (int32_t r = 0; r < 2; ++r) {
            for (int32_t j = 0; j < 4; ++j) half[k][r][j] = x[r][j][k];
        }
    }
    if (rows::rows_in_unscaled_range(half[0]) && rows::rows_in_unscaled_range(half[1])) {
        rows::lower_factor_arithmetic(x, [](Pair v) { return square_root(v); }, &f->f00, &f->f10, &f->f11);
        return;
    }
    double f00[2], f10[2], f11[2];
    for (int k = 0; k < 2; ++k) rows::lower_factor_of_rows(half[k], &f00[k], &f10[k], &f11[k]);
    f->f00 = Pair{f00[0], f00[1]};
    f->f10 = Pair{f10[0], f10[1]};
    f->f11 = Pair{f11[0], f11[1]};
}

// Where a pass keeps its results: for each knot, the fitted value and the leverage of
// each of its values side by side (value k of knot i at i * values + k).
struct LaneResults {
    double* fitted;
    double* leverage;
    int32_t values;
};

// Value k's result at knot i.
inline double result_at(const double* results, const LaneResults& r, int32_t i, int k) {
    return results[static_cast<size_t>(i) * r.values + k];
}

template <typename V, int groups>
inline void store_results(const V (&value)[groups], double* results, int32_t i, int32_t values) {
    double* at = results + static_cast<size_t>(i) * values;
    for (int g = 0; g < groups; ++g) {
        for (int h = 0; h < kWidth<V>; ++h) at[g * kWidth<V> + h] = lane(value[g], h);
    }
}

// Back substitution and, with leverages, the leverages (open_leverages), from the last
// knot back in every pair, into `results`.
template <typename V, int groups>
void solve(const SmoothingSystem& s, const double* ends, const V* smooth, bool with_leverages,
           double* slots, const LaneResults& results) {
    const int32_t n = static_cast<int32_t>(s.knots.size());
    const double* weight = s.weights.data();
    V next[groups][2];
    PairFactor<V> factor[groups];
    for (int g = 0; g < groups; ++g) next[g][0] = next[g][1] = both<V>(0.0);
    for (int32_t i = n - 1; i >= 0; --i) {
        const Slot<V> slot = slots_of<V, groups>(slots, i);
        const double* known = nullptr;
        if (ends != nullptr && i == 0) known = &ends[0];
        if (ends != nullptr && i == n - 1) known = &ends[1];
        V value[groups];
        V slope[groups];
        for (int g = 0; g < groups; ++g) solve_knot(slot.group(g), next[g], known, &value[g], &slope[g]);
        V leverage[groups];
        for (int g = 0; g < groups; ++g) leverage[g] = both<V>(0.0);
        if (with_leverages) {
            V x[groups][2][4];
            for (int g = 0; g < groups; ++g) {
                leverage_rows(n, ends, i, slot.group(g), factor[g], x[g]);
                const V sigma = smooth[g] / both<V>(weight[i]);
                leverage[g] = (x[g][0][0] * x[g][0][0] + x[g][0][1] * x[g][0][1] + x[g][0][2] * x[g][0][2] +
                               x[g][0][3] * x[g][0][3]) / sigma;
            }
            for (int g = 0; g < groups; ++g) lower_factor(x[g], &factor[g]);
        }
        for (int g = 0; g < groups; ++g) {
            next[g][0] = value[g];
            next[g][1] = slope[g];
        }
        store_results<V, groups>(value, results.fitted, i, results.values);
        if (with_leverages) store_results<V, groups>(leverage, results.leverage, i, results.values);
    }
}

// Room for the pass: for kOrthogonalLanes values of this many knots at once, so that
// a pass of fewer values reuses the pages it writes when a larger one follows.  The
// sweep writes every slot and the back substitution every result before they are read.
double* lane_room(CriterionWork* w, int32_t knots) {
    const size_t doubles = static_cast<size_t>(knots) * kOrthogonalLanes * (kPairSlot + 2);
    if (w->lane_doubles < doubles) {
        w->lane_slots.reset();
        w->lane_slots.reset(new double[doubles]);
        w->lane_doubles = doubles;
    }
    return w->lane_slots.get();
}

// The smooth values of group g; a lone last value fills both halves of its pair.
inline double group_smooth(const double* smooth, int32_t, int g, double) { return smooth[g]; }
inline Pair group_smooth(const double* smooth, int32_t count, int g, Pair) {
    return Pair{smooth[2 * g], smooth[std::min(2 * g + 1, count - 1)]};
}

template <typename V, int groups>
void evaluate_groups(const SmoothingSystem& s, const double* smooth, int32_t count, CriterionWork* w,
                     CriterionValue* values) {
    const int32_t n = static_cast<int32_t>(s.knots.size());
    constexpr int32_t lanes = groups * kWidth<V>;
    const size_t slot_doubles = static_cast<size_t>(n) * lanes * kPairSlot;
    double* slots = lane_room(w, n);
    const LaneResults results{slots + slot_doubles, slots + slot_doubles + static_cast<size_t>(n) * lanes,
                              lanes};
    V pair_smooth[groups];
    for (int g = 0; g < groups; ++g) pair_smooth[g] = group_smooth(smooth, count, g, V());
    double squares[kWidth<V> * groups] = {};
    for (int32_t c = 0; c < s.coordinates; ++c) {
        const double* v = s.values[c].data();
        const double* ends = s.ends == SmoothingEnds::clamped ? s.end_slope[c] : nullptr;
        sweep<V, groups>(s, v, ends, pair_smooth, slots);
        // The leverages do not depend on the values: those of the last coordinate serve.
        solve<V, groups>(s, ends, pair_smooth, c + 1 == s.coordinates, slots, results);
        for (int k = 0; k < count; ++k) {
            double sum = squares[k];
            for (int32_t i = 0; i < s.observations; ++i) {
                const double r = v[i] - result_at(results.fitted, results, i, k);
                sum += s.weights[i] * r * r;
            }
            squares[k] = sum;
        }
    }
    for (int k = 0; k < count; ++k) {
        double df = 0.0;
        for (int32_t i = 0; i < s.observations; ++i) df += result_at(results.leverage, results, i, k);
        CriterionValue& value = values[k];
        value = CriterionValue();
        value.smooth = smooth[k];
        value.df = df;
        value.residual_df = s.rows_used - df;
        value.rss = squares[k] + s.within_knot_rss;
        value.gcv = s.rows_used * value.rss / (value.residual_df * value.residual_df);
    }
}

}  // namespace

void evaluate_orthogonal_lanes(const SmoothingSystem& s, const double* smooth, int32_t count,
                               CriterionWork* w, CriterionValue* values) {
    if (s.knots.size() <= 2) {
        // The chord, which the sweep does not handle: one value at a time.
        for (int32_t k = 0; k < count; ++k) values[k] = evaluate_orthogonal_criterion(s, smooth[k], w);
        return;
    }
    for (int32_t done = 0; done < count;) {
        const int32_t lanes = std::min<int32_t>(count - done, kOrthogonalLanes);
        if (lanes > 2) {
            evaluate_groups<Pair, 2>(s, smooth + done, lanes, w, values + done);
        } else if (lanes == 2) {
            evaluate_groups<Pair, 1>(s, smooth + done, lanes, w, values + done);
        } else {
            // A lone value costs less in scalar registers.
            evaluate_groups<double, 1>(s, smooth + done, lanes, w, values + done);
        }
        done += lanes;
    }
}

}  // namespace korcmd
