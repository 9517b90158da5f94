/*
 * Turns a probability into a standard normal quantile with one of two ratios of polynomials: one
 * in p - 0.5 for the middle, one in a logarithm of p for the lower tail, which also serves the
 * upper tail by symmetry.
 */
#include "command/smoothing/normal_quantile.h"

#include <cmath>

#include "numeric/elementary.h"

namespace korcmd {
namespace {

// Coefficients run from the highest power down; the denominators' constant term, 1, is written in
// the formulas.
constexpr double kA[6] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                          1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
constexpr double kB[5] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                          6.680131188771972e+01,  -1.328068155288572e+01};
constexpr double kC[6] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                          -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
constexpr double kD[4] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                          3.754408661907416e+00};
constexpr double kCentral = 0.02425;  // below it (and above 1 - it) the tail formula

// The lower tail, p < kCentral.
double lower_tail(double p) {
    // p has to be above 0 for the logarithm; p = 0.01 gives q of about 3.035 and a quantile near
    // -2.326.
    const double q = std::sqrt(-2.0 * korcurve::kor_log(p));
    return (((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5]) /
           ((((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1.0);
}

}  // namespace

double normal_quantile(double p) {
    if (p < kCentral) return lower_tail(p);
    if (p > 1.0 - kCentral) return -lower_tail(1.0 - p);
    // The ratio is odd in q, so p = 0.5 gives exactly 0.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q /
           (((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1.0);
}

}  // namespace korcmd
