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

// The stored triangle of knots first .. end-1 turned into D^-1 and G = D^-1 E; the
// slope of a knot with a given slope is no unknown (no variance, no carry).
void invert_triangles(int32_t first, int32_t end, int32_t n, bool slopes_given, const double* slots,
                      double* blocks) {
    for (int32_t i = first; i < end; ++i) {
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

// From knot last back to knot first: cov z_i = X X' with X = (D_i^-1, -G_i F_i+1)
// (F_n = 0).  The value's variance is the square of X's first row.
void factor_covariances(int32_t first, int32_t last, int32_t n, double* blocks, double* value_variance) {
    for (int32_t i = last; i >= first; --i) {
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

// Periodic ends: the rows of knots 1 .. n-2 also give H = D^-1 F, the coupling to knot
// 0, and from the closing knot back M_i = -G_i M_i+1 - H_i (M = I at knots 0 and n-1).
// C^-1 from the closing knot's triangle.
void reach_first_knot(int32_t n, const double* slots, const Row* closing, const double* blocks,
                      PosteriorVariance* out) {
    out->reach.assign(static_cast<size_t>(kPosteriorReachSize) * n, 0.0);
    double* reach = out->reach.data();
    for (int32_t i : {0, n - 1}) {
        reach[kPosteriorReachSize * i + kReach00] = 1.0;
        reach[kPosteriorReachSize * i + kReach11] = 1.0;
    }
    for (int32_t i = n - 2; i >= 1; --i) {
        const double* slot = slots + kStoredPerKnot * i;
        const double* block = blocks + kPosteriorBlockSize * i;
        const double* next = reach + kPosteriorReachSize * (i + 1);
        double* m = reach + kPosteriorReachSize * i;
        const double h00 = block[kInverse00] * slot[kF00] + block[kInverse01] * slot[kF10];
        const double h01 = block[kInverse00] * slot[kF01] + block[kInverse01] * slot[kF11];
        const double h10 = block[kInverse11] * slot[kF10];
        const double h11 = block[kInverse11] * slot[kF11];
        m[kReach00] = -(block[kCarry00] * next[kReach00] + block[kCarry01] * next[kReach10]) - h00;
        m[kReach01] = -(block[kCarry00] * next[kReach01] + block[kCarry01] * next[kReach11]) - h01;
        m[kReach10] = -(block[kCarry10] * next[kReach00] + block[kCarry11] * next[kReach10]) - h10;
        m[kReach11] = -(block[kCarry10] * next[kReach01] + block[kCarry11] * next[kReach11]) - h11;
    }
    const double c00 = closing[0].e[kClosingValue];
    const double c01 = closing[0].e[kClosingSlope];
    const double c11 = closing[1].e[kClosingSlope];
    out->closing_inverse[0] = 1.0 / c00;
    out->closing_inverse[2] = 1.0 / c11;
    out->closing_inverse[1] = -c01 * out->closing_inverse[0] * out->closing_inverse[2];
}

// The squared length of the row vector (r0, r1) times C^-1: the variance that a
// combination of the first knot's state carries.
double through_first_knot(const PosteriorVariance& posterior, double r0, double r1) {
    const double* c = posterior.closing_inverse;
    const double p0 = r0 * c[0];
    const double p1 = r0 * c[1] + r1 * c[2];
    return p0 * p0 + p1 * p1;
}

// The value's row of M_i, for the variance of knot i's value through the first knot.
double first_knot_part_at(const PosteriorVariance& posterior, int32_t knot) {
    const double* m = posterior.reach.data() + kPosteriorReachSize * knot;
    return through_first_knot(posterior, m[kReach00], m[kReach01]);
}

// sigma^2 of each coordinate from its RSS and rows used - tr A.
void set_sigma2(PosteriorVariance* out) {
    for (int32_t c = 0; c < 2; ++c) out->sigma2[c] = out->residual_df > 0.0 ? out->rss[c] / out->residual_df : 0.0;
}

// RSS, tr A and sigma^2 over the rows used: rows on one knot share its fitted value and
// its posterior variance, so the knot's leverage is its total weight times a(u_i).
void summarise_fit(const SmoothingProblem& problem, PosteriorVariance* out) {
    const int32_t n = out->knots;
    double df = 0.0;
    for (int32_t i = 0; i < problem.observations(); ++i) df += out->leverage[i];
    out->df = df;
    out->residual_df = static_cast<double>(problem.rows_used) - df;
    for (int32_t c = 0; c < problem.coordinates; ++c) {
        // A y(x) fit keeps the squares within its knots as the smoothing line sums them.
        double rss = problem.coordinates == 1 ? problem.within_knot_rss : problem.coordinate_within_knot_rss[c];
        for (int32_t i = 0; i < problem.observations(); ++i) {
            const double residual = problem.value[c][i] - out->fitted[static_cast<size_t>(c) * n + i];
            rss += problem.weight[i] * residual * residual;
        }
        out->rss[c] = rss;
    }
    set_sigma2(out);
}

// Every coordinate's fit over the same triangle; the triangle of the first is kept.
void fit_coordinates(const SmoothingProblem& problem, const std::vector<double>& sigma, double* slots,
                     Row* closing, PosteriorVariance* out) {
    const int32_t n = problem.knots;
    std::vector<double> other_slots;
    Row other_closing[2];
    for (int32_t c = 0; c < problem.coordinates; ++c) {
        if (c > 0) other_slots.resize(static_cast<size_t>(kStoredPerKnot) * n);
        double* into = c == 0 ? slots : other_slots.data();
        Row* closing_into = c == 0 ? closing : other_closing;
        double* g = out->fitted.data() + static_cast<size_t>(c) * n;
        double* a = out->slope.data() + static_cast<size_t>(c) * n;
        const double* v = problem.value[c].data();
        if (out->periodic) {
            periodic_sweep(problem.u.data(), v, n, sigma.data(), into, closing_into);
            periodic_back_substitution(n, into, closing_into, g, a);
            continue;
        }
        const double ends[2] = {problem.end_slope[c][0], problem.end_slope[c][1]};
        const double* known = problem.ends == SmoothingEnds::clamped ? ends : nullptr;
        open_sweep(problem.u.data(), v, n, sigma.data(), known, into);
        open_back_substitution(n, known, into, g, a);
    }
}

}  // namespace

int32_t prepare_posterior_variance(const SmoothingProblem& problem, double smooth,
                                   PosteriorVariance* out) {
    const int32_t n = problem.knots;
    if (n < 3) return kPosteriorTooFewKnots;
    const bool slopes_given = problem.ends == SmoothingEnds::clamped;
    out->smooth = smooth;
    out->knots = n;
    out->coordinates = problem.coordinates;
    out->periodic = problem.ends == SmoothingEnds::periodic;
    out->u = problem.u;
    out->index = KnotIndex(out->u);

    // The criterion's rows, reduced; then the fit itself by back substitution.
    std::vector<double> sigma(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) sigma[i] = smooth / problem.weight[i];
    std::vector<double> slots(static_cast<size_t>(kStoredPerKnot) * n);
    Row closing[2];
    out->fitted.assign(static_cast<size_t>(n) * problem.coordinates, 0.0);
    out->slope.assign(static_cast<size_t>(n) * problem.coordinates, 0.0);
    fit_coordinates(problem, sigma, slots.data(), closing, out);

    // The posterior's triangle and covariance factors: over every knot for open ends;
    // for periodic ends over the open chain 1 .. n-2, whose states also reach knot 0.
    out->blocks.assign(static_cast<size_t>(kPosteriorBlockSize) * n, 0.0);
    out->leverage.assign(static_cast<size_t>(n), 0.0);
    const int32_t first = out->periodic ? 1 : 0;
    const int32_t end = out->periodic ? n - 1 : n;
    invert_triangles(first, end, n, slopes_given, slots.data(), out->blocks.data());
    factor_covariances(first, end - 1, n, out->blocks.data(), out->leverage.data());
    if (out->periodic) {
        reach_first_knot(n, slots.data(), closing, out->blocks.data(), out);
        for (int32_t i = 0; i < n; ++i) out->leverage[i] += first_knot_part_at(*out, i);
    }
    for (int32_t i = 0; i < n; ++i) out->leverage[i] /= sigma[i];

    summarise_fit(problem, out);
    return out->residual_df > 0.0 ? kPosteriorOk : kPosteriorNoResidualDf;
}

double posterior_factor_at_knot(const PosteriorVariance& posterior, int32_t knot) {
    // The factor's first row is (f00, 0): the value's variance is f00^2.
    const double f = posterior.blocks[static_cast<size_t>(kPosteriorBlockSize) * knot + kFactor00];
    const double wrap = posterior.periodic ? first_knot_part_at(posterior, knot) : 0.0;
    return (f * f + wrap) / posterior.smooth;
}

void take_criterion_sums(const CriterionValue& value, PosteriorVariance* posterior) {
    posterior->residual_df = value.residual_df;
    if (posterior->coordinates == 1) posterior->rss[0] = value.rss;
    set_sigma2(posterior);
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
    if (posterior.periodic) x = std::fmin(std::fmax(x, u[0]), u[n - 1]);
    if (x <= u[0]) return posterior.periodic ? posterior_factor_at_knot(posterior, 0) : outside(0, x - u[0]);
    if (x >= u[n - 1]) {
        return posterior.periodic ? posterior_factor_at_knot(posterior, n - 1) : outside(n - 1, x - u[n - 1]);
    }

    // The interval [u_j, u_j+1) holding x.
    const int32_t j = static_cast<int32_t>(posterior.index.first_above(u, x)) - 1;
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
    // Periodic ends: (h_j' M_j + h_j+1' M_j+1) C^-1, the part through knot 0.
    double wrap = 0.0;
    if (posterior.periodic) {
        const double* m = posterior.reach.data() + kPosteriorReachSize * j;
        const double* m_next = m + kPosteriorReachSize;
        const double r0 = w_value * m[kReach00] + w_slope * m[kReach10] + w_next_value * m_next[kReach00] +
                          w_next_slope * m_next[kReach10];
        const double r1 = w_value * m[kReach01] + w_slope * m[kReach11] + w_next_value * m_next[kReach01] +
                          w_next_slope * m_next[kReach11];
        wrap = through_first_knot(posterior, r0, r1);
    }
    return (own0 * own0 + own1 * own1 + next[0] * next[0] + next[1] * next[1] + bridge + wrap) / s;
}

}  // namespace korcmd
