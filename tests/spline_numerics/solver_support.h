// What the solver tests share: the dense oracle in the solvers' own terms (values and half
// second derivatives at the knots), runs of the two solvers with the caller's arrays
// sized exactly as documented and guarded against writes past their end, random knots
// and values, and elementwise comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cubic_spline_oracle.h"
#include "spline/spline_solvers.h"

namespace splinetest {

using namespace korcurve;

struct SmoothingResult {
    std::vector<double> g;  // values at the knots
    std::vector<double> c;  // half second derivatives at the knots
};

// The smoothing spline as the solvers define it: for periodic ends the last point is the
// first one again, and its value and weight do not enter.
inline SmoothingResult dense_smoothing(const std::vector<double>& u, const std::vector<double>& v,
                                       std::vector<double> w, double smooth, Ends ends,
                                       double s0 = 0.0, double s1 = 0.0) {
    if (ends == Ends::periodic) w.back() = 0.0;
    const Pieces f = dense_spline(u, v, w, smooth, ends, s0, s1);
    SmoothingResult result;
    for (int32_t k = 0; k <= f.intervals(); ++k) {
        result.g.push_back(f.value_at_knot(k));
        result.c.push_back(f.half_curvature_at_knot(k));
    }
    return result;
}

// The piecewise cubic a solver's (a, c) describe, built as the emitter does.
inline Pieces pieces_from_solver(const std::vector<double>& u, const std::vector<double>& a,
                                 const std::vector<double>& c) {
    Pieces s;
    s.u = u;
    for (size_t i = 0; i + 1 < u.size(); ++i) {
        const double h = u[i + 1] - u[i];
        const double d = (c[i + 1] - c[i]) / (3.0 * h);
        s.a.push_back(a[i]);
        s.b.push_back((a[i + 1] - a[i]) / h - (d * h + c[i]) * h);
        s.c.push_back(c[i]);
        s.d.push_back(d);
    }
    return s;
}

// Strictly increasing knots with spacings drawn from [lo, hi].
inline std::vector<double> random_knots(std::mt19937& rng, int32_t n, double lo = 0.2,
                                        double hi = 1.8, double start = -1.0) {
    std::uniform_real_distribution<double> step(lo, hi);
    std::vector<double> u(n);
    u[0] = start;
    for (int32_t i = 1; i < n; ++i) u[i] = u[i - 1] + step(rng);
    return u;
}

inline std::vector<double> random_values(std::mt19937& rng, int32_t n, double lo = -2.0,
                                         double hi = 2.0) {
    std::uniform_real_distribution<double> value(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = value(rng);
    return v;
}

inline double largest_magnitude(const std::vector<double>& x) {
    double m = 0.0;
    for (double e : x) m = std::fmax(m, std::fabs(e));
    return m;
}

// Elementwise agreement within tol relative to the larger of 1 and the expected scale.
inline void expect_close(const std::vector<double>& actual, const std::vector<double>& expected,
                         double tol, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    const double scale = std::fmax(1.0, largest_magnitude(expected));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tol * scale) << what << " [" << i << "]";
    }
}

// A caller's array with a guard zone after it: solvers must not write past their room.
struct GuardedArray {
    static constexpr size_t kGuard = 16;
    static constexpr double kSentinel = -7.25e301;
    std::vector<double> storage;
    explicit GuardedArray(size_t size) : storage(size + kGuard, kSentinel) {}
    double* data() { return storage.data(); }
    size_t size() const { return storage.size() - kGuard; }
    std::vector<double> values() const {
        return std::vector<double>(storage.begin(), storage.end() - kGuard);
    }
    bool guard_intact() const {
        for (size_t i = size(); i < storage.size(); ++i) {
            if (storage[i] != kSentinel) return false;
        }
        return true;
    }
};

inline int32_t end_kind(Ends ends) {
    return ends == Ends::natural ? kEndNatural : ends == Ends::clamped ? kEndClamped : kEndPeriodic;
}

inline size_t interp_scratch_size(Ends ends, size_t n) { return ends == Ends::periodic ? 3 * n : 2 * n; }
inline size_t smooth_scratch_size(Ends ends, size_t n) { return ends == Ends::periodic ? 5 * n : 3 * n; }

// One solve; within_bounds: nothing was written past the end of any array.
struct SolverRun {
    std::vector<double> g, c;  // g: smoothed values (the data themselves when interpolating)
    bool within_bounds = true;
};

// first = 1 factorises into scratch; first = 0 solves on the factors already there.
inline SolverRun run_interp(const std::vector<double>& u, const std::vector<double>& v, Ends ends,
                            const double* slopes, GuardedArray* scratch, int32_t first) {
    const int32_t n = static_cast<int32_t>(u.size());
    GuardedArray c(n);
    interp_spline(u.data(), v.data(), n, end_kind(ends), slopes, c.data(), scratch->data(), first);
    return {v, c.values(), c.guard_intact() && scratch->guard_intact()};
}

inline SolverRun run_interp(const std::vector<double>& u, const std::vector<double>& v, Ends ends,
                            const double* slopes = nullptr) {
    GuardedArray scratch(interp_scratch_size(ends, u.size()));
    return run_interp(u, v, ends, slopes, &scratch, 1);
}

inline SolverRun run_smooth(const std::vector<double>& u, const std::vector<double>& v,
                            const std::vector<double>& sigma, Ends ends, const double* slopes,
                            GuardedArray* scratch, int32_t first) {
    const int32_t n = static_cast<int32_t>(u.size());
    GuardedArray g(n), c(n);
    if (ends == Ends::periodic) {
        smooth_spline_periodic(u.data(), v.data(), n, sigma.data(), g.data(), c.data(),
                               scratch->data(), first);
    } else {
        smooth_spline_open(u.data(), v.data(), n, sigma.data(),
                           ends == Ends::clamped ? slopes : nullptr, g.data(), c.data(),
                           scratch->data(), first);
    }
    return {g.values(), c.values(),
            g.guard_intact() && c.guard_intact() && scratch->guard_intact()};
}

inline SolverRun run_smooth(const std::vector<double>& u, const std::vector<double>& v,
                            const std::vector<double>& sigma, Ends ends,
                            const double* slopes = nullptr) {
    GuardedArray scratch(smooth_scratch_size(ends, u.size()));
    return run_smooth(u, v, sigma, ends, slopes, &scratch, 1);
}

// sigma_i = smooth / w_i, as the solvers take the smoothing.
inline std::vector<double> sigma_of(double smooth, const std::vector<double>& w) {
    std::vector<double> sigma(w.size());
    for (size_t i = 0; i < w.size(); ++i) sigma[i] = smooth / w[i];
    return sigma;
}

}  // namespace splinetest
