// Automatic choice of SPLINE's smooth value: the minimiser of the generalized
// cross-validation score V(S), or the S whose fit has a given number of degrees of
// freedom tr A(S).  Both search log10 S over the whole range where tr A(S) runs from the
// number of observations down to the dimension the penalty leaves free.
#pragma once

#include <string>
#include <vector>

#include "command/smoothing/smoothing_criterion.h"
#include "command/smoothing/smoothing_problem.h"

namespace korcmd {

// SPLINE fits a smoothing spline only for smooth values above 1.1102230246251570e-16;
// the search never goes below the next double up.
double smallest_smoothing_value();

struct SmoothingChoice {
    CriterionValue chosen;
    std::vector<CriterionValue> evaluated;  // every evaluation of the search, in order of S
    double lowest_log10 = 0.0;              // the range searched, log10 S
    double highest_log10 = 0.0;
    // Set when the search ended a walk short of its end of the range because no S beyond
    // could be the answer (see whole_range).
    bool range_ends_at_goal = false;
    // Set when rounding ended the range before tr A came near the free dimension and the
    // choice lies at that end: a note for the user, or empty.
    std::string note;
};

// With many knots and much smoothing, R drowns in S*P and the band system (SPLINE's own)
// loses accuracy.  A value counts as accurate while the trace identity holds to this
// fraction of the smoothing's free part, tr A - free dimension.
constexpr double kTraceAccuracy = 1e-2;

// Relative tolerance of the minimiser in log10 S.
constexpr double kSearchTolerance = 1e-6;

// Choosing needs this many rows of positive weight (a smoothing fit needs three).
constexpr int32_t kFewestRowsToChoose = 4;

// The smooth value of the GCV minimum, or of tr A = target_df.  False with a message:
// fewer than kFewestRowsToChoose rows, a target outside the range of tr A, a GCV
// minimum below the smallest smooth value SPLINE smooths with.
bool choose_smooth_by_gcv(const SmoothingProblem& problem, SmoothingChoice* choice,
                          std::string* error);
bool choose_smooth_by_df(const SmoothingProblem& problem, double target_df,
                         SmoothingChoice* choice, std::string* error);

// V at `count` evenly spaced values of log10 S over [lowest_log10, highest_log10], for a
// plot.
std::vector<CriterionValue> gcv_curve(const SmoothingProblem& problem, double lowest_log10,
                                      double highest_log10, int count);

// The whole range of log10 S behind a choice, for a plot: the range searched, or where
// the search ended a walk early, the range of the grid with neither walk ended early
// (from near interpolation to where tr A nears the free dimension or rounding ends it).
void whole_range(const SmoothingProblem& problem, const SmoothingChoice& choice,
                 double* lowest_log10, double* highest_log10);

// Shortest text that reads back to the same double.
std::string shortest_double(double value);

// "smoothing: smooth=<S> df=<tr A> gcv=<V> rss=<RSS>"
std::string smoothing_report(const CriterionValue& value);

}  // namespace korcmd
