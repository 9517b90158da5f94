// The smoothing spline by the band system where that is accurate, and by the
// orthogonal reduction where it is not.
//
// The band system is a normal-equations form: near a very short interval its sigma/h^2
// entries swamp the interval terms when it is assembled, and under heavy smoothing of
// many knots its condition grows like (knots/df)^4.  Its solution is therefore checked
// against the orthogonal one, which costs O(n) as well; on agreement the band
// solution stands unchanged, bit for bit.
#include <cmath>
#include <cstdint>

#include "spline/spline_solvers.h"

namespace korcurve {

namespace {

// Scale of the comparison: the range of the values the fit uses (their largest
// magnitude when they are all equal).
double value_range(const double* v, int32_t used) {
    double low = v[0];
    double high = v[0];
    double largest = 0.0;
    for (int32_t i = 0; i < used; ++i) {
        if (v[i] < low) low = v[i];
        if (v[i] > high) high = v[i];
        if (std::fabs(v[i]) > largest) largest = std::fabs(v[i]);
    }
    const double range = high - low;
    if (range > 0.0) return range;
    return largest > 0.0 ? largest : 1.0;
}

double longer_interval(const double* u, int32_t n, int32_t i) {
    const double before = i > 0 ? u[i] - u[i - 1] : 0.0;
    const double after = i + 1 < n ? u[i + 1] - u[i] : 0.0;
    return before > after ? before : after;
}

bool solutions_agree(const double* u, const double* v, int32_t n, int32_t kind,
                     const double* g, const double* c, const double* g_check,
                     const double* c_check) {
    const int32_t used = kind == kEndPeriodic ? n - 1 : n;
    const double tolerance = kBandAgreement * value_range(v, used);
    for (int32_t i = 0; i < n; ++i) {
        if (!(std::fabs(g[i] - g_check[i]) <= tolerance)) return false;
        const double h = longer_interval(u, n, i);
        if (!(std::fabs(c[i] - c_check[i]) * h * h <= tolerance)) return false;
    }
    return true;
}

}  // namespace

const double* smooth_spline_checked(const double* u, const double* v, int32_t n,
                                    const double* sigma, int32_t kind, const double* ends,
                                    double* g, double* c, double* scratch, int32_t first) {
    if (kind == kEndPeriodic) {
        smooth_spline_periodic(u, v, n, sigma, g, c, scratch, first);
    } else {
        smooth_spline_open(u, v, n, sigma, kind == kEndClamped ? ends : nullptr, g, c, scratch,
                           first);
    }
    if (n <= 2) return nullptr;
    const size_t count = static_cast<size_t>(n);
    double* orthogonal_scratch = scratch + kBandSmoothingScratchPerKnot * count;
    double* g_check = orthogonal_scratch + kOrthogonalScratchPerKnot * count;
    double* c_check = g_check + count;
    smooth_spline_orthogonal(u, v, n, sigma, kind, ends, g_check, c_check, orthogonal_scratch);
    if (solutions_agree(u, v, n, kind, g, c, g_check, c_check)) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        g[i] = g_check[i];
        c[i] = c_check[i];
    }
    // smooth_spline_orthogonal leaves the slopes at the start of its scratch.
    return orthogonal_scratch;
}

}  // namespace korcurve
