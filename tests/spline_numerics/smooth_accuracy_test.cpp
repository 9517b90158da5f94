// Accuracy of the smoothing solvers against splines solved in 60-digit arithmetic
// (smoothing_oracle_table.h, written by make_smoothing_oracle.py): knots clustered down
// to gaps of 1e-12 of the range and evenly spaced, heavy and light smoothing, every end
// kind, weights, and the two coordinates of a curve sharing knots and weights.  Both
// the checked solver (what SPLINE runs) and the orthogonal solver alone must come within
// 1e-9 of the range of the values: the values at the knots, and the half second
// derivatives times the square of the longer interval beside the knot (their share in
// the curve).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "smoothing_oracle_table.h"
#include "kor_test_support.h"
#include "test_random.h"
#include "spline/spline_solvers.h"

namespace {

using namespace korcurve;
using smoothing_oracle::Expected;

constexpr double kAccuracy = 1e-9;

// The generator of make_smoothing_oracle.py, step for step.
using kortest::Lcg;

struct CaseData {
    std::vector<double> u, v, w, second;  // second: the curve's other coordinate
};

CaseData make_case(uint64_t seed, int32_t n, bool clustered, bool weighted) {
    Lcg rng(seed);
    const int64_t normal_gap = int64_t{1} << 40;
    const double span = static_cast<double>(n) * static_cast<double>(normal_gap);
    std::vector<int64_t> units{0};
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double r = rng.uniform();
        int64_t gap = 0;
        if (clustered && r < 0.15) {
            const double exponent = -12.0 + 6.0 * rng.uniform();
            gap = static_cast<int64_t>(span * std::pow(10.0, exponent));
            if (gap < 1) gap = 1;
        } else {
            gap = normal_gap + static_cast<int64_t>(static_cast<double>(normal_gap) * rng.uniform());
        }
        units.push_back(units.back() + gap);
    }
    CaseData d;
    for (int64_t k : units) d.u.push_back(static_cast<double>(k) * 0x1p-50);
    const double last = d.u.back();
    for (double x : d.u) {
        const double t = x / last;
        const double noise = rng.uniform() - 0.5;
        d.v.push_back(8.0 * t * (1.0 - t) * (0.5 - t) + 0.3 * noise);
        d.w.push_back(weighted ? 1.0 + static_cast<double>(static_cast<int>(4.0 * rng.uniform())) : 1.0);
    }
    for (size_t i = 0; i < d.u.size(); ++i) {
        const double t = d.u[i] / last;
        d.second.push_back(4.0 * t * t - 1.5 * t + 0.25 * d.v[i]);
    }
    return d;
}

struct OracleCase {
    const char* name;
    uint64_t seed;
    int32_t n;
    bool clustered;
    bool weighted;
    int32_t kind;
    double smooth;
    double slopes[2];
    const Expected* expected[2];
    size_t stored[2];
};

#define KOR_TABLE(name) smoothing_oracle::k_##name, std::size(smoothing_oracle::k_##name)

std::vector<OracleCase> oracle_cases() {
    using namespace smoothing_oracle;
    return {
        {"clustered natural heavy", 11, 1500, true, false, kEndNatural, 0.3, {0, 0},
         {k_clustered_natural_heavy_0, nullptr}, {std::size(k_clustered_natural_heavy_0), 0}},
        {"clustered natural light", 12, 1500, true, false, kEndNatural, 2e-8, {0, 0},
         {k_clustered_natural_light_0, nullptr}, {std::size(k_clustered_natural_light_0), 0}},
        {"even natural heavy", 13, 1500, false, false, kEndNatural, 30.0, {0, 0},
         {k_even_natural_heavy_0, nullptr}, {std::size(k_even_natural_heavy_0), 0}},
        {"clustered given slopes, weighted", 14, 800, true, true, kEndClamped, 0.05, {0.7, -1.3},
         {k_clustered_clamped_weighted_0, nullptr}, {std::size(k_clustered_clamped_weighted_0), 0}},
        {"clustered periodic, weighted", 15, 800, true, true, kEndPeriodic, 0.05, {0, 0},
         {k_clustered_periodic_weighted_0, nullptr}, {std::size(k_clustered_periodic_weighted_0), 0}},
        {"clustered periodic light", 16, 800, true, false, kEndPeriodic, 1e-7, {0, 0},
         {k_clustered_periodic_light_0, nullptr}, {std::size(k_clustered_periodic_light_0), 0}},
        {"clustered curve, two coordinates", 17, 600, true, true, kEndNatural, 0.02, {0, 0},
         {k_clustered_curve_two_coordinates_0, k_clustered_curve_two_coordinates_1},
         {std::size(k_clustered_curve_two_coordinates_0), std::size(k_clustered_curve_two_coordinates_1)}},
    };
}

double value_range(const std::vector<double>& v, int32_t used) {
    double lo = v[0];
    double hi = v[0];
    for (int32_t i = 0; i < used; ++i) {
        lo = std::fmin(lo, v[i]);
        hi = std::fmax(hi, v[i]);
    }
    return hi - lo;
}

double longer_interval(const std::vector<double>& u, size_t i) {
    const double before = i > 0 ? u[i] - u[i - 1] : 0.0;
    const double after = i + 1 < u.size() ? u[i + 1] - u[i] : 0.0;
    return std::fmax(before, after);
}

struct Errors {
    double value = 0.0;      // largest |g - g_ref| / range
    double curvature = 0.0;  // largest |c - c_ref| * h^2 / range
};

Errors compare(const std::vector<double>& u, const std::vector<double>& g,
               const std::vector<double>& c, const Expected* expected, size_t count,
               double range) {
    Errors e;
    for (size_t k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(expected[k].knot);
        const double h = longer_interval(u, i);
        e.value = std::fmax(e.value, std::fabs(g[i] - expected[k].g) / range);
        e.curvature = std::fmax(e.curvature, std::fabs(c[i] - expected[k].c) * h * h / range);
    }
    return e;
}

TEST(SmoothingAccuracy, AgainstSixtyDigitSolutions) {
    kortest::static_host();
    for (const OracleCase& oc : oracle_cases()) {
        SCOPED_TRACE(oc.name);
        const CaseData d = make_case(oc.seed, oc.n, oc.clustered, oc.weighted);
        const size_t n = d.u.size();
        std::vector<double> sigma(n);
        for (size_t i = 0; i < n; ++i) sigma[i] = oc.smooth / d.w[i];
        const int32_t used = oc.kind == kEndPeriodic ? oc.n - 1 : oc.n;
        std::vector<double> checked_scratch(kCheckedSmoothingScratchPerKnot * n);
        std::vector<double> orthogonal_scratch(kOrthogonalScratchPerKnot * n);
        for (int32_t coordinate = 0; coordinate < 2 && oc.expected[coordinate] != nullptr; ++coordinate) {
            SCOPED_TRACE("coordinate " + std::to_string(coordinate));
            const std::vector<double>& v = coordinate == 0 ? d.v : d.second;
            const double range = value_range(v, used);
            std::vector<double> g(n), c(n);
            smooth_spline_checked(d.u.data(), v.data(), oc.n, sigma.data(), oc.kind, oc.slopes,
                                  g.data(), c.data(), checked_scratch.data(), coordinate == 0);
            const Errors checked = compare(d.u, g, c, oc.expected[coordinate], oc.stored[coordinate], range);
            EXPECT_LE(checked.value, kAccuracy);
            EXPECT_LE(checked.curvature, kAccuracy);
            smooth_spline_orthogonal(d.u.data(), v.data(), oc.n, sigma.data(), oc.kind, oc.slopes,
                                     g.data(), c.data(), orthogonal_scratch.data());
            const Errors orthogonal = compare(d.u, g, c, oc.expected[coordinate], oc.stored[coordinate], range);
            EXPECT_LE(orthogonal.value, kAccuracy);
            EXPECT_LE(orthogonal.curvature, kAccuracy);
        }
    }
}

}  // namespace
