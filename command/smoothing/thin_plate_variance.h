// Pointwise standard errors of a thin-plate smoothing spline of order 2 at any point:
// the Bayesian posterior variance of Wahba (1983) and Nychka (1988).
//
// TPSPLINE's fit f = T delta + sum_j c_j phi(|x - u_j|), T'c = 0, minimises
// sum_i (y_i - f(x_i))^2 + n lambda c'Ec over the k unique design points u_j, where
// rows closer than a relative squared distance of 100 eps (relative to the squared
// diagonal of the design's bounding box) share a point and count r_j times.  It is the
// posterior mean when the polynomial part is diffuse, the rest has generalized
// covariance b phi with b = sigma^2 / (n lambda), and the mean of the r_j rows at u_j
// has noise sigma^2 / r_j.  The posterior variance of f(x0) is sigma^2 a(x0) with
//     a(x0) = min over weights l with T'l = t(x0) of
//             (phi(0) - 2 l'e0 + l'(E + n lambda W^-1) l) / (n lambda),
// the universal kriging variance over n lambda (e0 = phi(|x0 - u_j|), W = diag r_j).
// At a design point it is that point's leverage per row, A_jj / r_j: the limit of
// A_00 / w_0 for an observation of weight w_0 -> 0 added at x0.
//
// How it is computed: with w = sqrt(r), Te = W^1/2 T = Q R (Householder),
// Ee = W^1/2 E W^1/2 and G = Q'Ee Q, the constraint leaves l = W^1/2 Q (alpha; gamma),
// alpha = R^-T t(x0).  Minimising over gamma through the Cholesky factor L of the
// projected system G22 + n lambda I (one O(k^3) factorisation per fit) gives, in
// O(k^2) per point, with q = Q'W^1/2 e0 and L v = q2 - G21 alpha,
//     a(x0) = |alpha|^2 + (alpha'G11 alpha - 2 alpha'q1 - |v|^2) / (n lambda).
// |alpha|^2 and |v|^2 are sums of squares; the bracket is the only difference.
#pragma once

#include <cstdint>
#include <vector>

namespace korcmd {

// What a(x) needs of one fit.  Built by prepare_thin_plate_variance.
struct ThinPlateVariance {
    int32_t d = 0;                // variables, 1 to 3
    int32_t k = 0;                // unique design points
    int32_t big_m = 0;            // polynomial terms, d + 1
    double n_lambda = 0.0;        // n * lambda of the fit
    std::vector<double> points;   // k x d unique points, row-major
    std::vector<double> root;     // k: sqrt of each point's number of rows
    std::vector<double> house;    // big_m Householder vectors of length k, one after the other
    std::vector<double> beta;     // big_m: their factors (H = I - beta v v')
    std::vector<double> r;        // big_m x big_m upper triangle of Te = QR, row-major
    std::vector<double> g11;      // big_m x big_m: Q1'Ee Q1
    std::vector<double> g21;      // (k - big_m) x big_m: Q2'Ee Q1, row-major
    std::vector<double> chol;     // (k - big_m)^2: lower Cholesky factor of G22 + n lambda I
};

enum ThinPlateVarianceCode : int32_t {
    kThinPlateVarianceOk = 0,
    kThinPlateVarianceBadSize = 1,      // d outside 1..3, n < 1, or k <= d + 1
    kThinPlateVarianceBadLambda = 2,    // n lambda not positive and finite
    kThinPlateVarianceSingular = 3,     // the projected system is not positive definite
};

// In: the n x d design, row-major, exactly as given to TPSPLINE (any row order), and
// the fit's n * lambda.  Out: *out prepared.  Work: O(k^2) doubles, O(k^3) time.
int32_t prepare_thin_plate_variance(const double* x, int32_t n, int32_t d, double n_lambda,
                                    ThinPlateVariance* out);

// Whether x0 lies closer to a design point than the kernel's cut-off (a squared distance
// below 1e-8 in the design's units, where TPSPLINE takes the kernel as 0) without being
// one: the kernel is then no longer conditionally positive definite about x0, and a(x0)
// is not a variance (it can come out negative).  O(k d).
bool within_kernel_cutoff(const ThinPlateVariance& fit, const double* x0);

// a(x0) at the point x0 (d coordinates) of a prepared fit, in O(k^2) time and O(k) memory.
// rounding (when not null): a bound on its rounding error, 4 eps times the bracket's
// terms over n lambda.  Near the design, where a small lambda makes the fit nearly
// interpolate, a(x0) is small and the bracket cancels: at log10(n lambda) = -16 it rounds
// by about 0.03 there, and below it rounds away.
double thin_plate_variance_factor(const ThinPlateVariance& fit, const double* x0, double* rounding = nullptr);

}  // namespace korcmd
