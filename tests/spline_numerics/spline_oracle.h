// Independent dense computations of cubic splines for the solver tests: the piecewise
// cubic is found from its defining conditions (values at the knots, continuity of S'
// and S'' at interior knots, end conditions) as one dense system in all 4(n-1)
// coefficients, and the smoothing spline by minimising its criterion directly over the
// knot values.
#pragma once

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace splinetest {

using Eigen::MatrixXd;
using Eigen::VectorXd;

enum class Ends { natural, clamped, periodic };

inline const char* ends_name(Ends ends) {
    return ends == Ends::natural ? "natural" : ends == Ends::clamped ? "clamped" : "periodic";
}

// S(u) = a + b s + c s^2 + d s^3 on [u_i, u_{i+1}], s = u - u_i.
struct Pieces {
    std::vector<double> u, a, b, c, d;  // a..d: one per interval
    double value(int32_t i, double s) const { return ((d[i] * s + c[i]) * s + b[i]) * s + a[i]; }
    double slope(int32_t i, double s) const { return (3.0 * d[i] * s + 2.0 * c[i]) * s + b[i]; }
    double half_curvature(int32_t i, double s) const { return c[i] + 3.0 * d[i] * s; }
    int32_t intervals() const { return static_cast<int32_t>(a.size()); }
    // The interval holding x (the last one for x at or beyond the last knot).
    int32_t locate(double x) const {
        int32_t i = 0;
        while (i + 1 < intervals() && x >= u[i + 1]) ++i;
        return i;
    }
    double at(double x) const { return value(locate(x), x - u[locate(x)]); }
    double half_curvature_at(double x) const {
        return half_curvature(locate(x), x - u[locate(x)]);
    }
    // c_i = S''(u_i)/2 at every knot, the last one from the last piece.
    std::vector<double> knot_half_curvatures() const {
        std::vector<double> out(c.begin(), c.end());
        const int32_t last = intervals() - 1;
        out.push_back(half_curvature(last, u[last + 1] - u[last]));
        return out;
    }
};

// The interpolation conditions as an affine map: coefficients p (4 per interval) satisfy
// system * p = values_map * y + end_terms for knot values y.
struct InterpolationConditions {
    MatrixXd system;
    MatrixXd values_map;
    VectorXd end_terms;
};

inline InterpolationConditions interpolation_conditions(const std::vector<double>& u,
                                                        Ends ends, double s0, double s1) {
    const int32_t n = static_cast<int32_t>(u.size());
    const int32_t pieces = n - 1;
    const int32_t size = 4 * pieces;
    InterpolationConditions k{MatrixXd::Zero(size, size), MatrixXd::Zero(size, n),
                              VectorXd::Zero(size)};
    int32_t row = 0;
    for (int32_t i = 0; i < pieces; ++i) {
        const double h = u[i + 1] - u[i];
        k.system(row, 4 * i) = 1.0;  // S_i(u_i) = y_i
        k.values_map(row++, i) = 1.0;
        for (int32_t p = 0; p < 4; ++p) k.system(row, 4 * i + p) = std::pow(h, p);
        k.values_map(row++, i + 1) = 1.0;  // S_i(u_{i+1}) = y_{i+1}
    }
    // S' and S'' of piece i at its right end, minus those of piece j at its left end.
    auto join = [&](int32_t i, int32_t j) {
        const double h = u[i + 1] - u[i];
        k.system(row, 4 * i + 1) = 1.0;
        k.system(row, 4 * i + 2) = 2.0 * h;
        k.system(row, 4 * i + 3) = 3.0 * h * h;
        k.system(row++, 4 * j + 1) -= 1.0;
        k.system(row, 4 * i + 2) = 2.0;
        k.system(row, 4 * i + 3) = 6.0 * h;
        k.system(row++, 4 * j + 2) -= 2.0;
    };
    for (int32_t i = 0; i + 1 < pieces; ++i) join(i, i + 1);
    const int32_t last = pieces - 1;
    const double h_last = u[n - 1] - u[n - 2];
    if (ends == Ends::natural) {
        k.system(row++, 2) = 2.0;
        k.system(row, 4 * last + 2) = 2.0;
        k.system(row++, 4 * last + 3) = 6.0 * h_last;
    } else if (ends == Ends::clamped) {
        k.system(row, 1) = 1.0;
        k.end_terms(row++) = s0;
        k.system(row, 4 * last + 1) = 1.0;
        k.system(row, 4 * last + 2) = 2.0 * h_last;
        k.system(row, 4 * last + 3) = 3.0 * h_last * h_last;
        k.end_terms(row++) = s1;
    } else {
        join(last, 0);
    }
    EXPECT_EQ(row, size);
    return k;
}

inline Pieces pieces_from(const std::vector<double>& u, const VectorXd& p) {
    Pieces s;
    s.u = u;
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(u.size()); ++i) {
        s.a.push_back(p(4 * i));
        s.b.push_back(p(4 * i + 1));
        s.c.push_back(p(4 * i + 2));
        s.d.push_back(p(4 * i + 3));
    }
    return s;
}

// The interpolating spline through (u_i, y_i).  Periodic: y must close (y_{n-1} = y_0).
inline Pieces dense_interpolant(const std::vector<double>& u, const std::vector<double>& y,
                                Ends ends, double s0 = 0.0, double s1 = 0.0) {
    InterpolationConditions k = interpolation_conditions(u, ends, s0, s1);
    VectorXd values = Eigen::Map<const VectorXd>(y.data(), static_cast<Eigen::Index>(y.size()));
    VectorXd p = k.system.fullPivLu().solve(k.values_map * values + k.end_terms);
    return pieces_from(u, p);
}

struct SmoothingResult {
    std::vector<double> g;  // values at the knots
    std::vector<double> c;  // half second derivatives at the knots
};

// Minimises sum_i w_i (v_i - f(u_i))^2 + (smooth/2) * integral of f''^2 over splines f
// with the given ends, as a quadratic in the knot values.  Periodic: the last point is the
// first one again; its value and weight do not enter.
inline SmoothingResult dense_smoothing(const std::vector<double>& u, const std::vector<double>& v,
                                       const std::vector<double>& w, double smooth, Ends ends,
                                       double s0 = 0.0, double s1 = 0.0) {
    const int32_t n = static_cast<int32_t>(u.size());
    const int32_t free = ends == Ends::periodic ? n - 1 : n;
    InterpolationConditions k = interpolation_conditions(u, ends, s0, s1);
    // Knot values from the free values.
    MatrixXd spread = MatrixXd::Zero(n, free);
    for (int32_t i = 0; i < free; ++i) spread(i, i) = 1.0;
    if (ends == Ends::periodic) spread(n - 1, 0) = 1.0;
    Eigen::FullPivLU<MatrixXd> lu = k.system.fullPivLu();
    const MatrixXd x = lu.solve(k.values_map * spread);  // coefficients per free value
    const VectorXd p0 = lu.solve(k.end_terms);           // coefficients of the end terms
    // Integral of f''^2 = p' G p, exact per piece since f'' = 2c + 6d s is linear.
    MatrixXd energy = MatrixXd::Zero(4 * (n - 1), 4 * (n - 1));
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double h = u[i + 1] - u[i];
        energy(4 * i + 2, 4 * i + 2) = 4.0 * h;
        energy(4 * i + 2, 4 * i + 3) = 6.0 * h * h;
        energy(4 * i + 3, 4 * i + 2) = 6.0 * h * h;
        energy(4 * i + 3, 4 * i + 3) = 12.0 * h * h * h;
    }
    MatrixXd normal = (0.5 * smooth) * (x.transpose() * energy * x);
    VectorXd rhs = -(0.5 * smooth) * (x.transpose() * energy * p0);
    for (int32_t i = 0; i < free; ++i) {
        normal(i, i) += w[i];
        rhs(i) += w[i] * v[i];
    }
    const VectorXd g = normal.ldlt().solve(rhs);
    SmoothingResult result;
    const VectorXd all = spread * g;
    result.g.assign(all.data(), all.data() + n);
    result.c = pieces_from(u, x * g + p0).knot_half_curvatures();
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

}  // namespace splinetest
