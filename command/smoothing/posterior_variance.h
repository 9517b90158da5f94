// Pointwise standard errors of a cubic smoothing spline: the Bayesian posterior variance
// of Wahba (1983) and Nychka (1988).
//
// The spline of smooth value S is the posterior mean of f when the rows are
// y = f(x) + e, e of variance sigma^2 / w, and f has the integrated-Wiener prior whose
// density is proportional to exp(-(S / (4 sigma^2)) * integral of f''^2).  The posterior
// variance of f(x) is sigma^2 * a(x); at a knot of weight w, a = A_ii / w with A the
// influence matrix of the knots, and sigma^2 is estimated by RSS / (rows - tr A).
//
// How it is computed, in O(knots) once and O(1) per point (the interval through a
// bucket index, O(log knots) at worst for knots packed into a few places):
// - SPLINE's orthogonal reduction (spline/smooth_orthogonal_rows.h) triangularises the
//   criterion in the (value, slope) unknowns of the knots; divided by S it is the
//   posterior precision, so its triangle R, knot by knot z_i = D_i^-1 e_i - G_i z_i+1,
//   describes the posterior as a backward Markov chain with independent unit noises e_i.
// - From the last knot back, the covariance of z_i is carried as a lower triangular
//   factor F_i (a sum of squares, never a difference).
// - Inside [u_j, u_j+1], f(x) is the cubic Hermite combination h' (z_j, z_j+1) of the
//   two knots' states plus the prior's bridge between them, independent of the states:
//   a(x) = (|h_j' D_j^-1|^2 + |(h_j+1' - h_j' G_j) F_j+1|^2 + 2 t^3 (h - t)^3 / (3 h^3)) / S,
//   t = x - u_j, h = u_j+1 - u_j (the bridge of an integrated Wiener process of
//   intensity 2 sigma^2 / S).
// - Outside [u_0, u_n-1] the fit goes on as a straight line: the variance of the end's
//   value and slope along it, plus the prior's growth away from the end,
//   a(x) = (|(1, t) F_end|^2 + 2 |t|^3 / 3) / S, t = x - u_end.  This is the limit of an
//   observation of weight tending to zero added at x, as inside.
// - Periodic ends: the last interval couples the last knot to the first, and the
//   reduction keeps knot 0 in trailing columns (a bordered triangle):
//   z_i = D_i^-1 e_i - G_i z_i+1 - H_i z_0, and z_0 = C^-1 e_0 from the closing
//   knot's own triangle C.  Splitting z_i = w_i + M_i z_0, with w_i the open chain
//   driven by e_i .. e_n-2 alone and M_i = -G_i M_i+1 - H_i (M = I at both ends of the
//   period), the parts w and z_0 are independent, so inside [u_j, u_j+1]
//   a(x) = (|h_j' D_j^-1|^2 + |(h_j+1' - h_j' G_j) F_j+1|^2
//           + |(h_j' M_j + h_j+1' M_j+1) C^-1|^2 + bridge) / S:
//   the open chain's terms plus one 2-vector per knot, still sums of squares, O(n) once
//   and O(1) per point.  x is taken within one period [u_0, u_n-1]; the caller
//   wraps it as it wraps the values.
// - A parametric curve fits x(t) and y(t) over the same knots, weights and S: the
//   posterior factor a(t) is the same for both, sigma^2 is estimated per coordinate.
// Natural, given-slope and periodic ends are covered.
#pragma once

#include <cstdint>
#include <vector>

#include "command/smoothing/knot_index.h"
#include "command/smoothing/smoothing_criterion.h"
#include "command/smoothing/smoothing_problem.h"

namespace korcmd {

// Codes of prepare_posterior_variance.
enum PosteriorVarianceCode : int32_t {
    kPosteriorOk = 0,
    kPosteriorTooFewKnots = 3,  // fewer than 3 knots: the fit is the chord, no residual df
    kPosteriorNoResidualDf = 4, // rows - tr A is not positive: sigma cannot be estimated
};

// Per knot: D^-1 (upper triangle d00 d01 d11), G = D^-1 E (g00 g01 g10 g11) and the
// factor F of the covariance of (value, slope) (lower triangle f00 f10 f11).
enum PosteriorBlock : int32_t {
    kInverse00 = 0, kInverse01, kInverse11, kCarry00, kCarry01, kCarry10, kCarry11,
    kFactor00, kFactor10, kFactor11, kPosteriorBlockSize,
};

// Periodic ends, per knot: M, the state's dependence on the first knot's (m00 m01 m10
// m11).
enum PosteriorReach : int32_t { kReach00 = 0, kReach01, kReach10, kReach11, kPosteriorReachSize };

struct PosteriorVariance {
    double smooth = 0.0;
    int32_t knots = 0;
    int32_t coordinates = 1;   // 2 for a parametric curve: x(t), then y(t)
    bool periodic = false;
    std::vector<double> u;
    KnotIndex index;             // finds the interval of a point among u in O(1)
    std::vector<double> blocks;  // kPosteriorBlockSize per knot
    std::vector<double> reach;   // periodic ends: kPosteriorReachSize per knot
    double closing_inverse[3] = {0.0, 0.0, 0.0};  // periodic ends: C^-1 (c00 c01 c11)
    // The spline's value and slope at each knot, coordinate after coordinate (knot i of
    // coordinate c at c * knots + i).
    std::vector<double> fitted;
    std::vector<double> slope;
    std::vector<double> leverage;  // A_ii of each knot (weight times a(u_i))
    double df = 0.0;           // tr A over the rows used
    double residual_df = 0.0;  // rows used - tr A
    // Per coordinate: the weighted residual sum of squares over the rows used, and
    // sigma^2 = rss / residual_df.
    double rss[2] = {0.0, 0.0};
    double sigma2[2] = {0.0, 0.0};
};

// In: the problem of a fit (any ends, y(x) or a parametric curve, at least 3 knots) and
// its smooth value S > 0.
// Out: *out prepared for posterior_factor; fitted values and slopes, leverages, df, and
// per coordinate RSS and sigma^2 of the fit.
// Memory: kPosteriorBlockSize + 2 coordinates + 2 doubles per knot kept in *out (and
// kPosteriorReachSize more for periodic ends), 15 per knot of scratch.
// Codes: PosteriorVarianceCode; *out is complete only with kPosteriorOk.
int32_t prepare_posterior_variance(const SmoothingProblem& problem, double smooth,
                                   PosteriorVariance* out);

// Takes rows used - tr A and, for y(x), the RSS from the smoothing criterion of the same
// fit (`value`), which forms both without cancellation: near interpolation tr A nears
// the rows, and the residuals near rounding of the values, so that the sum of the
// leverages and the residuals of the fitted values keep only an absolute accuracy.  A
// curve keeps its own RSS per coordinate.  sigma^2 follows.
void take_criterion_sums(const CriterionValue& value, PosteriorVariance* posterior);

// a(x) at any finite x: f(x) has posterior variance sigma^2 * a(x).  For periodic ends
// x lies within [u_0, u_n-1] (a point outside is taken at the nearer end).
double posterior_factor(const PosteriorVariance& posterior, double x);

// a(u_i) at knot i, the same as posterior_factor(u_i) without the search.
double posterior_factor_at_knot(const PosteriorVariance& posterior, int32_t knot);

}  // namespace korcmd
