#include "tpspline/gcv.h"

#include <cmath>

#include "host/host_services.h"
#include "host/missing.h"
#include "tpspline/primitives.h"
#include "tpspline/qr.h"
#include "tpspline/tps_fit.h"
#include "numeric/elementary.h"

namespace korcurve {

namespace {

constexpr double kSmallestLeadingValue = 1e-8;
constexpr int kGoldenSteps = 50;
// The difference form of the base is used while its distance from the remainder form,
// which is about its rounding, is at most this share of the residual sum of squares:
// the score then carries some 32 correct bits either way, and fits whose residuals are
// not tiny keep exactly the scores, and so the choices, of the difference form.
constexpr double kDifferenceShare = 0x1p-32;

// |w - U z|^2, the squared length of w (rest entries) outside the span of the first p
// columns of U (row stride ldu), z = U'w; exactly 0 when U is square, where that span
// is everything.  Row by row, so that it needs no memory of its own.
double outside_span(int32_t rest, int32_t p, const double* u, int32_t ldu, const double* w,
                    const double* z) {
    if (p >= rest) return 0.0;
    double sum = 0.0;
    for (int32_t j = 0; j < rest; ++j) {
        const double r = w[j] - vec_dot(p, u + static_cast<size_t>(j) * ldu, 1, z, 1);
        sum += r * r;
    }
    return sum;
}

// A score the search can compare: an undefined one (no degrees of freedom left, or a
// sum beyond the range of doubles) ranks after every true score.
double comparable(double score) { return std::isfinite(score) ? score : HUGE_VAL; }

// A score for the GCV result: the score itself, or the host's missing value (after one
// note per fit) where it is undefined.
double reported(double score, bool* noted) {
    if (std::isfinite(score)) return score;
    if (!*noted) {
        host_note("Note:A GCV score that the fit leaves undetermined (no degrees of freedom left,");
        host_note("     or a sum beyond the range of doubles) is reported as a missing value.");
        *noted = true;
    }
    return host_missing_value();
}

}  // namespace

int32_t transform_response(const double* t, int32_t k, int32_t big_m, const double* u,
                           int32_t ldu, int32_t p, double* y, BaseRss* base) {
    double* scratch = static_cast<double*>(work_alloc(static_cast<size_t>(k) * sizeof(double)));
    if (scratch == nullptr) return kInternalNoMemory;
    apply_qt(k, big_m, 1, big_m, 1, t, y);
    double* tail = y + big_m;
    const int32_t rest = k - big_m;
    const double tail_sum = vec_dot(rest, tail, 1, tail, 1);
    mat_vec(1, rest, p, 1.0, u, ldu, tail, 1, 0.0, scratch, 1);
    base->remainder = outside_span(rest, p, u, ldu, tail, scratch);
    vec_copy(p, scratch, 1, tail, 1);
    base->difference = tail_sum - vec_dot(p, tail, 1, tail, 1);
    work_free(scratch);
    return kInternalOk;
}

double gcv_score(double t, const double* s, const double* z, int32_t p, GcvState* state) {
    const double n_lambda = kor_exp10(t);
    double rss = state->base.difference;
    double smoothing = 0.0;
    double trace = static_cast<double>(state->n - state->big_m - p);
    for (int32_t i = 0; i < p; ++i) {
        const double h = 1.0 / (s[i] * s[i] / n_lambda + 1.0);
        const double term = (h * z[i]) * (h * z[i]);
        rss += term;
        smoothing += term;
        trace += h;
    }
    const double accurate = state->base.remainder + smoothing;
    const double rounding = std::fabs(state->base.difference - state->base.remainder);
    if (!(rounding <= kDifferenceShare * accurate)) rss = accurate;
    state->trace = trace;
    state->rss = rss;
    return static_cast<double>(state->n) * rss / (trace * trace);
}

double golden_search(double lo, double hi, const double* s, const double* z, int32_t p,
                     int32_t count, const double* values, GcvState* state, double* gcv) {
    const bool supplied = values != nullptr && count > 0;
    bool noted = false;
    if (lo == hi && supplied) {
        double last = lo;
        for (int32_t i = 0; i < count; ++i) {
            last = values[i];
            gcv[i] = reported(gcv_score(last, s, z, p, state), &noted);
        }
        // The state must describe the t returned.
        if (last != lo) gcv_score(lo, s, z, p, state);
        return lo;
    }
    if (supplied && count >= 2) {
        for (int32_t i = 0; i < count; ++i) {
            gcv[i] = reported(gcv_score(values[i], s, z, p, state), &noted);
        }
    }

    const double c = (3.0 - std::sqrt(5.0)) / 2.0;
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo;
    double b = hi;
    double x1 = a + c * (b - a);
    double x2 = a + r * (b - a);
    double f1 = comparable(gcv_score(x1, s, z, p, state));
    double f2 = comparable(gcv_score(x2, s, z, p, state));
    for (int step = 0; step < kGoldenSteps; ++step) {
        if (f2 < f1) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + r * (b - a);
            f2 = comparable(gcv_score(x2, s, z, p, state));
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = a + c * (b - a);
            f1 = comparable(gcv_score(x1, s, z, p, state));
        }
    }
    const double best = (a + b) / 2.0;
    const double score = gcv_score(best, s, z, p, state);
    if (!supplied) gcv[0] = reported(score, &noted);
    return best;
}

int32_t choose_lambda(const double* z, const double* s, int32_t n, int32_t big_m, int32_t p,
                      const BaseRss* base, int32_t count, const double* values, double* gcv,
                      double* n_lambda, double* rss, double* trace) {
    if (std::fabs(s[0]) <= kSmallestLeadingValue) return kLambdaLeadingValueTiny;
    if (!(s[p - 1] > 0.0)) return kLambdaLastValueNotPositive;

    double lo = kor_log10(std::sqrt(100.0 * tps_machine_epsilon()));
    double hi = 2.0 * kor_log10(s[0]) + 4.0;
    if (values != nullptr && count == 1) {
        lo = values[0];
        hi = values[0];
    }

    GcvState state;
    state.n = n;
    state.big_m = big_m;
    state.base = *base;
    state.trace = 0.0;
    state.rss = 0.0;
    const double best = golden_search(lo, hi, s, z, p, count, values, &state, gcv);
    *rss = state.rss;
    *trace = state.trace;
    *n_lambda = kor_exp10(best);
    return kLambdaOk;
}

}  // namespace korcurve
