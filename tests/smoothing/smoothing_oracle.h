// An independent dense model of the smoothing spline for the tests: the curve is held
// as a piecewise cubic Hermite function (value and slope at every knot), its integrated
// squared second derivative is summed interval by interval, and the criterion
//     sum over rows of w (y - f(x))^2 + (S/2) * integral of f''^2
// is minimised over all values and free slopes by one dense solve.  The influence
// matrix comes from that solve column by column.  Rows are the data rows of positive
// weight, not merged: rows on the same knot are separate observations of it.  It works in
// long double, so that its rounding stays well below the agreement the tests ask for.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <vector>

namespace smtest {

using Real = long double;
using MatrixXd = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
using VectorXd = Eigen::Matrix<Real, Eigen::Dynamic, 1>;

enum class Ends { natural, clamped, periodic };

struct OracleRows {
    std::vector<double> x, y, w;  // usable rows only (w > 0)
};

struct OracleResult {
    double df = 0.0;
    double residual_df = 0.0;  // rows - df, formed in long double
    double rss = 0.0;
    double gcv = 0.0;
    std::vector<double> fitted[2];  // at each row, per coordinate
};

// Knots of the rows and the knot of each row: distinct x in order for y(x), the
// cumulative chord length between consecutive rows for a curve.  With periodic ends the
// last knot is knot 0 of the next period.
struct OracleKnots {
    std::vector<double> u;
    std::vector<int32_t> of_row;
    int32_t free_knots = 0;
};

inline OracleKnots oracle_knots(const OracleRows& rows, bool curve, Ends ends) {
    OracleKnots k;
    const size_t n = rows.x.size();
    double t = 0.0;
    for (size_t r = 0; r < n; ++r) {
        if (curve) {
            if (r > 0) t += std::hypot(rows.x[r] - rows.x[r - 1], rows.y[r] - rows.y[r - 1]);
            k.u.push_back(t);
        } else if (r == 0 || rows.x[r] != rows.x[r - 1]) {
            k.u.push_back(rows.x[r]);
        }
        k.of_row.push_back(static_cast<int32_t>(k.u.size()) - 1);
    }
    k.free_knots = static_cast<int32_t>(k.u.size());
    if (ends == Ends::periodic) {
        k.free_knots -= 1;
        for (auto& j : k.of_row) {
            if (j == k.free_knots) j = 0;
        }
    }
    return k;
}

// Solves the criterion for one or two coordinates (values[c] at each row), slopes[c] the
// given end slopes of coordinate c (clamped ends only).
inline OracleResult oracle_fit(const OracleRows& rows, bool curve, Ends ends, double smooth,
                               const double slopes[2][2]) {
    const OracleKnots k = oracle_knots(rows, curve, ends);
    const int32_t n = static_cast<int32_t>(rows.x.size());
    const int32_t m = static_cast<int32_t>(k.u.size());
    const int32_t free_knots = k.free_knots;
    // Unknowns: values of the free knots, then the free slopes.
    auto value_index = [&](int32_t j) { return ends == Ends::periodic && j == m - 1 ? 0 : j; };
    const int32_t slope_count = ends == Ends::clamped ? m - 2 : free_knots;
    const int32_t size = free_knots + slope_count;
    // Slope unknown of knot j, or -1 when it is given.
    auto slope_index = [&](int32_t j) -> int32_t {
        if (ends == Ends::clamped) return (j == 0 || j == m - 1) ? -1 : free_knots + j - 1;
        if (ends == Ends::periodic && j == m - 1) return free_knots;
        return free_knots + j;
    };

    MatrixXd penalty = MatrixXd::Zero(size, size);
    const int32_t coordinates = curve ? 2 : 1;
    std::vector<VectorXd> penalty_constant(coordinates, VectorXd::Zero(size));
    for (int32_t i = 0; i + 1 < m; ++i) {
        const Real h = static_cast<Real>(k.u[i + 1]) - k.u[i];
        // f'' at the interval's two ends as linear forms in (g0, g1, m0, m1).
        const Real start[4] = {-6 / (h * h), 6 / (h * h), -4 / h, -2 / h};
        const Real end[4] = {6 / (h * h), -6 / (h * h), 2 / h, 4 / h};
        const int32_t index[4] = {value_index(i), value_index(i + 1), slope_index(i),
                                  slope_index(i + 1)};
        // (S/2) (h/3) (a^2 + a b + b^2), a and b linear in the four local unknowns, each
        // either an unknown of the system or a given end slope.
        const Real f = static_cast<Real>(smooth) / 2 * h / 3;
        for (int32_t p = 0; p < 4; ++p) {
            for (int32_t q = 0; q < 4; ++q) {
                const Real form = 2 * start[p] * start[q] + start[p] * end[q] + end[p] * start[q] +
                                  2 * end[p] * end[q];
                if (index[p] < 0) continue;
                if (index[q] >= 0) {
                    penalty(index[p], index[q]) += f * form;
                } else {
                    const int32_t e = (i + q - 2 == 0) ? 0 : 1;  // slope of the first or last knot
                    for (int32_t c = 0; c < coordinates; ++c) {
                        penalty_constant[c](index[p]) += f * form * slopes[c][e];
                    }
                }
            }
        }
    }
    MatrixXd select = MatrixXd::Zero(n, size);
    for (int32_t r = 0; r < n; ++r) select(r, value_index(k.of_row[r])) = 1.0;
    VectorXd w(n);
    for (int32_t r = 0; r < n; ++r) w(r) = rows.w[r];
    const MatrixXd data_term = 2 * select.transpose() * w.asDiagonal();
    const MatrixXd system = data_term * select + penalty;
    const Eigen::PartialPivLU<MatrixXd> lu(system);

    // Influence matrix, one column per row.
    MatrixXd influence(n, n);
    for (int32_t r = 0; r < n; ++r) influence.col(r) = select * lu.solve(data_term.col(r));

    OracleResult out;
    const Real df = influence.trace();
    Real rss = 0;
    out.df = static_cast<double>(df);
    for (int32_t c = 0; c < coordinates; ++c) {
        VectorXd v(n);
        for (int32_t r = 0; r < n; ++r) v(r) = (curve && c == 0) ? rows.x[r] : rows.y[r];
        const VectorXd fitted = select * lu.solve(data_term * v - penalty_constant[c]);
        for (int32_t r = 0; r < n; ++r) out.fitted[c].push_back(static_cast<double>(fitted(r)));
        rss += (w.array() * (v - fitted).array().square()).sum();
    }
    out.rss = static_cast<double>(rss);
    out.residual_df = static_cast<double>(n - df);
    out.gcv = static_cast<double>(n * rss / ((n - df) * (n - df)));
    return out;
}

}  // namespace smtest
