// Orthogonal evaluations of the criterion, each reduction run from both ends at once.
//
// The reduction of SPLINE's least-squares rows (smooth_orthogonal_rows.h) runs knot by
// knot, and each knot waits on a chain of dependent rotations (a square root and two
// divisions each): a lone sweep is bound by that latency, not by arithmetic.  Here each
// smooth value's sweep is split in two halves that run side by side in the two halves of
// an SSE2 register: the forward half from the first knot up, the backward half from the
// last knot down.  The backward half sweeps the reflected problem (x -> -x, slopes change
// sign), which is the same kind of sweep, so both halves do the same operations on their
// own numbers.  The halves meet at the middle knot, whose two triangles and observation
// are merged by rotations; back substitution and the leverages then run from the middle
// outwards, again both halves at once.  Rotations are orthogonal in any order, so the
// result is as accurate as a sweep from one end.
//
// Two smooth values share a pass in two registers, side by side (their chains overlap in
// the processor).  Each value sees the same IEEE operations, in the same order, in a pass
// of its own or beside another, so its numbers do not depend on its company: a rotation
// whose element is already zero is skipped in its own lane only, lengths whose squares
// would leave the normal range are taken by the scalar rule, and the knot a half takes
// alone (with an odd number of intervals) and the middle are done by scalar code.  With
// open ends the closing knot's columns stay zero and are not kept.
//
// In:  a SmoothingSystem with open ends and at least korcurve::kTwoEndedKnots knots;
//      smooth values > 0.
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

// Lane 0: the forward half; lane 1: the backward half.
typedef double Pair __attribute__((vector_size(16)));

inline Pair both(double x) { return Pair{x, x}; }

inline Pair square_root(Pair x) {
#if defined(__SSE2__)
    return _mm_sqrt_pd(x);
#else
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

inline auto is_zero(Pair x) { return x == Pair{0.0, 0.0}; }
template <typename M> inline bool everywhere(M m) { return m[0] && m[1]; }
template <typename M> inline Pair choose(M m, Pair a, Pair b) { return m ? a : b; }

// The length of (p, o) (rotation_length) in each lane: the square root of the sum of
// squares where it stays in the normal range (the common case), else the scalar rule.
inline Pair rotation_length(Pair p, Pair o) {
    const Pair square = p * p + o * o;
    const auto safe = (square > both(rows::kSmallestSafeSquare)) & (square < both(rows::kLargestSafeSquare));
    if (safe[0] && safe[1]) return square_root(square);
    return Pair{rows::rotation_length(p[0], o[0]), rows::rotation_length(p[1], o[1])};
}

// The open columns of a working row: value and slope at the knot being eliminated and
// at the next knot, and the right-hand side.
enum PairColumn : int32_t { kValue = 0, kSlope, kNextValue, kNextSlope, kRightSide, kPairRowWidth };

struct PairRow {
    Pair e[kPairRowWidth];
};

inline void clear_row(PairRow* row) {
    for (Pair& x : row->e) x = both(0.0);
}

// rotate_into in every lane; a lane whose element is zero stays as it is.
inline void rotate_into(PairRow* pivot, PairRow* other, int32_t column) {
    const Pair o = other->e[column];
    const auto skip = is_zero(o);
    if (everywhere(skip)) return;
    const Pair p = pivot->e[column];
    const Pair r = rotation_length(p, o);
    const Pair cosine = p / r;
    const Pair sine = o / r;
    for (int32_t j = column; j < kPairRowWidth; ++j) {
        const Pair a = pivot->e[j];
        const Pair b = other->e[j];
        pivot->e[j] = choose(skip, a, cosine * a + sine * b);
        other->e[j] = choose(skip, b, cosine * b - sine * a);
    }
    pivot->e[column] = choose(skip, p, r);
    other->e[column] = choose(skip, o, both(0.0));
}

// The same rotation in each of `groups` pairs of rows, strides apart.
template <int groups>
inline void rotate_groups(PairRow* pivot, int32_t pivot_stride, PairRow* other, int32_t other_stride,
                          int32_t column) {
    for (int g = 0; g < groups; ++g) rotate_into(pivot + g * pivot_stride, other + g * other_stride, column);
}

// A stored triangle of one knot (open ends): value row and slope row over the knot, the
// next knot in its half's direction and the right-hand side.
enum PairStored : int32_t { kD00 = 0, kD01, kD11, kE00, kE01, kE10, kE11, kR0, kR1, kPairSlot };

// A slot of kPairSlot Pairs in the doubles of the work array.
struct Slot {
    double* at;
    Pair operator[](int32_t e) const {
        Pair v;
        std::memcpy(&v, at + 2 * e, sizeof v);
        return v;
    }
    void set(int32_t e, Pair v) const { std::memcpy(at + 2 * e, &v, sizeof v); }
    Slot group(int g) const { return Slot{at + 2 * g * kPairSlot}; }
};

inline void store_rows(const PairRow* r, Slot slot) {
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

inline void advance_row(PairRow* row) {
    row->e[kValue] = row->e[kNextValue];
    row->e[kSlope] = row->e[kNextSlope];
    row->e[kNextValue] = both(0.0);
    row->e[kNextSlope] = both(0.0);
}

template <int groups>
inline void absorb_current(PairRow (*carried)[2], PairRow* row) {
    rotate_groups<groups>(&carried[0][0], 2, row, 1, kValue);
    rotate_groups<groups>(&carried[0][1], 2, row, 1, kSlope);
}

template <int groups>
inline void eliminate_knot(PairRow (*carried)[2], const PairRow& slope_row, const PairRow& curve_row,
                           Slot slots) {
    PairRow block[groups][4];
    for (int g = 0; g < groups; ++g) {
        block[g][0] = carried[g][0];
        block[g][1] = carried[g][1];
        block[g][2] = slope_row;
        block[g][3] = curve_row;
    }
    for (int32_t k = 1; k < 4; ++k) rotate_groups<groups>(&block[0][0], 4, &block[0][k], 4, kValue);
    for (int32_t k = 2; k < 4; ++k) rotate_groups<groups>(&block[0][1], 4, &block[0][k], 4, kSlope);
    for (int g = 0; g < groups; ++g) {
        store_rows(block[g], slots.group(g));
        advance_row(&block[g][2]);
        advance_row(&block[g][3]);
        carried[g][0] = block[g][2];
        carried[g][1] = block[g][3];
    }
    rotate_groups<groups>(&carried[0][0], 2, &carried[0][1], 2, kValue);
}

// How a pass splits the knots (rows::two_ended_split), with the number of knots.
struct Halves : rows::TwoEndedSplit {
    int32_t n = 0;
};

Halves halves_of(int32_t n) {
    Halves h;
    static_cast<rows::TwoEndedSplit&>(h) = rows::two_ended_split(n);
    h.n = n;
    return h;
}

// The knot each half works on at step t.
inline int32_t forward_knot(int32_t t) { return t; }
inline int32_t backward_knot(const Halves& h, int32_t t) { return h.n - 1 - t; }

// The slopes the halves start from with given slopes: the backward half's reflected.
inline Pair start_slopes(const double* ends) { return Pair{ends[0], -ends[1]}; }

// The roughness rows (roughness_rows) of the interval each half eliminates at step t, in
// its own direction; given slopes at the first and last knots move to the right-hand side.
inline void interval_rows(const double* u, const Halves& h, const double* ends, int32_t t,
                          PairRow* slope_row, PairRow* curve_row) {
    const int32_t b = backward_knot(h, t);
    const Pair length = Pair{u[t + 1] - u[t], u[b] - u[b - 1]};
    const Pair r = both(1.0) / length;
    const Pair k1 = square_root(both(0.5) * r);
    const Pair k3 = square_root(both(1.5) * r);
    clear_row(slope_row);
    clear_row(curve_row);
    slope_row->e[kSlope] = -k1;
    slope_row->e[kNextSlope] = k1;
    curve_row->e[kValue] = both(2.0) * k3 * r;
    curve_row->e[kNextValue] = both(-2.0) * k3 * r;
    curve_row->e[kSlope] = k3;
    curve_row->e[kNextSlope] = k3;
    if (ends != nullptr && t == 0) {
        const Pair slope = start_slopes(ends);
        slope_row->e[kRightSide] -= slope_row->e[kSlope] * slope;
        slope_row->e[kSlope] = both(0.0);
        curve_row->e[kRightSide] -= curve_row->e[kSlope] * slope;
        curve_row->e[kSlope] = both(0.0);
    }
}

// The observation rows of knots `forward` and `backward` at smooth value S; a lane with
// `keep` false gets a zero row, which every rotation skips.
inline void data_rows(const double* v, const double* weight, int32_t forward, int32_t backward, Pair smooth,
                      bool keep_backward, PairRow* row) {
    clear_row(row);
    const Pair sigma = smooth / Pair{weight[forward], weight[backward]};
    Pair root_weight = both(1.0) / square_root(sigma);
    if (!keep_backward) root_weight[1] = 0.0;
    row->e[kValue] = root_weight;
    row->e[kRightSide] = Pair{v[forward], v[backward]} * root_weight;
}

// The slots of step t: the groups of a step lie side by side.
template <int groups>
inline Slot slots_of(double* slots, int32_t t) {
    return Slot{slots + static_cast<size_t>(t) * groups * kPairSlot * 2};
}

// A lane of a pair of rows as a scalar row of the single reduction (closing columns zero).
inline void lane_rows(const PairRow* pair, int lane, rows::Row* out) {
    for (int32_t r = 0; r < 2; ++r) {
        rows::clear_row(&out[r]);
        out[r].e[rows::kValue] = pair[r].e[kValue][lane];
        out[r].e[rows::kSlope] = pair[r].e[kSlope][lane];
        out[r].e[rows::kNextValue] = pair[r].e[kNextValue][lane];
        out[r].e[rows::kNextSlope] = pair[r].e[kNextSlope][lane];
        out[r].e[rows::kRightSide] = pair[r].e[kRightSide][lane];
    }
}

// Where the halves meet, for one smooth value: the forward half's knot left alone (if
// any) and the middle knot's merged triangle, in the single reduction's scalar slots.
struct Meeting {
    double extra_slot[rows::kStoredPerKnot];
    double middle_slot[rows::kStoredPerKnot];
};

// Finishes the forward half and merges the backward half into the middle (meet_halves).
void meet(const SmoothingSystem& s, const double* v, const Halves& h, double smooth, const PairRow* carried,
          Meeting* m) {
    rows::Row forward[2];
    rows::Row backward[2];
    lane_rows(carried, 0, forward);
    lane_rows(carried, 1, backward);
    rows::meet_halves(s.knots.data(), v, smooth / s.weights[h.middle], h, forward, backward, m->extra_slot,
                      m->middle_slot);
}

// open_sweep from both ends: the side by side steps into `slots`, the meeting into
// `meetings`.
template <int groups>
void sweep(const SmoothingSystem& s, const Halves& h, const double* v, const double* ends, const Pair* smooth,
           double* slots, Meeting* meetings) {
    const double* u = s.knots.data();
    const double* weight = s.weights.data();
    PairRow carried[groups][2];
    PairRow row[groups];
    for (int g = 0; g < groups; ++g) {
        clear_row(&carried[g][0]);
        clear_row(&carried[g][1]);
        data_rows(v, weight, 0, h.n - 1, smooth[g], true, &row[g]);
    }
    absorb_current<groups>(carried, row);
    for (int32_t t = 0; t < h.steps; ++t) {
        PairRow slope_row;
        PairRow curve_row;
        interval_rows(u, h, ends, t, &slope_row, &curve_row);
        eliminate_knot<groups>(carried, slope_row, curve_row, slots_of<groups>(slots, t));
        // The middle's observation goes to the forward half only.
        const bool last = t + 1 == h.steps;
        for (int g = 0; g < groups; ++g) {
            data_rows(v, weight, forward_knot(t + 1), backward_knot(h, t + 1), smooth[g], !last, &row[g]);
        }
        absorb_current<groups>(carried, row);
    }
    for (int g = 0; g < groups; ++g) meet(s, v, h, smooth[g][0], carried[g], &meetings[g]);
}

// solve_knot in both lanes, with the closing knot's columns, which are zero (their
// products add +0).
inline void solve_knot(Slot slot, const Pair* next, const Pair* known_slope, Pair* value, Pair* slope) {
    const Pair zero = both(0.0);
    const Pair outside0 = slot[kE00] * next[0] + slot[kE01] * next[1] + zero + zero;
    const Pair outside1 = slot[kE10] * next[0] + slot[kE11] * next[1] + zero + zero;
    *slope = known_slope != nullptr ? *known_slope : (slot[kR1] - outside1) / slot[kD11];
    *value = (slot[kR0] - outside0 - slot[kD01] * *slope) / slot[kD00];
}

struct PairFactor {
    Pair f00, f10, f11;
};

// leverage_rows of step t in both lanes (the stored triangle's D and E elements sit
// where the single reduction keeps them).  A half's step t leans on its step t+1 (or
// the middle), and only its first knot can have a given slope.
constexpr bool same_place(PairStored pair, rows::Stored single) {
    return static_cast<int32_t>(pair) == static_cast<int32_t>(single);
}
static_assert(same_place(kD00, rows::kD00) && same_place(kD01, rows::kD01) &&
                  same_place(kD11, rows::kD11) && same_place(kE00, rows::kE00) &&
                  same_place(kE01, rows::kE01) && same_place(kE10, rows::kE10) &&
                  same_place(kE11, rows::kE11),
              "the pairs' slots keep D and E where the single reduction does");
inline void leverage_rows(const Halves& h, const double* ends, int32_t t, Slot slot,
                          const PairFactor& f, Pair (&x)[2][4]) {
    rows::leverage_rows_of(h.steps + 1, ends, t, slot, f, both(0.0), both(1.0), x);
}

// largest_magnitude of a row in each lane, taken in the same order.
inline Pair largest_magnitude(const Pair (&row)[4]) {
    Pair big = both(0.0);
    for (const Pair& e : row) {
        const Pair magnitude = choose(e < both(0.0), -e, e);
        big = choose(magnitude > big, magnitude, big);
    }
    return big;
}

// rows_in_unscaled_range in both lanes.
inline bool rows_in_unscaled_range(const Pair (&x)[2][4]) {
    const Pair big0 = largest_magnitude(x[0]);
    const Pair big1 = largest_magnitude(x[1]);
    const auto in_range = (big0 >= both(rows::kUnscaledRowLow)) & (big0 <= both(rows::kUnscaledRowHigh)) &
                          (big1 <= both(rows::kUnscaledRowHigh)) &
                          ((big1 == both(0.0)) | (big1 >= both(rows::kUnscaledRowLow)));
    return everywhere(in_range);
}

// lower_factor_of_rows in both lanes: one pass of its arithmetic over the pair where
// both lanes' rows are in its unscaled range (the common case), else the scalar
// function lane by lane.
inline void lower_factor(const Pair (&x)[2][4], PairFactor* f) {
    if (rows_in_unscaled_range(x)) {
        rows::lower_factor_arithmetic(x, [](Pair v) { return square_root(v); }, &f->f00, &f->f10, &f->f11);
        return;
    }
    double half[2][2][4];
    for (int k = 0; k < 2; ++k) {
        for (int32_t r = 0; r < 2; ++r) {
            for (int32_t j = 0; j < 4; ++j) half[k][r][j] = x[r][j][k];
        }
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

inline double& result_at(double* results, const LaneResults& r, int32_t i, int k) {
    return results[static_cast<size_t>(i) * r.values + k];
}

// The start of the back substitution, for one smooth value: the middle knot, then the
// forward half's lone knot, each with its leverage; out come the next values, slopes and
// covariance factors of both halves (the backward half's in its reflected coordinates).
struct HalvesStart {
    double value[2], slope[2];
    rows::CovarianceFactor factor[2];
};

HalvesStart solve_meeting(const SmoothingSystem& s, const Halves& h, const Meeting& m, double smooth,
                          bool with_leverages, const LaneResults& results, int g) {
    const double none[2] = {0.0, 0.0};
    HalvesStart start;
    double value = 0.0, slope = 0.0;
    rows::solve_knot(m.middle_slot, none, none, nullptr, &value, &slope);
    rows::CovarianceFactor factor;
    if (with_leverages) {
        double x[2][4];
        rows::leverage_rows(1, nullptr, 0, m.middle_slot, factor, x);
        result_at(results.leverage, results, h.middle, g) = rows::leverage_of_rows(x, smooth / s.weights[h.middle]);
        rows::lower_factor_of_rows(x, &factor.f00, &factor.f10, &factor.f11);
    }
    result_at(results.fitted, results, h.middle, g) = value;
    start.value[1] = value;
    start.slope[1] = -slope;
    start.factor[1] = rows::CovarianceFactor{factor.f00, -factor.f10, factor.f11};
    if (h.extra) {
        const int32_t k = h.steps;
        const double next[2] = {value, slope};
        rows::solve_knot(m.extra_slot, next, none, nullptr, &value, &slope);
        if (with_leverages) {
            result_at(results.leverage, results, k, g) =
                rows::open_leverage_knot(h.n, smooth / s.weights[k], nullptr, k, m.extra_slot, &factor);
        }
        result_at(results.fitted, results, k, g) = value;
    }
    start.value[0] = value;
    start.slope[0] = slope;
    start.factor[0] = factor;
    return start;
}

// Back substitution and, with leverages, the leverages (open_leverages), from the
// middle outwards in both halves of every value, into `results`.
template <int groups>
void solve(const SmoothingSystem& s, const Halves& h, const double* ends, const Pair* smooth,
           bool with_leverages, double* slots, const Meeting* meetings, const LaneResults& results) {
    const double* weight = s.weights.data();
    Pair next[groups][2];
    PairFactor factor[groups];
    for (int g = 0; g < groups; ++g) {
        const HalvesStart start = solve_meeting(s, h, meetings[g], smooth[g][0], with_leverages, results, g);
        next[g][0] = Pair{start.value[0], start.value[1]};
        next[g][1] = Pair{start.slope[0], start.slope[1]};
        factor[g].f00 = Pair{start.factor[0].f00, start.factor[1].f00};
        factor[g].f10 = Pair{start.factor[0].f10, start.factor[1].f10};
        factor[g].f11 = Pair{start.factor[0].f11, start.factor[1].f11};
    }
    for (int32_t t = h.steps - 1; t >= 0; --t) {
        const Slot slot = slots_of<groups>(slots, t);
        const int32_t knots[2] = {forward_knot(t), backward_knot(h, t)};
        Pair known_slope = both(0.0);
        const Pair* known = nullptr;
        if (ends != nullptr && t == 0) {
            known_slope = start_slopes(ends);
            known = &known_slope;
        }
        Pair value[groups];
        Pair slope[groups];
        for (int g = 0; g < groups; ++g) solve_knot(slot.group(g), next[g], known, &value[g], &slope[g]);
        if (with_leverages) {
            Pair x[groups][2][4];
            for (int g = 0; g < groups; ++g) {
                leverage_rows(h, ends, t, slot.group(g), factor[g], x[g]);
                const Pair sigma = smooth[g] / Pair{weight[knots[0]], weight[knots[1]]};
                const Pair leverage = (x[g][0][0] * x[g][0][0] + x[g][0][1] * x[g][0][1] +
                                       x[g][0][2] * x[g][0][2] + x[g][0][3] * x[g][0][3]) / sigma;
                for (int lane = 0; lane < 2; ++lane) {
                    result_at(results.leverage, results, knots[lane], g) = leverage[lane];
                }
            }
            for (int g = 0; g < groups; ++g) lower_factor(x[g], &factor[g]);
        }
        for (int g = 0; g < groups; ++g) {
            next[g][0] = value[g];
            next[g][1] = slope[g];
            for (int lane = 0; lane < 2; ++lane) result_at(results.fitted, results, knots[lane], g) = value[g][lane];
        }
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

template <int groups>
void evaluate_groups(const SmoothingSystem& s, const double* smooth, CriterionWork* w, CriterionValue* values) {
    const int32_t n = static_cast<int32_t>(s.knots.size());
    const Halves h = halves_of(n);
    // Both halves' slots of a step take 2 * kPairSlot doubles per value: n knots in all.
    const size_t slot_doubles = static_cast<size_t>(n) * groups * kPairSlot;
    double* slots = lane_room(w, n);
    const LaneResults results{slots + slot_doubles, slots + slot_doubles + static_cast<size_t>(n) * groups, groups};
    Pair pair_smooth[groups];
    for (int g = 0; g < groups; ++g) pair_smooth[g] = both(smooth[g]);
    Meeting meetings[groups];
    double squares[groups] = {};
    for (int32_t c = 0; c < s.coordinates; ++c) {
        const double* v = s.values[c].data();
        const double* ends = s.ends == SmoothingEnds::clamped ? s.end_slope[c] : nullptr;
        sweep<groups>(s, h, v, ends, pair_smooth, slots, meetings);
        // The leverages do not depend on the values: those of the last coordinate serve.
        solve<groups>(s, h, ends, pair_smooth, c + 1 == s.coordinates, slots, meetings, results);
        for (int k = 0; k < groups; ++k) {
            double sum = squares[k];
            for (int32_t i = 0; i < s.observations; ++i) {
                const double r = v[i] - result_at(results.fitted, results, i, k);
                sum += s.weights[i] * r * r;
            }
            squares[k] = sum;
        }
    }
    for (int k = 0; k < groups; ++k) {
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
    if (s.knots.size() < static_cast<size_t>(korcurve::kTwoEndedKnots)) {
        // SPLINE's reduction from one end, one value at a time.
        for (int32_t k = 0; k < count; ++k) values[k] = evaluate_orthogonal_criterion(s, smooth[k], w);
        return;
    }
    for (int32_t done = 0; done < count;) {
        const int32_t lanes = std::min<int32_t>(count - done, kOrthogonalLanes);
        if (lanes == 2) {
            evaluate_groups<2>(s, smooth + done, w, values + done);
        } else {
            evaluate_groups<1>(s, smooth + done, w, values + done);
        }
        done += lanes;
    }
}

}  // namespace korcmd
