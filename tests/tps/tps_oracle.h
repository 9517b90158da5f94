// Independent dense solution of the thin-plate smoothing problem of order 2, for
// checking TPSPLINE and TPSPLNEV.
//
// For observations (x_i, y_i), i = 1..n, and unique design points u_1..u_K (rows of x
// sorted lexicographically, exact repeats merged), the fit f(x) = sum_l delta_l T_l(x)
// + sum_j c_j phi(|x - u_j|) minimises
//     sum_i (y_i - f(x_i))^2 + n*lambda * c'Ec   subject to  T'c = 0,
// T (K x M) holding 1, x_1 .. x_d at the unique points and E the K x K kernel matrix.
// Writing c = Q2 a with Q2 an orthonormal basis of the null space of T' (from Eigen's
// QR of T) removes the constraint: with G the n x K incidence matrix of observations
// to unique points, Z = [G T, G E Q2] and P = diag(0, n*lambda Q2'EQ2), the minimiser
// solves (Z'Z + P) theta = Z'y, and the influence matrix is A = Z (Z'Z + P)^-1 Z'.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace tpsoracle {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kPiPrime = 3.1415926;

// The radial function of order 2 in d variables at squared distance r2.
inline double phi(int d, double r2) {
    if (r2 < 1e-8) return 0.0;
    const double r = std::sqrt(r2);
    switch (d) {
    case 1:
        return r * r * r / 12.0;
    case 2:
        return r2 * std::log(r) / (8.0 * kPiPrime);
    case 3:
        return -r / (8.0 * kPiPrime);
    default:
        return NAN;
    }
}

struct DesignPoints {
    MatrixXd unique;        // K x d, sorted
    std::vector<int> group;  // observation -> unique point
};

// Rows sorted lexicographically (stable), exact repeats merged.
inline DesignPoints design_points(const MatrixXd& x) {
    const int n = static_cast<int>(x.rows());
    const int d = static_cast<int>(x.cols());
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto less = [&](int a, int b) {
        for (int j = 0; j < d; ++j) {
            if (x(a, j) != x(b, j)) return x(a, j) < x(b, j);
        }
        return false;
    };
    std::stable_sort(order.begin(), order.end(), less);
    DesignPoints points;
    points.group.assign(n, -1);
    std::vector<int> representatives;
    for (int i = 0; i < n; ++i) {
        const int row = order[i];
        if (representatives.empty() || less(representatives.back(), row)) {
            representatives.push_back(row);
        }
        points.group[row] = static_cast<int>(representatives.size()) - 1;
    }
    points.unique.resize(representatives.size(), d);
    for (size_t j = 0; j < representatives.size(); ++j) {
        points.unique.row(j) = x.row(representatives[j]);
    }
    return points;
}

inline MatrixXd basis(const MatrixXd& points) {
    MatrixXd t(points.rows(), points.cols() + 1);
    t.col(0).setOnes();
    t.rightCols(points.cols()) = points;
    return t;
}

inline MatrixXd kernel(const MatrixXd& a, const MatrixXd& b) {
    MatrixXd e(a.rows(), b.rows());
    for (int i = 0; i < a.rows(); ++i) {
        for (int j = 0; j < b.rows(); ++j) {
            e(i, j) = phi(static_cast<int>(a.cols()), (a.row(i) - b.row(j)).squaredNorm());
        }
    }
    return e;
}

struct DenseFit {
    VectorXd fitted;     // n, observation order
    VectorXd leverages;  // n
    VectorXd coef;       // M + K: delta, then c in sorted order
    MatrixXd unique;
    double rss = 0;
    double trace = 0;    // tr(I - A)
    double gcv = 0;
    double penalty = 0;  // c'Ec
};

inline DenseFit dense_fit(const MatrixXd& x, const VectorXd& y, double n_lambda) {
    const int n = static_cast<int>(x.rows());
    DesignPoints points = design_points(x);
    const int k = static_cast<int>(points.unique.rows());
    const MatrixXd t = basis(points.unique);
    const int m = static_cast<int>(t.cols());
    const MatrixXd e = kernel(points.unique, points.unique);
    const MatrixXd q = Eigen::HouseholderQR<MatrixXd>(t).householderQ() * MatrixXd::Identity(k, k);
    const MatrixXd q2 = q.rightCols(k - m);
    MatrixXd g = MatrixXd::Zero(n, k);
    for (int i = 0; i < n; ++i) g(i, points.group[i]) = 1.0;
    MatrixXd z(n, k);
    z.leftCols(m) = g * t;
    z.rightCols(k - m) = g * e * q2;
    MatrixXd h = z.transpose() * z;
    h.bottomRightCorner(k - m, k - m) += n_lambda * (q2.transpose() * e * q2);
    const Eigen::LDLT<MatrixXd> solver(h);
    const VectorXd theta = solver.solve(z.transpose() * y);
    const MatrixXd a = z * solver.solve(z.transpose());

    DenseFit fit;
    fit.unique = points.unique;
    fit.fitted = z * theta;
    fit.leverages = a.diagonal();
    fit.coef.resize(m + k);
    fit.coef.head(m) = theta.head(m);
    const VectorXd c = q2 * theta.tail(k - m);
    fit.coef.tail(k) = c;
    fit.rss = (y - fit.fitted).squaredNorm();
    fit.trace = n - a.trace();
    fit.gcv = n * fit.rss / (fit.trace * fit.trace);
    fit.penalty = c.dot(e * c);
    return fit;
}

// The fitted surface at new points, from a coefficient vector and the unique points.
inline VectorXd evaluate(const MatrixXd& points, const MatrixXd& unique, const VectorXd& coef) {
    const int m = static_cast<int>(points.cols()) + 1;
    return basis(points) * coef.head(m) + kernel(points, unique) * coef.tail(unique.rows());
}

// The posterior variance factor a(x0) of the fit at n*lambda: the universal kriging
// variance of the fit's Bayesian model (generalized covariance phi, noise variance
// n*lambda / r_j at a point of r_j rows, in units of sigma^2 / (n*lambda)) over
// n*lambda, from the dense bordered system
//     [E + n*lambda R^-1  T] [l]   [e0]
//     [T'                 0] [m] = [t0],   a = (phi(0) - l'e0 - m't0) / (n*lambda),
// solved by full-pivoting LU in long double.
inline double variance_factor(const MatrixXd& x, double n_lambda, const VectorXd& x0) {
    using Long = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic>;
    using LongVector = Eigen::Matrix<long double, Eigen::Dynamic, 1>;
    const DesignPoints points = design_points(x);
    const int k = static_cast<int>(points.unique.rows());
    const int d = static_cast<int>(x.cols());
    std::vector<int> count(k, 0);
    for (int g : points.group) ++count[g];
    const MatrixXd t = basis(points.unique);
    const MatrixXd e = kernel(points.unique, points.unique);
    const MatrixXd e0 = kernel(x0.transpose(), points.unique);
    Long system = Long::Zero(k + d + 1, k + d + 1);
    LongVector rhs(k + d + 1);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) system(i, j) = e(i, j);
        system(i, i) += static_cast<long double>(n_lambda) / count[i];
        for (int l = 0; l <= d; ++l) system(i, k + l) = system(k + l, i) = t(i, l);
        rhs(i) = e0(0, i);
    }
    rhs(k) = 1.0L;
    for (int l = 0; l < d; ++l) rhs(k + 1 + l) = x0(l);
    const LongVector solution = system.fullPivLu().solve(rhs);
    return static_cast<double>(-solution.dot(rhs) / n_lambda);
}

}  // namespace tpsoracle
