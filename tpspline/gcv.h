// Generalized cross-validation over t = log10(n*lambda) in the eigenbasis of the
// projected kernel: with the values s (s_i^2 the eigenvalues), the projected
// responses z and a base residual sum of squares, one score costs O(p).
#pragma once

#include <cstdint>

#include "host/status_codes.h"

namespace korcurve {

// The residual sum of squares that no lambda changes: the squared length of the
// projected responses w = Q2'y outside the span of the p kept eigenvectors (the driver
// adds the sum of squares for replication to both forms).  The difference |w|^2 - |z|^2
// comes with z at no cost, but near interpolation its two sums agree to nearly every
// digit and what is left of it is rounding.  The remainder |w - U z|^2 is accurate to
// rounding, and exactly 0 when every value is kept.
struct BaseRss {
    double difference;
    double remainder;
};

struct GcvState {
    int32_t n;         // observations
    int32_t big_m;     // dimension of the polynomial space
    BaseRss base;      // both forms, each with the sum of squares for replication
    double trace;      // tr(I - A) at the last evaluation
    double rss;        // residual sum of squares at the last evaluation
};

// In: t (k x big_m) as factored by qr_factor; u the eigenvectors (k - big_m rows, the
// first p columns used, row stride ldu); y the k weighted responses.  Out: y = Q'y with
// y[big_m .. big_m + p - 1] replaced by z = U' w, w = (Q'y)[big_m ..]; base->difference
// = |w|^2 - |z|^2 and base->remainder = |w - U z|^2 (0 when p = k - big_m).  Work: k
// doubles from the work pool.  Returns kInternalOk, or kInternalNoMemory when the pool
// refuses.
int32_t transform_response(const double* t, int32_t k, int32_t big_m, const double* u,
                           int32_t ldu, int32_t p, double* y, BaseRss* base);

// Score n*RSS / tr(I - A)^2 at t = log10(n*lambda); leaves RSS and the trace in state.
// RSS is the base plus the smoothing terms sum (h_i z_i)^2.  The base is taken as the
// difference wherever that lies within 2^-32 RSS of the remainder, so that fits whose
// residuals the difference carries keep its scores to the bit, and as the remainder
// where the residuals are too small for it.  A trace of 0 leaves the score undefined
// (NaN); the search ranks undefined scores last, and the GCV result shows them as the
// host's missing value after a note.
double gcv_score(double t, const double* s, const double* z, int32_t p, GcvState* state);

// Golden-section minimisation of the score over [lo, hi] (53 evaluations), or, when
// lo == hi and values are given, the scores at the values.  values (count entries, or
// null) are the caller's t values; gcv receives their scores, or the score at the
// chosen t when there are none.  Returns the chosen t; state describes it.  values
// and gcv may be the same array.
double golden_search(double lo, double hi, const double* s, const double* z, int32_t p,
                     int32_t count, const double* values, GcvState* state, double* gcv);

// Chooses t over the default interval, or takes the one supplied value.  Out on
// success: *n_lambda = 10^t, the residual sum of squares and tr(I - A) there; gcv
// filled as golden_search says.  Returns a ChooseLambdaCode: kLambdaLeadingValueTiny
// when |s_1| <= 1e-8, kLambdaLastValueNotPositive when s_p is not positive (nothing is
// set then).
enum ChooseLambdaCode : int32_t {
    kLambdaOk = kInternalOk,
    kLambdaLeadingValueTiny = -2,
    kLambdaLastValueNotPositive = -3,
};
int32_t choose_lambda(const double* z, const double* s, int32_t n, int32_t big_m, int32_t p,
                      const BaseRss* base, int32_t count, const double* values, double* gcv,
                      double* n_lambda, double* rss, double* trace);

}  // namespace korcurve
