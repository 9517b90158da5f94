// Search of log10 S for the GCV minimum or a degrees-of-freedom target.
//
// The range: from S0 = tr R / tr P, where roughness and fit weigh alike, in steps of
// 1.5 decades down until n - tr A is below 1e-3 (below 1e-6 n for n over 1000) or S
// reaches the smallest value SPLINE smooths with, and up until tr A is within 1e-3 of
// the free dimension or rounding makes it inaccurate (kTraceAccuracy).  GCV: the best
// point of that grid and its neighbours bracket the minimum, which Brent's method
// (golden section with parabolic steps) refines to a relative tolerance of 1e-6 in
// log10 S.  A df target: the grid brackets the root of the decreasing tr A(S) - K,
// which Brent's root finder refines.
//
// Memory: one SmoothingSystem and CriterionWork, O(knots).  Status: false with a
// message for a target outside the range of tr A.
#include "command/smoothing/smoothing_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

#include "numeric/elementary.h"

namespace korcmd {
namespace {

constexpr double kSmoothingThreshold = 1.1102230246251570e-16;
constexpr double kNearEnd = 1e-3;          // tr A this close to either end ends the range
constexpr double kGridStep = 1.5;          // decades of S between points of the coarse grid
constexpr double kHighestLog10 = 300.0;
constexpr int kMostIterations = 300;

struct Evaluator {
    SmoothingSystem system;
    CriterionWork work;
    std::vector<CriterionValue>* log = nullptr;
    bool with_rss = true;

    CriterionValue at(double log10_smooth) {
        double smooth = kor_exp10(log10_smooth);
        if (!(smooth > kSmoothingThreshold)) smooth = smallest_smoothing_value();
        CriterionValue value = evaluate_smoothing_criterion(system, smooth, with_rss, &work);
        if (log) log->push_back(value);
        return value;
    }
};

double log10_of(const CriterionValue& value) { return kor_log10(value.smooth); }

bool accurate(const CriterionValue& value, double free_dim, double observations) {
    return std::isfinite(value.df) && value.df <= observations && value.df > free_dim &&
           value.trace_error <= kTraceAccuracy * (value.df - free_dim);
}

struct Grid {
    std::vector<CriterionValue> values;  // increasing S
    bool cut_short = false;              // rounding ended the range on the side of large S
};

// The coarse grid over the whole useful range, in increasing S.
Grid coarse_grid(const SmoothingProblem& problem, Evaluator* e) {
    const double observations = problem.observations();
    const double free_dim = problem.free_dimension();
    const double lowest = kor_log10(smallest_smoothing_value());
    double start = kor_log10(e->system.r_trace / e->system.p_trace);
    if (!std::isfinite(start)) start = 0.0;
    start = std::min(std::max(start, lowest), kHighestLog10);

    std::vector<CriterionValue> below;
    for (double x = start - kGridStep;; x -= kGridStep) {
        if (x <= lowest) {
            below.push_back(e->at(lowest));
            break;
        }
        below.push_back(e->at(x));
        // Near interpolation V is flat: a thousandth of the observations is near enough
        // for many of them.
        if (observations - below.back().df <= kNearEnd * std::max(1.0, 1e-3 * observations)) break;
    }
    Grid grid;
    grid.values.assign(below.rbegin(), below.rend());
    for (double x = start;; x += kGridStep) {
        const CriterionValue value = e->at(x);
        const bool decreasing = grid.values.empty() || value.df < grid.values.back().df;
        if (!accurate(value, free_dim, observations) || !decreasing) {
            grid.cut_short = true;
            break;
        }
        grid.values.push_back(value);
        if (value.df - free_dim <= kNearEnd || x + kGridStep > kHighestLog10) break;
    }
    return grid;
}

std::string limit_note(const CriterionValue& last) {
    return "note: with these data SPLINE's band system loses accuracy for smooth values above "
           "about " + shortest_double(last.smooth) + " (df " + shortest_double(last.df) +
           "); the choice is limited to that range";
}

// Brent's minimiser of f on [a, b], to tol(x) = rel * max(|x|, 1).
double brent_minimum(const std::function<double(double)>& f, double a, double b, double rel) {
    const double golden = 0.3819660112501051;
    double x = a + golden * (b - a);
    double w = x, v = x;
    double fx = f(x), fw = fx, fv = fx;
    double d = 0.0, e = 0.0;
    for (int iteration = 0; iteration < kMostIterations; ++iteration) {
        const double middle = 0.5 * (a + b);
        const double tol = rel * std::max(std::fabs(x), 1.0) / 3.0;
        const double tol2 = 2.0 * tol;
        if (std::fabs(x - middle) <= tol2 - 0.5 * (b - a)) break;
        bool parabolic = false;
        if (std::fabs(e) > tol) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p; else q = -q;
            r = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = x < middle ? tol : -tol;
                parabolic = true;
            }
        }
        if (!parabolic) {
            e = (x < middle ? b : a) - x;
            d = golden * e;
        }
        const double u = x + (std::fabs(d) >= tol ? d : (d > 0.0 ? tol : -tol));
        const double fu = f(u);
        if (fu <= fx) {
            if (u < x) b = x; else a = x;
            v = w; fv = fw;
            w = x; fw = fx;
            x = u; fx = fu;
        } else {
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw;
                w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    return x;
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
    Evaluator e;
    prepare_smoothing_system(problem, &e.system);
    e.log = &choice->evaluated;
    const Grid coarse = coarse_grid(problem, &e);
    const std::vector<CriterionValue>& grid = coarse.values;
    if (grid.empty()) {
        *error = "the smoothing criterion cannot be computed accurately for these data";
        return false;
    }
    choice->lowest_log10 = log10_of(grid.front());
    choice->highest_log10 = log10_of(grid.back());

    size_t best = 0;
    for (size_t i = 1; i < grid.size(); ++i) {
        if (grid[i].gcv < grid[best].gcv) best = i;
    }
    const double a = log10_of(grid[best == 0 ? 0 : best - 1]);
    const double b = log10_of(grid[best + 1 < grid.size() ? best + 1 : best]);
    if (b > a) {
        brent_minimum([&](double x) { return e.at(x).gcv; }, a, b, kSearchTolerance);
    }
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
    sort_by_smooth(&choice->evaluated);
    return true;
}

bool choose_smooth_by_df(const SmoothingProblem& problem, double target_df,
                         SmoothingChoice* choice, std::string* error) {
    *choice = SmoothingChoice();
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
    prepare_smoothing_system(problem, &e.system);
    e.with_rss = false;
    e.log = &choice->evaluated;
    const Grid coarse = coarse_grid(problem, &e);
    const std::vector<CriterionValue>& grid = coarse.values;
    if (grid.empty()) {
        *error = "the smoothing criterion cannot be computed accurately for these data";
        return false;
    }
    choice->lowest_log10 = log10_of(grid.front());
    choice->highest_log10 = log10_of(grid.back());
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
    double x;
    if (above + 1 == grid.size()) {
        x = log10_of(grid[above]);  // reachable only within rounding of the free dimension
    } else {
        const double a = log10_of(grid[above]);
        const double b = log10_of(grid[above + 1]);
        auto f = [&](double t) { return e.at(t).df - target_df; };
        x = brent_root(f, a, grid[above].df - target_df, b, grid[above + 1].df - target_df,
                       1e-14 * std::max(std::fabs(a), 1.0), 1e-11 * target_df);
    }
    e.with_rss = true;
    e.log = nullptr;
    choice->chosen = e.at(x);
    choice->evaluated.push_back(choice->chosen);
    sort_by_smooth(&choice->evaluated);
    return true;
}

std::vector<CriterionValue> gcv_curve(const SmoothingProblem& problem, double lowest_log10,
                                      double highest_log10, int count) {
    Evaluator e;
    prepare_smoothing_system(problem, &e.system);
    std::vector<CriterionValue> curve;
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        curve.push_back(e.at(lowest_log10 + t * (highest_log10 - lowest_log10)));
    }
    return curve;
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
