// Posterior variance of a cubic smoothing spline from SPLINE's orthogonal reduction:
// see posterior_variance.h for the method.
#include "command/smoothing/posterior_variance.h"

#include <algorithm>
#include <cmath>

#include "spline/smooth_orthogonal_rows.h"

namespace korcmd {

using namespace korcurve::orthogonal_rows;

namespace {

// A row vector of length 2 times the lower triangular factor (f00 0; f10 f11).
void times_factor(double w0, double w1, const double* block, double* out) {
    out[0] = w0 * block[kFactor00] + w1 * block[kFactor10];
    out[1] = w1 * block[kFactor11];
}

// The stored triangle of each knot turned into D^-1 and G = D^-1 E; the slope of a knot
// with a given slope is no unknown (no variance, no carry).
void invert_triangles(int32_t n, bool slopes_given, const double* slots, double* blocks) {
    for (int32_t i = 0; i < n; ++i) {
        const double* slot = slots + kStoredPerKnot * i;
        double* block = blocks + kPosteriorBlockSize * i;
        const bool fixed = slopes_given && (i == 0 || i == n - 1);
        const double d00 = 1.0 / slot[kD00];
        const double d11 = fixed ? 0.0 : 1.0 / slot[kD11];
        const double d01 = fixed ? 0.0 : -slot[kD01] * d00 * d11;
        block[kInverse00] = d00;
        block[kInverse01] = d01;
        block[kInverse11] = d11;
        const bool last = i + 1 == n;
        block[kCarry00] = last ? 0.0 : d00 * slot[kE00] + d01 * slot[kE10];
        block[kCarry01] = last ? 0.0 : d00 * slot[kE01] + d01 * slot[kE11];
        block[kCarry10] = last ? 0.0 : d11 * slot[kE10];
        block[kCarry11] = last ? 0.0 : d11 * slot[kE11];
    }
}

// From the last knot back: cov z_i = X X' with X = (D_i^-1, -G_i F_i+1).  The value's
// variance is the square of X's first row.
void factor_covariances(int32_t n, double* blocks, double* value_variance) {
    for (int32_t i = n - 1; i >= 0; --i) {
        double* block = blocks + kPosteriorBlockSize * i;
        double x[2][4] = {{block[kInverse00], block[kInverse01], 0.0, 0.0},
                          {0.0, block[kInverse11], 0.0, 0.0}};
        if (i + 1 < n) {
            const double* next = blocks + kPosteriorBlockSize * (i + 1);
            double carried[2];
            times_factor(-block[kCarry00], -block[kCarry01], next, carried);
            x[0][2] = carried[0];
            x[0][3] = carried[1];
            times_factor(-block[kCarry10], -block[kCarry11], next, carried);
            x[1][2] = carried[0];
            x[1][3] = carried[1];
        }
        value_variance[i] = x[0][0] * x[0][0] + x[0][1] * x[0][1] + x[0][2] * x[0][2] +
                            x[0][3] * x[0][3];
        lower_factor_of_rows(x, &block[kFactor00], &block[kFactor10], &block[kFactor11]);
    }
}

// RSS, tr A and sigma^2 over the rows used: rows on one knot share its fitted value and
// its posterior variance, so the knot's leverage is its total weight times a(u_i).
void summarise_fit(const SmoothingProblem& problem, PosteriorVariance* out) {
    double rss = problem.within_knot_rss;
    double df = 0.0;
    for (int32_t i = 0; i < out->knots; ++i) {
        const double residual = problem.value[0][i] - out->fitted[i];
        rss += problem.weight[i] * residual * residual;
        df += out->leverage[i];
    }
    out->rss = rss;
    out->df = df;
    out->residual_df = static_cast<double>(problem.rows_used) - df;
    out->sigma2 = out->residual_df > 0.0 ? rss / out->residual_df : 0.0;
}

}  // namespace

int32_t prepare_posterior_variance(const SmoothingProblem& problem, double smooth,
                                   PosteriorVariance* out) {
    if (problem.ends == SmoothingEnds::periodic) return kPosteriorPeriodic;
    if (problem.parametric || problem.coordinates != 1) return kPosteriorParametric;
    const int32_t n = problem.knots;
    if (n < 3) return kPosteriorTooFewKnots;
    const bool slopes_given = problem.ends == SmoothingEnds::clamped;

    // The criterion's rows, reduced; then the fit itself by back substitution.
    std::vector<double> sigma(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) sigma[i] = smooth / problem.weight[i];
    const double ends[2] = {problem.end_slope[0][0], problem.end_slope[0][1]};
    const double* known = slopes_given ? ends : nullptr;
    std::vector<double> slots(static_cast<size_t>(kStoredPerKnot) * n);
    std::vector<double> slopes(static_cast<size_t>(n));
    out->smooth = smooth;
    out->knots = n;
    out->u = problem.u;
    out->fitted.assign(static_cast<size_t>(n), 0.0);
    open_sweep(problem.u.data(), problem.value[0].data(), n, sigma.data(), known, slots.data());
    open_back_substitution(n, known, slots.data(), out->fitted.data(), slopes.data());

    // The posterior's triangle and covariance factors.
    out->blocks.assign(static_cast<size_t>(kPosteriorBlockSize) * n, 0.0);
    invert_triangles(n, slopes_given, slots.data(), out->blocks.data());
    out->leverage.assign(static_cast<size_t>(n), 0.0);
    factor_covariances(n, out->blocks.data(), out->leverage.data());
    for (int32_t i = 0; i < n; ++i) out->leverage[i] /= sigma[i];

    summarise_fit(problem, out);
    return out->residual_df > 0.0 ? kPosteriorOk : kPosteriorNoResidualDf;
}

double posterior_factor_at_knot(const PosteriorVariance& posterior, int32_t knot) {
    // The factor's first row is (f00, 0): the value's variance is f00^2.
    const double f = posterior.blocks[static_cast<size_t>(kPosteriorBlockSize) * knot + kFactor00];
    return f * f / posterior.smooth;
}

double posterior_factor(const PosteriorVariance& posterior, double x) {
    const std::vector<double>& u = posterior.u;
    const int32_t n = posterior.knots;
    const double s = posterior.smooth;
    const double* blocks = posterior.blocks.data();
    auto outside = [&](int32_t end, double t) {
        double along[2];
        times_factor(1.0, t, blocks + kPosteriorBlockSize * end, along);
        const double reach = std::fabs(t);
        return (along[0] * along[0] + along[1] * along[1] + 2.0 * reach * reach * reach / 3.0) /
               s;
    };
    if (x <= u[0]) return outside(0, x - u[0]);
    if (x >= u[n - 1]) return outside(n - 1, x - u[n - 1]);

    // The interval [u_j, u_j+1) holding x.
    const int32_t j =
        static_cast<int32_t>(std::upper_bound(u.begin(), u.end(), x) - u.begin()) - 1;
    if (x == u[j]) return posterior_factor_at_knot(posterior, j);
    const double h = u[j + 1] - u[j];
    const double t = x - u[j];
    const double p = t / h;
    const double q = 1.0 - p;
    // Cubic Hermite weights of value and slope at u_j and u_j+1.
    const double w_value = q * q * (1.0 + 2.0 * p);
    const double w_slope = h * p * q * q;
    const double w_next_value = p * p * (1.0 + 2.0 * q);
    const double w_next_slope = -h * p * p * q;
    const double* block = blocks + kPosteriorBlockSize * j;
    // |h_j' D^-1|^2: the noise of knot j's own row.
    const double own0 = w_value * block[kInverse00];
    const double own1 = w_value * block[kInverse01] + w_slope * block[kInverse11];
    // |(h_j+1' - h_j' G) F_j+1|^2: the state of the next knot, reached directly and
    // through knot j.
    const double through0 =
        w_next_value - (w_value * block[kCarry00] + w_slope * block[kCarry10]);
    const double through1 =
        w_next_slope - (w_value * block[kCarry01] + w_slope * block[kCarry11]);
    double next[2];
    times_factor(through0, through1, blocks + kPosteriorBlockSize * (j + 1), next);
    const double gap = h * p * q;  // t (h - t) / h
    const double bridge = 2.0 * gap * gap * gap / 3.0;
    return (own0 * own0 + own1 * own1 + next[0] * next[0] + next[1] * next[1] + bridge) / s;
}

}  // namespace korcmd
