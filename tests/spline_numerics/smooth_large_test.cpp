// The smoothing solver SPLINE runs, at 10^5 knots drawn at random (gaps down to about
// 1e-9 of the range), checked by what holds at any size: the conditions that make the
// spline optimal, straight lines reproduced, and the switch between the band solution
// and the orthogonal one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kor_test_support.h"
#include "spline/spline_solvers.h"
#include "spline/spline_test_util.h"

namespace {

using namespace korcurve;
using splinetest::longer_interval;

struct Fit {
    std::vector<double> g, c;
};

Fit checked_fit(const std::vector<double>& u, const std::vector<double>& v,
                const std::vector<double>& sigma, int32_t kind, const double* ends = nullptr) {
    const size_t n = u.size();
    Fit f{std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> scratch(kCheckedSmoothingScratchPerKnot * n);
    smooth_spline_checked(u.data(), v.data(), static_cast<int32_t>(n), sigma.data(), kind, ends,
                          f.g.data(), f.c.data(), scratch.data(), 1);
    return f;
}

Fit band_fit(const std::vector<double>& u, const std::vector<double>& v,
             const std::vector<double>& sigma) {
    const size_t n = u.size();
    Fit f{std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> scratch(3 * n);
    smooth_spline_open(u.data(), v.data(), static_cast<int32_t>(n), sigma.data(), nullptr,
                       f.g.data(), f.c.data(), scratch.data(), 1);
    return f;
}

Fit orthogonal_fit(const std::vector<double>& u, const std::vector<double>& v,
                   const std::vector<double>& sigma, int32_t kind) {
    const size_t n = u.size();
    Fit f{std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> scratch(kOrthogonalScratchPerKnot * n);
    smooth_spline_orthogonal(u.data(), v.data(), static_cast<int32_t>(n), sigma.data(), kind,
                             nullptr, f.g.data(), f.c.data(), scratch.data());
    return f;
}

// x uniform on [0, 100), sorted, y = sin(x/5) plus noise of 0.3.
struct Data {
    std::vector<double> u, v;
};

Data random_sine(int32_t n, uint32_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> x(0.0, 100.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    Data d;
    for (int32_t i = 0; i < n; ++i) d.u.push_back(x(rng));
    std::sort(d.u.begin(), d.u.end());
    d.u.erase(std::unique(d.u.begin(), d.u.end()), d.u.end());
    for (double t : d.u) d.v.push_back(std::sin(t / 5.0) + noise(rng));
    return d;
}

std::vector<double> constant_sigma(size_t n, double smooth) { return std::vector<double>(n, smooth); }

// Natural ends make the residuals, weighted by 1/sigma, orthogonal to constants and to
// straight lines (f''' vanishes beyond the last knot, f'' at both ends), and make the
// third derivative jump at each knot by 2 (v - g) / sigma.  The jumps are read from c
// only at knots whose intervals are both at least the mean, where c's own rounding
// (about eps * slope / h) leaves them measurable to 1e-5 of the largest jump.
void expect_optimal(const Data& d, const std::vector<double>& sigma, const Fit& f) {
    const size_t n = d.u.size();
    double sum = 0.0, moment = 0.0, scale = 0.0, moment_scale = 0.0;
    const double mid = 0.5 * (d.u.front() + d.u.back());
    for (size_t i = 0; i < n; ++i) {
        const double r = (d.v[i] - f.g[i]) / sigma[i];
        sum += r;
        moment += r * (d.u[i] - mid);
        scale += std::fabs(r);
        moment_scale += std::fabs(r * (d.u[i] - mid));
    }
    EXPECT_LE(std::fabs(sum), 1e-9 * scale);
    EXPECT_LE(std::fabs(moment), 1e-9 * moment_scale);
    EXPECT_EQ(f.c.front(), 0.0);
    EXPECT_EQ(f.c.back(), 0.0);

    const double mean_gap = (d.u.back() - d.u.front()) / static_cast<double>(n - 1);
    double worst = 0.0, largest_jump = 0.0;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = d.u[i] - d.u[i - 1];
        const double h1 = d.u[i + 1] - d.u[i];
        const double expected = 2.0 * (d.v[i] - f.g[i]) / sigma[i];
        largest_jump = std::fmax(largest_jump, std::fabs(expected));
        if (h0 < mean_gap || h1 < mean_gap) continue;
        const double jump = 2.0 * (f.c[i + 1] - f.c[i]) / h1 - 2.0 * (f.c[i] - f.c[i - 1]) / h0;
        worst = std::fmax(worst, std::fabs(jump - expected));
    }
    EXPECT_LE(worst, 1e-5 * largest_jump);
}

TEST(SmoothingLarge, OptimalAtAHundredThousandRandomKnots) {
    kortest::static_host();
    const Data d = random_sine(100000, 20);
    for (double smooth : {1000.0, 10.0, 1e-3}) {
        SCOPED_TRACE("smooth " + std::to_string(smooth));
        const std::vector<double> sigma = constant_sigma(d.u.size(), smooth);
        expect_optimal(d, sigma, checked_fit(d.u, d.v, sigma, kEndNatural));
    }
}

// Curvature is measured, as in the accuracy tests, by its share in the curve: c times
// the square of the longer interval beside the knot.
TEST(SmoothingLarge, StraightLinesReproducedForEverySmoothValue) {
    kortest::static_host();
    const Data d = random_sine(100000, 21);
    // 0.25 x is exact: the data lie on the line itself, not on its rounding.
    std::vector<double> line;
    for (double x : d.u) line.push_back(0.25 * x);
    const double range = line.back() - line.front();
    for (double smooth : {1e-6, 1e-3, 10.0, 1e4, 1e9}) {
        SCOPED_TRACE("smooth " + std::to_string(smooth));
        const std::vector<double> sigma = constant_sigma(d.u.size(), smooth);
        for (int32_t method = 0; method < 2; ++method) {
            const Fit f = method == 0 ? checked_fit(d.u, line, sigma, kEndNatural)
                                      : orthogonal_fit(d.u, line, sigma, kEndNatural);
            double value_error = 0.0, curvature = 0.0;
            for (size_t i = 0; i < d.u.size(); ++i) {
                const double h = longer_interval(d.u, i);
                value_error = std::fmax(value_error, std::fabs(f.g[i] - line[i]));
                curvature = std::fmax(curvature, std::fabs(f.c[i]) * h * h);
            }
            EXPECT_LE(value_error, 1e-11 * range) << "method " << method;
            EXPECT_LE(curvature, 1e-9 * range) << "method " << method;
        }
    }
}

// Ordinary data stay on the band solution, bit for bit; where the band system cannot
// reach the accuracy (heavy smoothing of many knots, here 10^5 with gaps near 1e-9 of
// the range) the orthogonal solution replaces it; and where both are accurate they
// agree far inside the switching tolerance.
TEST(SmoothingLarge, SwitchBetweenBandAndOrthogonalSolutions) {
    kortest::static_host();
    const Data small = random_sine(400, 22);
    const std::vector<double> small_sigma = constant_sigma(small.u.size(), 5.0);
    const Fit small_checked = checked_fit(small.u, small.v, small_sigma, kEndNatural);
    const Fit small_band = band_fit(small.u, small.v, small_sigma);
    EXPECT_EQ(small_checked.g, small_band.g);
    EXPECT_EQ(small_checked.c, small_band.c);

    Data even;
    for (int32_t i = 0; i < 400; ++i) {
        even.u.push_back(0.25 * i);
        even.v.push_back(std::sin(even.u.back() / 5.0) + 0.3 * std::cos(7.0 * i));
    }
    const Fit even_band = band_fit(even.u, even.v, small_sigma);
    const Fit even_orthogonal = orthogonal_fit(even.u, even.v, small_sigma, kEndNatural);
    double value_difference = 0.0, curvature_difference = 0.0;
    for (size_t i = 0; i < even.u.size(); ++i) {
        value_difference = std::fmax(value_difference, std::fabs(even_band.g[i] - even_orthogonal.g[i]));
        curvature_difference = std::fmax(curvature_difference, std::fabs(even_band.c[i] - even_orthogonal.c[i]));
    }
    EXPECT_LE(value_difference, 1e-13);
    EXPECT_LE(curvature_difference, 1e-13);

    const Data big = random_sine(100000, 23);
    const std::vector<double> big_sigma = constant_sigma(big.u.size(), 1000.0);
    const Fit big_checked = checked_fit(big.u, big.v, big_sigma, kEndNatural);
    const Fit big_band = band_fit(big.u, big.v, big_sigma);
    const Fit big_orthogonal = orthogonal_fit(big.u, big.v, big_sigma, kEndNatural);
    EXPECT_EQ(big_checked.g, big_orthogonal.g);
    EXPECT_EQ(big_checked.c, big_orthogonal.c);
    EXPECT_NE(big_checked.g, big_band.g);
}

// From kTwoEndedKnots knots the orthogonal reduction of open ends runs from both ends
// and meets at the middle knot.  Where the band system is accurate (even spacing, no
// heavy smoothing) the two, computed in different ways, give the same spline: at the
// threshold and above it, with an even and an odd number of intervals, natural ends and
// given end slopes (ordinary intervals at both ends, so that the slopes pull), light and
// moderate smoothing.
TEST(SmoothingLarge, ReductionFromBothEndsAgreesWithTheBandSolution) {
    kortest::static_host();
    const double slopes[2] = {0.7, -1.3};
    for (int32_t n : {kTwoEndedKnots, kTwoEndedKnots + 1, 400, 401}) {
        std::vector<double> u, v;
        for (int32_t i = 0; i < n; ++i) {
            u.push_back(0.25 * i + 0.05 * std::sin(3.0 * i));
            v.push_back(std::sin(u.back() / 5.0) + 0.3 * std::cos(7.0 * i));
        }
        for (int32_t kind : {kEndNatural, kEndClamped}) {
            const double* ends = kind == kEndClamped ? slopes : nullptr;
            for (double smooth : {1e-3, 0.1, 5.0}) {
                SCOPED_TRACE("n " + std::to_string(n) + ", kind " + std::to_string(kind) + ", S " +
                             std::to_string(smooth));
                const std::vector<double> sigma = constant_sigma(u.size(), smooth);
                Fit band{std::vector<double>(n), std::vector<double>(n)};
                std::vector<double> band_scratch(3 * n);
                smooth_spline_open(u.data(), v.data(), n, sigma.data(), ends, band.g.data(), band.c.data(),
                                   band_scratch.data(), 1);
                Fit both{std::vector<double>(n), std::vector<double>(n)};
                std::vector<double> scratch(kOrthogonalScratchPerKnot * n);
                smooth_spline_orthogonal(u.data(), v.data(), n, sigma.data(), kind, ends, both.g.data(),
                                         both.c.data(), scratch.data());
                double value_difference = 0.0, curvature_difference = 0.0;
                for (int32_t i = 0; i < n; ++i) {
                    const double h = longer_interval(u, i);
                    value_difference = std::fmax(value_difference, std::fabs(band.g[i] - both.g[i]));
                    curvature_difference =
                        std::fmax(curvature_difference, std::fabs(band.c[i] - both.c[i]) * h * h);
                }
                EXPECT_LE(value_difference, 1e-12);
                EXPECT_LE(curvature_difference, 1e-12);
                // The slopes the reduction leaves in its scratch: the given ones exactly.
                if (ends != nullptr) {
                    EXPECT_EQ(scratch[0], slopes[0]);
                    EXPECT_EQ(scratch[n - 1], slopes[1]);
                }
            }
        }
    }
}

}  // namespace
