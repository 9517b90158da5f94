// Search of log10 S for the GCV minimum or a degrees-of-freedom target.
//
// The range: from S0 = tr R / tr P, where roughness and fit weigh alike, in steps of
// 1.5 decades (0.5 up to 10^4 knots, see grid_step) down until n - tr A is below 1e-3
// (below 1e-6 n for n over 1000) or S reaches the smallest value SPLINE smooths with, and
// up until tr A is within 1e-3 of the free dimension or rounding makes it inaccurate
// (kTraceAccuracy); the ends are found to the grid's step.  The up walk
// ends sooner where the rest of the range cannot hold the answer: for GCV once
// n RSS(S_k) / (n - free dimension)^2, a lower bound of V at every S >= S_k (RSS grows
// with S, tr A falls towards the free dimension), lies above the best V found; for a df
// target once tr A is below the target (tr A falls with S).  GCV: the best point of the
// grid and its neighbours bracket the minimum, which Brent's minimiser narrows to a
// relative tolerance of 1e-6 in log10 S.  A df target: the grid brackets the root of the
// decreasing tr A(S) - K, which Brent's root finder refines.  Points of the grid are
// evaluated together, several smooth values to a pass over the knots.
//
// Where the smallest smooth value SPLINE smooths with ends the range before tr A nears
// the observations (x in small units), a GCV minimum at that end is refused.
//
// Memory: one SmoothingSystem and CriterionWork, O(knots).  Status: false with a
// message for too few rows, a target outside the range of tr A or such a minimum.
#include "command/smoothing/smoothing_search.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "command/smoothing/orthogonal_lanes.h"
#include "numeric/elementary.h"
#include "numeric/precision.h"

namespace korcmd {
namespace {

constexpr double kSmoothingThreshold = korcurve::kHalfEpsilon;
constexpr double kNearEnd = 1e-3;          // tr A this close to either end ends the range
// Decades of S between points of the coarse grid: 1.5, or 0.5 up to kFineGridKnots knots,
// where an evaluation costs little and a minimum of V about a decade wide (rows on few
// distinct x can give V two such minima) must not fall between two points.
constexpr double kGridStep = 1.5;
constexpr double kFineGridStep = 0.5;
constexpr int32_t kFineGridKnots = 10000;

double grid_step(int32_t knots) { return knots <= kFineGridKnots ? kFineGridStep : kGridStep; }
constexpr double kHighestLog10 = 300.0;
constexpr int kMostIterations = 300;
constexpr double kFlatRounding = 4.0 * korcurve::kDoubleEpsilon;

// Evaluations of the criterion at log10 S, up to kBatch at a time: the criterion takes
// several smooth values in one pass over the knots.
constexpr int kBatch = 4;

struct Evaluator {
    SmoothingSystem system;
    CriterionWork work;
    std::vector<CriterionValue>* log = nullptr;
    bool with_rss = true;

    static double smooth_at(double log10_smooth) {
        const double smooth = korcurve::kor_exp10(log10_smooth);
        return smooth > kSmoothingThreshold ? smooth : smallest_smoothing_value();
    }
    // Evaluations that the caller logs itself (some may be of no use).
    std::vector<CriterionValue> unlogged(const std::vector<double>& log10_smooth) {
        std::vector<double> smooth;
        for (double x : log10_smooth) smooth.push_back(smooth_at(x));
        std::vector<CriterionValue> values(smooth.size());
        evaluate_smoothing_criteria(system, smooth.data(), static_cast<int32_t>(smooth.size()),
                                    with_rss, &work, values.data());
        return values;
    }
    std::vector<CriterionValue> many(const std::vector<double>& log10_smooth) {
        std::vector<CriterionValue> values = unlogged(log10_smooth);
        if (log) log->insert(log->end(), values.begin(), values.end());
        return values;
    }
    CriterionValue at(double log10_smooth) { return many({log10_smooth})[0]; }
};

double log10_of(const CriterionValue& value) { return korcurve::kor_log10(value.smooth); }

bool accurate(const CriterionValue& value, double free_dim, double observations) {
    return std::isfinite(value.df) && value.df <= observations && value.df > free_dim &&
           value.trace_error <= kTraceAccuracy * (value.df - free_dim);
}

struct Grid {
    std::vector<CriterionValue> values;  // increasing S
    std::vector<double> log10_smooth;    // where each was asked for
    bool cut_short = false;              // rounding ended the range on the side of large S
    bool goal_met = false;               // the goal ended a walk short of its end of the range
    bool floor_cut = false;              // the smallest smooth value ended it on the side of small S
    double step = kGridStep;             // decades between its points
};

// What the grid is searched for: the GCV minimum, the S of a df target, or the whole
// range (for a plot: neither walk ends early).
struct GridGoal {
    enum Kind { gcv, df_target, whole_range } kind = gcv;
    double target_df = 0.0;
};

// The two walks of the coarse grid: down from the start towards interpolation and up
// towards the free dimension, each with the points it kept, in the order visited.
struct GridWalks {
    std::vector<CriterionValue> below, above;
    std::vector<double> below_x, above_x;
    bool down = true, up = true, cut_short = false;
    bool goal_met = false;  // a walk ended before its end of the range: nothing beyond can win
    double next_down = 0.0, next_up = 0.0;
    double step = kGridStep;  // decades between points
    double best_gcv = std::numeric_limits<double>::infinity();  // lowest V of the points kept
};

// Lower bounds on V hold to the rounding of V itself; a point above the best by less than
// this fraction does not end the walk.
constexpr double kBoundMargin = 1e-6;

// Whether no S at or above this value's can have a V below `best`: V(S) = n RSS(S) /
// (n - tr A(S))^2 with RSS(S) >= RSS(S_k) and tr A(S) >= the free dimension.
bool gcv_cannot_return(const CriterionValue& value, double best, double rows, double free_dim) {
    const double room = rows - free_dim;
    return std::isfinite(best) && rows * value.rss / (room * room) > best * (1.0 + kBoundMargin);
}

// log10 S where the grid starts: where R and S*P have equal traces, within the range.
double grid_start(const SmoothingSystem& system, double lowest) {
    double start = korcurve::kor_log10(system.r_trace / system.p_trace);
    if (!std::isfinite(start)) start = 0.0;
    return std::min(std::max(start, lowest), kHighestLog10);
}

// How many more points the up walk needs if tr A nears the free dimension like 1/S, as
// it does under heavy smoothing (a grid step divides the excess by 10^1.5): at least one,
// at most kBatch.  Points past the walk's end would be evaluated for nothing.
int up_points_needed(const GridWalks& w, double free_dim) {
    if (w.above.empty()) return kBatch;
    const double excess = w.above.back().df - free_dim;
    if (!(excess > kNearEnd)) return 1;
    const double steps = std::ceil(korcurve::kor_log10(excess / kNearEnd) / w.step);
    return steps >= kBatch ? kBatch : std::max(1, static_cast<int>(steps));
}

// The next batch of log10 S: up to kBatch points, two each while both walks go on; the
// down walk's come first (down_points of them).  Where the band evaluation has already
// failed, the up walk takes one orthogonal pass (kOrthogonalLanes points) at a time, so
// that a walk ended by its goal wastes no pass.
std::vector<double> next_batch(const GridWalks& w, const Evaluator& e, double lowest,
                               double free_dim, size_t* down_points) {
    const int down_count = !w.down ? 0 : w.up ? kBatch / 2 : kBatch;
    std::vector<double> xs;
    for (int k = 0; k < down_count; ++k) {
        const double x = w.next_down - k * w.step;
        xs.push_back(x <= lowest ? lowest : x);
        if (x <= lowest) break;
    }
    *down_points = xs.size();
    // Places the down walk left free (it reached the smallest value) go up.
    const bool orthogonal = Evaluator::smooth_at(w.next_up) >= e.work.band_fails_from;
    const int up_most = orthogonal ? std::min(kBatch, kOrthogonalLanes) : kBatch;
    const int up_places =
        w.up ? std::min({up_most, kBatch - static_cast<int>(*down_points), up_points_needed(w, free_dim)})
             : 0;
    for (int k = 0; k < up_places; ++k) {
        const double x = w.next_up + k * w.step;
        if (k > 0 && x > kHighestLog10) break;
        xs.push_back(x);
    }
    return xs;
}

// Whether tr A is so near the observations that V is flat: a thousandth of them is near
// enough for many.
bool near_interpolation(const CriterionValue& value, double observations) {
    return observations - value.df <= kNearEnd * std::max(1.0, 1e-3 * observations);
}

void note_best(const CriterionValue& value, GridWalks* w) {
    if (std::isfinite(value.gcv) && value.gcv < w->best_gcv) w->best_gcv = value.gcv;
}

// The down walk keeps its points until the smallest value or until tr A is near the
// observations, where V is flat.  For a df target it ends at the first point at or above
// the target.
void take_down_values(const std::vector<double>& xs, const std::vector<CriterionValue>& values,
                      size_t down_points, double lowest, double observations, const GridGoal& goal,
                      GridWalks* w) {
    for (size_t k = 0; k < down_points && w->down; ++k) {
        w->below.push_back(values[k]);
        w->below_x.push_back(xs[k]);
        note_best(values[k], w);
        const bool target_bracketed = goal.kind == GridGoal::df_target && values[k].df >= goal.target_df;
        if (xs[k] == lowest || near_interpolation(values[k], observations) || target_bracketed) {
            w->down = false;
            w->goal_met = w->goal_met || target_bracketed;
        }
    }
    w->next_down -= static_cast<double>(down_points) * w->step;
}

// The up walk keeps its points while each is accurate and tr A decreases, until tr A
// nears the free dimension or S the top of the range, or the goal shows that no point
// above can be the answer; an inaccurate or non-decreasing point cuts the range short.
void take_up_values(const std::vector<double>& xs, const std::vector<CriterionValue>& values,
                    size_t down_points, double free_dim, double observations, double rows,
                    const GridGoal& goal, GridWalks* w) {
    for (size_t k = down_points; k < xs.size() && w->up; ++k) {
        const CriterionValue& value = values[k];
        const CriterionValue* previous =
            !w->above.empty() ? &w->above.back() : !w->below.empty() ? &w->below.front() : nullptr;
        const bool decreasing = previous == nullptr || value.df < previous->df;
        if (!accurate(value, free_dim, observations) || !decreasing) {
            w->cut_short = true;
            w->up = false;
            break;
        }
        w->above.push_back(value);
        w->above_x.push_back(xs[k]);
        note_best(value, w);
        if (value.df - free_dim <= kNearEnd || xs[k] + w->step > kHighestLog10) {
            w->up = false;
        } else if ((goal.kind == GridGoal::gcv && gcv_cannot_return(value, w->best_gcv, rows, free_dim)) ||
                   (goal.kind == GridGoal::df_target && value.df < goal.target_df)) {
            w->up = false;
            w->goal_met = true;
        }
    }
    w->next_up += static_cast<double>(xs.size() - down_points) * w->step;
}

// The coarse grid over the whole useful range, in increasing S: from the start down in
// steps until V is flat near interpolation, and up until tr A nears the free dimension.
// Both walks advance kBatch points at a time, two each while both go on; points beyond
// where a walk ends are dropped, so the grid is the one a point-by-point walk gives.
Grid coarse_grid(const SmoothingProblem& problem, const GridGoal& goal, Evaluator* e) {
    const double observations = problem.observations();
    const double free_dim = problem.free_dimension();
    const double lowest = korcurve::kor_log10(smallest_smoothing_value());
    const double start = grid_start(e->system, lowest);

    GridWalks w;
    w.step = grid_step(problem.knots);
    // A start at the smallest value leaves nothing below it: the up walk starts there
    // (a down walk would evaluate the same point again, which reads as not decreasing).
    w.down = start > lowest;
    w.next_down = start - w.step;
    w.next_up = start;
    while (w.down || w.up) {
        size_t down_points = 0;
        const std::vector<double> xs = next_batch(w, *e, lowest, free_dim, &down_points);
        const std::vector<CriterionValue> values = e->unlogged(xs);
        take_down_values(xs, values, down_points, lowest, observations, goal, &w);
        take_up_values(xs, values, down_points, free_dim, observations, problem.rows_used, goal, &w);
    }
    Grid grid;
    grid.step = w.step;
    grid.cut_short = w.cut_short;
    grid.goal_met = w.goal_met;
    grid.values.assign(w.below.rbegin(), w.below.rend());
    grid.log10_smooth.assign(w.below_x.rbegin(), w.below_x.rend());
    grid.values.insert(grid.values.end(), w.above.begin(), w.above.end());
    grid.log10_smooth.insert(grid.log10_smooth.end(), w.above_x.begin(), w.above_x.end());
    // The smallest smooth value SPLINE smooths with, with tr A still short of the
    // observations there: x is measured in units so small that S would have to go lower.
    grid.floor_cut = !grid.values.empty() && grid.log10_smooth.front() <= lowest &&
                     !near_interpolation(grid.values.front(), observations);
    if (e->log) e->log->insert(e->log->end(), grid.values.begin(), grid.values.end());
    return grid;
}

// The minimum of V inside the grid's bracket around its best point, to kSearchTolerance
// in log10 S, by Brent's minimiser: parabolic steps through the three best points so far
// while they shrink the bracket fast enough, golden-section steps where they do not.
// One point per step: where the band system holds, a batch would cost little more, but
// the search's cost lies where it does not, and there every point is a pass of the
// orthogonal reduction.  The grid's neighbours of the best point give the first
// parabola.  A value that is not accurate counts as no better than any other.  The
// search also ends once V at both ends of the bracket is within its own rounding of the
// best (sums over the rows round like sqrt(rows) * eps; kFlatRounding leaves a margin),
// or once the three best points show that V cannot fall further by more than that
// (only_rounding_left): inside, the points differ by rounding alone.
//
// Once a parabolic step lands within kProbeSteps tolerances of the best point, the
// parabola has found the minimum and only the far end of the bracket is left to close,
// which golden-section steps do one slow point at a time; instead both sides of the
// best point, a tolerance away, are evaluated in one pass (a pair of values shares the
// orthogonal pass).  Neither lower by more than V's rounding: the minimum lies within a
// tolerance of the best point and the search ends (a side lower by rounding alone is
// noise, and following it would only close the bracket's far end by golden steps).
// Otherwise the lower one leads and the steps go on.
constexpr double kProbeSteps = 10.0;

struct BrentState {
    double lo = 0.0, hi = 0.0, f_lo = 0.0, f_hi = 0.0;
    double x = 0.0, fx = 0.0, w = 0.0, fw = 0.0, v = 0.0, fv = 0.0;  // best, second, third
    double step = 0.0, previous_step = 0.0;  // the last two moves (Brent's safeguard)

    // A new point u with score fu: the bracket and the three best points follow it.
    void take(double u, double fu) {
        if (fu <= fx) {
            if (u >= x) {
                lo = x;
                f_lo = fx;
            } else {
                hi = x;
                f_hi = fx;
            }
            v = w; fv = fw;
            w = x; fw = fx;
            x = u; fx = fu;
        } else {
            if (u < x) {
                lo = u;
                f_lo = fu;
            } else {
                hi = u;
                f_hi = fu;
            }
            if (fu <= fw || w == x) {
                v = w; fv = fw;
                w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
};

// The score Brent's search compares: V, or infinity for a value that is not accurate.
double search_score(const CriterionValue& value, double free_dim, double observations) {
    return accurate(value, free_dim, observations) || value.df - free_dim <= kNearEnd
               ? value.gcv
               : std::numeric_limits<double>::infinity();
}

// Points 1.5 decades apart are too far for a parabola through three of them to place the
// minimum of a V that is flat towards interpolation and steep towards the free
// dimension: one pass first adds the points a third of a step either side of an inner
// best point (xs and vs stay in increasing S).  The fine grid needs none.
void add_closer_neighbours(Evaluator* e, double step, double free_dim, double observations,
                           std::vector<double>* xs, std::vector<double>* vs) {
    if (step < kGridStep) return;
    const size_t b = static_cast<size_t>(std::min_element(vs->begin(), vs->end()) - vs->begin());
    if (b == 0 || b + 1 == xs->size()) return;
    const double x = (*xs)[b];
    const double offset = step / 3.0;
    const std::vector<CriterionValue> sides = e->many({x - offset, x + offset});
    xs->insert(xs->begin() + static_cast<std::ptrdiff_t>(b) + 1, x + offset);
    vs->insert(vs->begin() + static_cast<std::ptrdiff_t>(b) + 1, search_score(sides[1], free_dim, observations));
    xs->insert(xs->begin() + static_cast<std::ptrdiff_t>(b), x - offset);
    vs->insert(vs->begin() + static_cast<std::ptrdiff_t>(b), search_score(sides[0], free_dim, observations));
}

// Whether the three best points show that V can fall below the best by no more than its
// own rounding: the parabola through them has its lowest point among them, no lower than
// the best by more than `flat`, and they lie so close that a third-order term of V as
// large as kThirdOrder times the second-order one (in decades of S: V changes on that
// scale) would stay below a quarter of `flat` over their span.  The points left then
// differ by rounding alone, though the bracket's far end may still be well above.
constexpr double kThirdOrder = 2.0;

bool only_rounding_left(const BrentState& s, double flat) {
    if (s.x == s.w || s.x == s.v || s.w == s.v) return false;
    const double left = std::min({s.x, s.w, s.v});
    const double right = std::max({s.x, s.w, s.v});
    // Newton's form: V(t) = fx + d1 (t - x) + d2 (t - x)(t - w).
    const double d1 = (s.fw - s.fx) / (s.w - s.x);
    const double d2 = ((s.fv - s.fx) / (s.v - s.x) - d1) / (s.v - s.w);
    if (!(d2 > 0.0)) return false;
    const double span = right - left;
    if (!(kThirdOrder * d2 * span * span * span <= 0.25 * flat)) return false;
    const double lowest_at = 0.5 * (s.x + s.w) - d1 / (2.0 * d2);
    if (!(lowest_at >= left && lowest_at <= right)) return false;
    const double lowest = s.fx + d1 * (lowest_at - s.x) + d2 * (lowest_at - s.x) * (lowest_at - s.w);
    return s.fx - lowest <= flat;
}

// The state of the search around the best of the points xs (increasing) with scores vs:
// its neighbours bracket it and give the first parabola.
BrentState state_around_best(const std::vector<double>& xs, const std::vector<double>& vs, size_t b) {
    BrentState s;
    s.lo = xs[b == 0 ? 0 : b - 1];
    s.hi = xs[b + 1 < xs.size() ? b + 1 : b];
    s.x = xs[b];
    s.fx = vs[b];
    s.w = b > 0 ? xs[b - 1] : xs[b + 1];
    s.fw = b > 0 ? vs[b - 1] : vs[b + 1];
    s.v = b + 1 < xs.size() ? xs[b + 1] : xs[b - 1];
    s.fv = b + 1 < xs.size() ? vs[b + 1] : vs[b - 1];
    s.f_lo = b > 0 ? vs[b - 1] : s.fx;
    s.f_hi = b + 1 < xs.size() ? vs[b + 1] : s.fx;
    s.previous_step = s.hi - s.lo;
    return s;
}

// Whether the search has ended: the bracket is within two tolerances of the best point,
// or the points left differ by V's rounding alone.
bool search_ended(const BrentState& s, double tol, double flat) {
    const double middle = 0.5 * (s.lo + s.hi);
    return std::fabs(s.x - middle) <= 2.0 * tol - 0.5 * (s.hi - s.lo) ||
           std::max(s.f_lo, s.f_hi) - s.fx <= flat || only_rounding_left(s, flat);
}

// Brent's next point: the parabola's lowest point through the three best points while it
// lies inside the bracket and shrinks the step fast enough, else the golden section of
// the larger side; never closer than a tolerance to the best point.
double next_point(BrentState* s, double tol, bool* golden) {
    constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
    const double middle = 0.5 * (s->lo + s->hi);
    *golden = true;
    if (std::fabs(s->previous_step) > tol) {
        const double r = (s->x - s->w) * (s->fx - s->fv);
        double q = (s->x - s->v) * (s->fx - s->fw);
        double p = (s->x - s->v) * q - (s->x - s->w) * r;
        q = 2.0 * (q - r);
        if (q > 0.0) p = -p;
        q = std::fabs(q);
        const double older_step = s->previous_step;
        s->previous_step = s->step;
        if (std::fabs(p) < std::fabs(0.5 * q * older_step) && p > q * (s->lo - s->x) &&
            p < q * (s->hi - s->x)) {
            s->step = p / q;
            *golden = false;
            const double u = s->x + s->step;
            if (u - s->lo < 2.0 * tol || s->hi - u < 2.0 * tol) s->step = s->x < middle ? tol : -tol;
        }
    }
    if (*golden) {
        s->previous_step = s->x >= middle ? s->lo - s->x : s->hi - s->x;
        s->step = kGolden * s->previous_step;
    }
    return std::fabs(s->step) >= tol ? s->x + s->step : s->x + (s->step > 0.0 ? tol : -tol);
}

void refine_minimum(Evaluator* e, double step, std::vector<double> xs, std::vector<double> vs,
                    double free_dim, double observations) {
    add_closer_neighbours(e, step, free_dim, observations, &xs, &vs);
    const size_t b = static_cast<size_t>(std::min_element(vs.begin(), vs.end()) - vs.begin());
    if (b == 0 && xs.size() == 1) return;
    const double tol = 0.5 * kSearchTolerance * std::max(std::fabs(xs[b]), 1.0);
    BrentState s = state_around_best(xs, vs, b);
    const double flat = kFlatRounding * std::sqrt(observations) * s.fx;
    const auto score = [&](const CriterionValue& value) {
        return search_score(value, free_dim, observations);
    };
    for (int iteration = 0; iteration < kMostIterations && !search_ended(s, tol, flat); ++iteration) {
        bool golden = true;
        const double u = next_point(&s, tol, &golden);
        const double x_before = s.x;
        s.take(u, score(e->at(u)));
        // A parabolic step that lands near the best point: both sides of it in one pass.
        const bool settled = !golden && std::fabs(u - x_before) <= kProbeSteps * tol;
        if (settled && s.lo < s.x - tol && s.x + tol < s.hi) {
            const std::vector<CriterionValue> sides = e->many({s.x - tol, s.x + tol});
            const double centre = s.x;
            const double centre_score = s.fx;
            const double left = score(sides[0]);
            const double right = score(sides[1]);
            s.take(centre - tol, left);
            s.take(centre + tol, right);
            if (!(std::min(left, right) < centre_score - flat)) break;
        }
    }
}

// Where the smallest smooth value SPLINE smooths with ends the range before tr A nears
// the observations (x in small units: S scales with the cube of x's unit), the GCV curve
// goes on below it unseen.  A choice at that end is refused: V is lowest there, so the
// minimum lies lower.  A choice above it gets a note where the unseen part holds most of
// the df range (free dimension to observations).
std::string floor_place(const CriterionValue& floor, double observations) {
    return "the smallest smooth value SPLINE smooths with (" + shortest_double(floor.smooth) +
           ", where df is " + shortest_double(floor.df) + " of " + shortest_double(observations) +
           " points)";
}

bool check_floor(const std::vector<CriterionValue>& grid, double observations, double free_dim,
                 SmoothingChoice* choice, std::string* error) {
    const double lowest = log10_of(grid.front());
    const std::string units = "measure x in larger units (the smooth value scales with the cube of x's unit)";
    if (log10_of(choice->chosen) - lowest <= 2.0 * kSearchTolerance * std::max(std::fabs(lowest), 1.0)) {
        *error = "the GCV choice needs a smooth value below " + floor_place(grid.front(), observations) +
                 ", where V is lowest; " + units;
        return false;
    }
    if (observations - grid[0].df > 0.5 * (observations - free_dim)) {
        if (!choice->note.empty()) choice->note += '\n';
        choice->note += "korcurve: note: the search ends at " + floor_place(grid.front(), observations) +
                        "; rougher fits below it may have a lower V: " + units;
    }
    return true;
}

std::string limit_note(const CriterionValue& last) {
    return "note: with these data SPLINE's band system loses accuracy for smooth values above "
           "about " + shortest_double(last.smooth) + " (df " + shortest_double(last.df) +
           "); the choice is limited to that range";
}

// Brent's root finder for f on [a, b] with f(a), f(b) of opposite signs; stops when the
// bracket is below xtol or |f| below ftol.
double brent_root(const std::function<double(double)>& f, double a, double fa, double b,
                  double fb, double xtol, double ftol) {
    double c = a, fc = fa, d = b - a, e = d;
    for (int iteration = 0; iteration < kMostIterations; ++iteration) {
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a; fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b; b = c; c = a;
            fa = fb; fb = fc; fc = fa;
        }
        const double tol1 = 2.0 * std::numeric_limits<double>::epsilon() * std::fabs(b) + 0.5 * xtol;
        const double middle = 0.5 * (c - b);
        if (std::fabs(middle) <= tol1 || std::fabs(fb) <= ftol) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * middle * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc, r = fb / fc;
                p = s * (2.0 * middle * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0) q = -q; else p = -p;
            if (2.0 * p < std::min(3.0 * middle * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = middle;
                e = d;
            }
        } else {
            d = middle;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : (middle > 0.0 ? tol1 : -tol1);
        fb = f(b);
    }
    return b;
}

// What both choices begin with: the system, the coarse grid over the whole range, every
// evaluation logged in the choice, the range recorded there.  False with a message when
// not even the first point of the range is accurate.
bool start_search(const SmoothingProblem& problem, const GridGoal& goal, Evaluator* e, Grid* grid,
                  SmoothingChoice* choice, std::string* error) {
    prepare_smoothing_system(problem, &e->system);
    e->with_rss = goal.kind == GridGoal::gcv;
    e->log = &choice->evaluated;
    *grid = coarse_grid(problem, goal, e);
    if (grid->values.empty()) {
        *error = "the smoothing criterion cannot be computed accurately for these data";
        return false;
    }
    choice->lowest_log10 = log10_of(grid->values.front());
    choice->highest_log10 = log10_of(grid->values.back());
    choice->range_ends_at_goal = grid->goal_met;
    return true;
}

bool enough_rows_to_choose(const SmoothingProblem& problem, std::string* error) {
    if (problem.rows_used >= kFewestRowsToChoose) return true;
    *error = "only " + std::to_string(problem.rows_used) + " rows have a usable weight; choosing the smooth "
             "value needs at least " + std::to_string(kFewestRowsToChoose);
    return false;
}

void sort_by_smooth(std::vector<CriterionValue>* values) {
    std::sort(values->begin(), values->end(),
              [](const CriterionValue& a, const CriterionValue& b) { return a.smooth < b.smooth; });
}

}  // namespace

double smallest_smoothing_value() {
    return std::nextafter(kSmoothingThreshold, std::numeric_limits<double>::infinity());
}

bool choose_smooth_by_gcv(const SmoothingProblem& problem, SmoothingChoice* choice,
                          std::string* error) {
    *choice = SmoothingChoice();
    if (!enough_rows_to_choose(problem, error)) return false;
    Evaluator e;
    Grid coarse;
    if (!start_search(problem, GridGoal{GridGoal::gcv, 0.0}, &e, &coarse, choice, error)) return false;
    const std::vector<CriterionValue>& grid = coarse.values;
    size_t best = 0;
    for (size_t i = 1; i < grid.size(); ++i) {
        if (grid[i].gcv < grid[best].gcv) best = i;
    }
    std::vector<double> scores;
    for (const CriterionValue& value : grid) scores.push_back(value.gcv);
    refine_minimum(&e, coarse.step, coarse.log10_smooth, scores, problem.free_dimension(),
                   problem.observations());
    // The chosen value is the best of every evaluation, so it is never worse than a point
    // of the grid (nor than an end of the range where V is lowest there).
    const double free_dim = problem.free_dimension();
    const double observations = problem.observations();
    auto& all = choice->evaluated;
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const CriterionValue& v) {
                                 return v.smooth > grid.back().smooth ||
                                        (!accurate(v, free_dim, observations) &&
                                         v.df - free_dim > kNearEnd);
                             }),
              all.end());
    choice->chosen = grid[best];
    for (const CriterionValue& value : all) {
        if (value.gcv < choice->chosen.gcv) choice->chosen = value;
    }
    if (coarse.cut_short && best + 1 == grid.size()) choice->note = limit_note(grid.back());
    if (coarse.floor_cut && !check_floor(grid, observations, free_dim, choice, error)) return false;
    sort_by_smooth(&choice->evaluated);
    return true;
}

bool choose_smooth_by_df(const SmoothingProblem& problem, double target_df,
                         SmoothingChoice* choice, std::string* error) {
    *choice = SmoothingChoice();
    if (!enough_rows_to_choose(problem, error)) return false;
    const double observations = problem.observations();
    const double free_dim = problem.free_dimension();
    const std::string range = "strictly between " + shortest_double(free_dim) +
                              " (the dimension of what smoothing leaves free) and " +
                              shortest_double(observations) + " (the number of distinct points)";
    if (!(target_df > free_dim && target_df < observations)) {
        *error = "the df target " + shortest_double(target_df) + " is out of range: it must lie " +
                 range;
        return false;
    }
    Evaluator e;
    Grid coarse;
    if (!start_search(problem, GridGoal{GridGoal::df_target, target_df}, &e, &coarse, choice, error)) return false;
    const std::vector<CriterionValue>& grid = coarse.values;
    if (coarse.cut_short && grid.back().df > target_df) {
        *error = "the df target " + shortest_double(target_df) + " needs more smoothing than "
                 "SPLINE's band system computes accurately for these data (it holds down to df " +
                 shortest_double(grid.back().df) + ")";
        return false;
    }
    if (grid.front().df < target_df) {
        *error = "the df target " + shortest_double(target_df) +
                 " needs a smooth value below the smallest SPLINE smooths with (" +
                 shortest_double(smallest_smoothing_value()) + ", where df is " +
                 shortest_double(grid.front().df) +
                 "); measure x in larger units (the smooth value scales with the cube of x's unit)";
        return false;
    }
    size_t above = 0;  // last grid point with df >= target
    while (above + 1 < grid.size() && grid[above + 1].df >= target_df) ++above;
    // The root's steps carry the residuals too (an orthogonal pass has them anyway), so
    // that the root, which is one of them, is not evaluated again.
    e.with_rss = true;
    double x;
    bool root_evaluated = false;
    if (above + 1 == grid.size()) {
        x = log10_of(grid[above]);  // reachable only within rounding of the free dimension
    } else {
        const double a = log10_of(grid[above]);
        const double b = log10_of(grid[above + 1]);
        std::vector<std::pair<double, CriterionValue>> steps;
        auto f = [&](double t) {
            steps.emplace_back(t, e.at(t));
            return steps.back().second.df - target_df;
        };
        x = brent_root(f, a, grid[above].df - target_df, b, grid[above + 1].df - target_df,
                       1e-14 * std::max(std::fabs(a), 1.0), 1e-11 * target_df);
        for (const auto& step : steps) {
            if (step.first != x) continue;
            choice->chosen = step.second;
            root_evaluated = true;
        }
    }
    if (!root_evaluated) {
        e.log = nullptr;
        choice->chosen = e.at(x);
        choice->evaluated.push_back(choice->chosen);
    }
    sort_by_smooth(&choice->evaluated);
    return true;
}

void whole_range(const SmoothingProblem& problem, const SmoothingChoice& choice,
                 double* lowest_log10, double* highest_log10) {
    *lowest_log10 = choice.lowest_log10;
    *highest_log10 = choice.highest_log10;
    if (!choice.range_ends_at_goal) return;
    Evaluator e;
    prepare_smoothing_system(problem, &e.system);
    e.with_rss = false;
    const Grid grid = coarse_grid(problem, GridGoal{GridGoal::whole_range, 0.0}, &e);
    if (grid.values.empty()) return;
    *lowest_log10 = log10_of(grid.values.front());
    *highest_log10 = log10_of(grid.values.back());
}

std::vector<CriterionValue> gcv_curve(const SmoothingProblem& problem, double lowest_log10,
                                      double highest_log10, int count) {
    Evaluator e;
    prepare_smoothing_system(problem, &e.system);
    std::vector<double> xs;
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        xs.push_back(lowest_log10 + t * (highest_log10 - lowest_log10));
    }
    return e.many(xs);
}

std::string shortest_double(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string smoothing_report(const CriterionValue& value) {
    return "smoothing: smooth=" + shortest_double(value.smooth) + " df=" +
           shortest_double(value.df) + " gcv=" + shortest_double(value.gcv) + " rss=" +
           shortest_double(value.rss);
}

}  // namespace korcmd
