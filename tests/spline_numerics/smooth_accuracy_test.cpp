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
#include "spline/spline_test_util.h"

namespace {

using namespace korcurve;
using splinetest::longer_interval;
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

// SPLINEC's slope column beside intervals of 1e-12 to 1e-6 of the range.  The reference
// is the 60-digit spline's slope at the end of the long interval on the knot's left,
// (g_k - g_k-1) / h + (2 c_k + c_k-1) h / 3, which rounds like eps |g| / h; across the
// short interval to knot k+1 the slope moves by about 2 c_k h', far below the
// tolerance.  A slope formed from the values across the short interval would be off by
// eps |g| / h'.  Compared as their share in the curve: times the long interval.
TEST(SmoothingAccuracy, SplinecSlopesBesideShortIntervals) {
    const std::vector<OracleCase> cases = oracle_cases();
    int32_t compared = 0;
    for (const OracleCase& oc : cases) {
        if (!oc.clustered || oc.kind != kEndNatural || oc.expected[1] != nullptr) continue;
        SCOPED_TRACE(oc.name);
        const CaseData d = make_case(oc.seed, oc.n, oc.clustered, oc.weighted);
        splinetest::Options options;
        options.smooth = korhost::Matrix::scalar(oc.smooth);
        const kortest::CallOutcome outcome = kortest::clean_call(
            "SPLINEC", splinetest::spline_inputs(splinetest::data_matrix(d.u, d.v, d.w), options));
        ASSERT_EQ(outcome.code, 0) << outcome.host_text;
        const korhost::Matrix& coef = outcome.results.at(1);
        ASSERT_EQ(coef.rows, oc.n);
        const double range = value_range(d.v, oc.n);
        const double span = d.u.back() - d.u.front();
        const Expected* e = oc.expected[0];
        for (size_t k = 1; k + 1 < oc.stored[0]; ++k) {
            const int32_t i = e[k].knot;
            if (e[k - 1].knot != i - 1 || e[k + 1].knot != i + 1) continue;
            const double h = d.u[i] - d.u[i - 1];
            const double h_short = d.u[i + 1] - d.u[i];
            if (h < 1e-4 * span || h_short > 1e-6 * span) continue;
            const double slope = (e[k].g - e[k - 1].g) / h + (2.0 * e[k].c + e[k - 1].c) * h / 3.0;
            EXPECT_LE(std::fabs(coef.at(i, 2) - slope) * h, kAccuracy * range)
                << "knot " << i << ": " << coef.at(i, 2) << " against " << slope;
            ++compared;
        }
    }
    EXPECT_GE(compared, 4);
}
