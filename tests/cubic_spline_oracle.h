// The tests' one independent cubic spline: the four coefficients of every piece are the
// unknowns, the spline conditions (continuity of value, slope and curvature at interior
// knots, the end conditions, interpolation) are written out as linear equations and the
// whole system is solved densely with Eigen.  A smoothing spline minimises
//   sum_i w_i (v_i - f(u_i))^2 + (smooth / 2) * integral of f''(u)^2 du
// subject to the same continuity and end conditions, through the dense KKT system of
// that problem.  Nothing here follows the module's banded formulation.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace splinetest {

enum class Ends { natural, clamped, periodic };

inline const char* ends_name(Ends ends) {
    return ends == Ends::natural ? "natural" : ends == Ends::clamped ? "clamped" : "periodic";
}

// f(u) = a_i + b_i s + c_i s^2 + d_i s^3 on [u_i, u_i+1], s = u - u_i.
struct Pieces {
    std::vector<double> u, a, b, c, d;  // a..d: one per interval (n - 1)

    int32_t intervals() const { return static_cast<int32_t>(a.size()); }
    double h(int32_t i) const { return u[i + 1] - u[i]; }

    double value(int32_t i, double s) const { return ((d[i] * s + c[i]) * s + b[i]) * s + a[i]; }
    double slope(int32_t i, double s) const { return (3.0 * d[i] * s + 2.0 * c[i]) * s + b[i]; }
    double half_curvature(int32_t i, double s) const { return c[i] + 3.0 * d[i] * s; }

    // The interval holding x (the last one for x at or beyond the last knot).
    int32_t locate(double x) const {
        int32_t i = 0;
        while (i + 1 < intervals() && x >= u[i + 1]) ++i;
        return i;
    }
    double at(double x) const { return value(locate(x), x - u[locate(x)]); }
    double operator()(double x) const { return at(x); }
    double half_curvature_at(double x) const {
        return half_curvature(locate(x), x - u[locate(x)]);
    }

    // Value, slope and half curvature at knot k; the last knot's from the last piece.
    double value_at_knot(int32_t k) const {
        return k < intervals() ? a[k] : value(intervals() - 1, h(intervals() - 1));
    }
    double slope_at_knot(int32_t k) const {
        return k < intervals() ? b[k] : slope(intervals() - 1, h(intervals() - 1));
    }
    double half_curvature_at_knot(int32_t k) const {
        return k < intervals() ? c[k] : half_curvature(intervals() - 1, h(intervals() - 1));
    }
    std::vector<double> knot_half_curvatures() const {
        std::vector<double> out;
        for (int32_t k = 0; k <= intervals(); ++k) out.push_back(half_curvature_at_knot(k));
        return out;
    }
};

// w empty: the interpolating spline through (u_i, v_i); periodic ends need v to close
// (v_{n-1} = v_0).  Otherwise the smoothing spline with weights w: every point is an
// observation, the last one too for periodic ends (where f(u_{n-1}) = f(u_0)); a zero
// weight leaves a point out.  s0, s1: the end slopes of clamped ends.
inline Pieces dense_spline(const std::vector<double>& u, const std::vector<double>& v,
                           const std::vector<double>& w, double smooth, Ends ends,
                           double s0 = 0.0, double s1 = 0.0) {
    const int32_t n = static_cast<int32_t>(u.size());
    const int32_t m = n - 1;
    const int32_t p = 4 * m;
    std::vector<Eigen::RowVectorXd> rows;
    std::vector<double> rhs;
    auto equation = [&](Eigen::RowVectorXd row, double value) {
        rows.push_back(std::move(row));
        rhs.push_back(value);
    };
    auto h = [&](int32_t i) { return u[i + 1] - u[i]; };
    // Value, slope and second derivative of piece i at its right end, as coefficient rows.
    auto end_value = [&](int32_t i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        const double s = h(i);
        r(4 * i) = 1;
        r(4 * i + 1) = s;
        r(4 * i + 2) = s * s;
        r(4 * i + 3) = s * s * s;
        return r;
    };
    auto end_slope = [&](int32_t i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        const double s = h(i);
        r(4 * i + 1) = 1;
        r(4 * i + 2) = 2 * s;
        r(4 * i + 3) = 3 * s * s;
        return r;
    };
    auto end_curvature = [&](int32_t i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        r(4 * i + 2) = 2;
        r(4 * i + 3) = 6 * h(i);
        return r;
    };
    auto start = [&](int32_t i, int32_t which, double factor) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        r(4 * i + which) = factor;
        return r;
    };

    for (int32_t j = 1; j < m; ++j) {  // continuity at the interior knots
        equation(end_value(j - 1) - start(j, 0, 1), 0);
        equation(end_slope(j - 1) - start(j, 1, 1), 0);
        equation(end_curvature(j - 1) - start(j, 2, 2), 0);
    }
    switch (ends) {
    case Ends::natural:
        equation(start(0, 2, 2), 0);
        equation(end_curvature(m - 1), 0);
        break;
    case Ends::clamped:
        equation(start(0, 1, 1), s0);
        equation(end_slope(m - 1), s1);
        break;
    case Ends::periodic:
        equation(end_value(m - 1) - start(0, 0, 1), 0);
        equation(end_slope(m - 1) - start(0, 1, 1), 0);
        equation(end_curvature(m - 1) - start(0, 2, 2), 0);
        break;
    }

    Eigen::VectorXd solution;
    if (w.empty()) {
        for (int32_t i = 0; i < m; ++i) equation(start(i, 0, 1), v[i]);
        if (ends != Ends::periodic) equation(end_value(m - 1), v[n - 1]);
        const int32_t e = static_cast<int32_t>(rows.size());
        Eigen::MatrixXd system(e, p);
        Eigen::VectorXd right(e);
        for (int32_t r = 0; r < e; ++r) {
            system.row(r) = rows[r];
            right(r) = rhs[r];
        }
        solution = system.fullPivLu().solve(right);
    } else {
        // Observation matrix A (value at each knot) and the curvature integral H: f'' is
        // linear on each piece, so integral f''^2 = p' H p exactly.
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, p);
        for (int32_t i = 0; i < m; ++i) a(i, 4 * i) = 1;
        a.row(n - 1) = end_value(m - 1);
        Eigen::MatrixXd hm = Eigen::MatrixXd::Zero(p, p);
        for (int32_t i = 0; i < m; ++i) {
            const double s = h(i);
            hm(4 * i + 2, 4 * i + 2) = 4 * s;
            hm(4 * i + 2, 4 * i + 3) = 6 * s * s;
            hm(4 * i + 3, 4 * i + 2) = 6 * s * s;
            hm(4 * i + 3, 4 * i + 3) = 12 * s * s * s;
        }
        Eigen::VectorXd weights(n), values(n);
        for (int32_t i = 0; i < n; ++i) {
            weights(i) = w[i];
            values(i) = v[i];
        }
        const int32_t e = static_cast<int32_t>(rows.size());
        Eigen::MatrixXd kkt = Eigen::MatrixXd::Zero(p + e, p + e);
        Eigen::VectorXd right = Eigen::VectorXd::Zero(p + e);
        kkt.topLeftCorner(p, p) = 2.0 * a.transpose() * weights.asDiagonal() * a + smooth * hm;
        right.head(p) = 2.0 * a.transpose() * weights.asDiagonal() * values;
        for (int32_t r = 0; r < e; ++r) {
            kkt.block(p + r, 0, 1, p) = rows[r];
            kkt.block(0, p + r, p, 1) = rows[r].transpose();
            right(p + r) = rhs[r];
        }
        solution = kkt.fullPivLu().solve(right).head(p);
    }

    Pieces f;
    f.u = u;
    for (int32_t i = 0; i < m; ++i) {
        f.a.push_back(solution(4 * i));
        f.b.push_back(solution(4 * i + 1));
        f.c.push_back(solution(4 * i + 2));
        f.d.push_back(solution(4 * i + 3));
    }
    return f;
}

inline Pieces dense_interpolant(const std::vector<double>& u, const std::vector<double>& v,
                                Ends ends, double s0 = 0.0, double s1 = 0.0) {
    return dense_spline(u, v, {}, 0.0, ends, s0, s1);
}

// Chord length of a polyline through (x, y): the parameter of a parametric fit.
inline std::vector<double> chord_lengths(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> t(x.size(), 0.0);
    for (size_t i = 1; i < x.size(); ++i) t[i] = t[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    return t;
}

}  // namespace splinetest
