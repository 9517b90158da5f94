// Independent cubic splines for the SPLINE and SPLINEC tests: the four coefficients of
// every piece are the unknowns, the spline conditions (continuity of value, slope and
// curvature, end conditions, interpolation) are written out as linear equations, and
// the whole system is solved densely with Eigen.  Smoothing splines minimise
//   sum w_i (v_i - f(u_i))^2 + (smooth / 2) * integral f''(u)^2 du
// subject to the same conditions, through the dense KKT system of that problem.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace splinetest {

enum class Ends { natural, clamped, periodic };

// f(u) = a_i + b_i s + c_i s^2 + d_i s^3 on [u_i, u_i+1], s = u - u_i.
struct Piecewise {
    std::vector<double> u, a, b, c, d;  // a..d: one per piece (n - 1)

    int pieces() const { return static_cast<int>(a.size()); }
    double h(int i) const { return u[i + 1] - u[i]; }
    // Value, slope and half curvature at knot k (the last from the last piece).
    double value_at_knot(int k) const {
        if (k < pieces()) return a[k];
        const int i = pieces() - 1;
        const double s = h(i);
        return a[i] + s * (b[i] + s * (c[i] + s * d[i]));
    }
    double slope_at_knot(int k) const {
        if (k < pieces()) return b[k];
        const int i = pieces() - 1;
        const double s = h(i);
        return b[i] + s * (2 * c[i] + 3 * s * d[i]);
    }
    double half_curvature_at_knot(int k) const {
        if (k < pieces()) return c[k];
        const int i = pieces() - 1;
        return c[i] + 3 * h(i) * d[i];
    }
    double operator()(double x) const {
        int i = 0;
        while (i < pieces() - 1 && x > u[i + 1]) ++i;
        const double s = x - u[i];
        return a[i] + s * (b[i] + s * (c[i] + s * d[i]));
    }
};

// w empty: interpolating spline.  Otherwise the smoothing spline with weights w.
// s0, s1: end slopes for clamped ends.
inline Piecewise dense_spline(const std::vector<double>& u, const std::vector<double>& v,
                              const std::vector<double>& w, double smooth, Ends ends,
                              double s0 = 0.0, double s1 = 0.0) {
    const int n = static_cast<int>(u.size());
    const int m = n - 1;
    const int p = 4 * m;
    std::vector<Eigen::RowVectorXd> rows;
    std::vector<double> rhs;
    auto equation = [&](Eigen::RowVectorXd row, double value) {
        rows.push_back(std::move(row));
        rhs.push_back(value);
    };
    auto h = [&](int i) { return u[i + 1] - u[i]; };
    // Value, slope and second derivative of piece i at its right end, as coefficient rows.
    auto end_value = [&](int i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        const double s = h(i);
        r(4 * i) = 1;
        r(4 * i + 1) = s;
        r(4 * i + 2) = s * s;
        r(4 * i + 3) = s * s * s;
        return r;
    };
    auto end_slope = [&](int i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        const double s = h(i);
        r(4 * i + 1) = 1;
        r(4 * i + 2) = 2 * s;
        r(4 * i + 3) = 3 * s * s;
        return r;
    };
    auto end_curvature = [&](int i) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        r(4 * i + 2) = 2;
        r(4 * i + 3) = 6 * h(i);
        return r;
    };
    auto start = [&](int i, int which, double factor) {
        Eigen::RowVectorXd r = Eigen::RowVectorXd::Zero(p);
        r(4 * i + which) = factor;
        return r;
    };

    for (int j = 1; j < m; ++j) {  // continuity at the interior knots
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
        for (int i = 0; i < m; ++i) equation(start(i, 0, 1), v[i]);
        if (ends != Ends::periodic) equation(end_value(m - 1), v[n - 1]);
        const int e = static_cast<int>(rows.size());
        Eigen::MatrixXd system(e, p);
        Eigen::VectorXd right(e);
        for (int r = 0; r < e; ++r) {
            system.row(r) = rows[r];
            right(r) = rhs[r];
        }
        solution = system.fullPivLu().solve(right);
    } else {
        // Observation matrix A (value at each knot) and the curvature integral H.
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, p);
        for (int i = 0; i < m; ++i) a(i, 4 * i) = 1;
        a.row(n - 1) = end_value(m - 1);
        Eigen::MatrixXd hm = Eigen::MatrixXd::Zero(p, p);
        for (int i = 0; i < m; ++i) {
            const double s = h(i);
            hm(4 * i + 2, 4 * i + 2) = 4 * s;
            hm(4 * i + 2, 4 * i + 3) = 6 * s * s;
            hm(4 * i + 3, 4 * i + 2) = 6 * s * s;
            hm(4 * i + 3, 4 * i + 3) = 12 * s * s * s;
        }
        Eigen::VectorXd weights(n), values(n);
        for (int i = 0; i < n; ++i) {
            weights(i) = w[i];
            values(i) = v[i];
        }
        const int e = static_cast<int>(rows.size());
        Eigen::MatrixXd kkt = Eigen::MatrixXd::Zero(p + e, p + e);
        Eigen::VectorXd right = Eigen::VectorXd::Zero(p + e);
        kkt.topLeftCorner(p, p) =
            2.0 * a.transpose() * weights.asDiagonal() * a + smooth * hm;
        right.head(p) = 2.0 * a.transpose() * weights.asDiagonal() * values;
        for (int r = 0; r < e; ++r) {
            kkt.block(p + r, 0, 1, p) = rows[r];
            kkt.block(0, p + r, p, 1) = rows[r].transpose();
            right(p + r) = rhs[r];
        }
        solution = kkt.fullPivLu().solve(right).head(p);
    }

    Piecewise f;
    f.u = u;
    for (int i = 0; i < m; ++i) {
        f.a.push_back(solution(4 * i));
        f.b.push_back(solution(4 * i + 1));
        f.c.push_back(solution(4 * i + 2));
        f.d.push_back(solution(4 * i + 3));
    }
    return f;
}

// Chord length of a polyline through (x, y): the parameter of a parametric fit.
inline std::vector<double> chord_lengths(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> t(x.size(), 0.0);
    for (size_t i = 1; i < x.size(); ++i) t[i] = t[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    return t;
}

}  // namespace splinetest
