// The generalized cross-validation criterion of a smoothing spline and the trace of its
// influence matrix, for one smooth value S, in O(knots).
//
// The fit of smooth value S solves (R + S*P) c = b for the half second derivatives c,
// with P = Q'*W^-1*Q, and its values are g = v - S*W^-1*Q*c.  Its influence matrix is
// A = I - S*W^-1*Q*(R + S*P)^-1*Q', so
//     tr A = observations - S * sum(P .* inv(R + S*P))   (accurate while tr A is large)
//          = (observations - order) + sum(R .* inv(R + S*P))   (accurate while it is small)
// and only the elements of the inverse inside the band of P are needed: they come from
// the L*D*L' factors by the backward recurrence of Hutchinson and de Hoog.  Periodic
// ends give a cyclic band: the band of the first order-2 rows with two bordering rows,
// whose inverse follows from the band's inverse and a 2 x 2 Schur complement.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "command/smoothing/smoothing_problem.h"

namespace korcmd {

// The parts of the system that do not depend on S.  Unknowns k = 0 .. order-1: c[k+1]
// with natural ends, c[k] with given slopes or periodic ends.  Band arrays hold, for row
// k, the diagonal element, the coupling with k+1 and the coupling with k+2 (modulo order
// for periodic ends).
struct SmoothingSystem {
    SmoothingEnds ends = SmoothingEnds::natural;
    int32_t order = 0;
    int32_t observations = 0;
    int32_t coordinates = 1;
    double rows_used = 0.0;
    double within_knot_rss = 0.0;
    std::vector<double> r_diag, r_next;
    std::vector<double> p_diag, p_next, p_second;
    std::vector<double> rhs[2];
    std::vector<double> reciprocal;      // 1/h of each interval
    std::vector<double> weight_inverse;  // 1/w of each observation
    // Small periodic systems (order below 7, where the cyclic couplings overlap): the
    // whole matrices, row after row, built term by term from Q.
    std::vector<double> dense_r, dense_p, dense_q;
    double r_trace = 0.0;  // sums of the diagonals of R and P: their ratio sets the scale of S
    double p_trace = 0.0;
    double pivot_tolerance = 0.0;  // pivots below it are not divided by (SPLINE's rule)
    // The problem itself, for the orthogonal evaluation.
    std::vector<double> knots, weights, values[2];
    double end_slope[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
};

// A band value is kept while the trace identity holds to this fraction of tr A; beyond
// it the value comes from SPLINE's orthogonal reduction, whose leverages are
// sums of squares and stay accurate for any spacing and smooth value.
constexpr double kBandTraceAgreement = 1e-10;

struct CriterionValue {
    double smooth = 0.0;
    double df = 0.0;           // tr A
    double residual_df = 0.0;  // rows used - tr A, formed without cancellation
    double rss = 0.0;          // weighted residual sum of squares over the rows used
    double gcv = 0.0;          // rows * rss / residual_df^2
    // |tr(R M^-1) + S tr(P M^-1) - order|: zero in exact arithmetic, so a measure of the
    // rounding in the computed trace (it grows with S as R drowns in S*P).
    double trace_error = 0.0;
};

// Scratch reused between evaluations, sized for the ends on first use.
struct CriterionWork {
    std::vector<double> solution[2];  // c of the last single evaluation with with_rss
    // Periodic ends: the factors and the inverse's band.
    std::vector<double> pivot, next_l, second_l;
    std::vector<double> inv_diag, inv_next, inv_second, border_z[2], border_y[2];
    std::vector<double> dense;
    // The orthogonal evaluation: sigma, fitted values, leverages and the solver's scratch.
    std::vector<double> sigma, fitted, leverage, orthogonal_scratch;
    // The same for several smooth values in one pass (open ends): their stored triangles
    // and results, room for the largest pass reserved at once and left uninitialised, so
    // that a pass touches only the pages it writes and a later, larger pass keeps them.
    std::unique_ptr<double[]> lane_slots;
    size_t lane_doubles = 0;
    // The smallest smooth value whose band evaluation failed its trace identity on this
    // work's system.  The band's rounding grows with S, so larger values go to the
    // orthogonal reduction without the band pass (and leave `solution` as it was).  A
    // work reused for another system starts again from infinity.
    double band_fails_from = std::numeric_limits<double>::infinity();
};

void prepare_smoothing_system(const SmoothingProblem& problem, SmoothingSystem* system);
// The same, taking over the problem's knots, weights and values instead of copying
// them (the problem keeps its counts and ends, its arrays are left empty).
void prepare_smoothing_system(SmoothingProblem&& problem, SmoothingSystem* system);

// tr A (and, with with_rss, the residuals and V) at smooth value S > 0.
CriterionValue evaluate_smoothing_criterion(const SmoothingSystem& system, double smooth,
                                            bool with_rss, CriterionWork* work);

// The same for count smooth values, values[k] at smooth[k], each value the same as the
// single evaluation gives.  With open ends two or four values share a pass over the
// knots (their recurrences overlap), and the values whose band evaluation fails share
// the orthogonal passes; periodic ends take one value at a time.  Values at or above
// work->band_fails_from skip the band pass (see CriterionWork).  Memory: with open
// ends, O(order / 256) beside the system, and 11 doubles per knot per value of an
// orthogonal pass (room for kOrthogonalLanes values is reserved on first use).
void evaluate_smoothing_criteria(const SmoothingSystem& system, const double* smooth,
                                 int32_t count, bool with_rss, CriterionWork* work,
                                 CriterionValue* values);

// tr A, the residuals and V by the orthogonal reduction alone (any ends; open ends from
// kTwoEndedKnots knots run it from both ends, see orthogonal_lanes.h): what the two
// evaluations above give where the band value fails its trace identity.
CriterionValue evaluate_orthogonal_criterion(const SmoothingSystem& system, double smooth,
                                             CriterionWork* work);

// The fitted values at the observations for coordinate k after an evaluation with
// with_rss (the values the fit of smooth value S takes there).
std::vector<double> smoothing_fitted_values(const SmoothingProblem& problem,
                                            const SmoothingSystem& system,
                                            const CriterionWork& work, double smooth,
                                            int32_t coordinate);

}  // namespace korcmd
