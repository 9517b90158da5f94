#include "command/curve_values.h"

#include <algorithm>
#include <cmath>

#include "command/smoothing/knot_index.h"

namespace korcmd {
namespace {

// The polynomial of one coordinate on one interval: a, b, c, d.
struct Cubic {
    double a, b, c, d;
};

Cubic cubic_of_row(const korhost::Matrix& coeff, size_t row, size_t coordinate) {
    const double* p = &coeff.numbers[row * static_cast<size_t>(coeff.columns) + 1 + 4 * coordinate];
    return {p[0], p[1], p[2], p[3]};
}

// The derivative asked for at distance s from the interval's knot, in SPLINEV's order
// of operations for the value.
double cubic_at(const Cubic& p, double s, int deriv) {
    if (deriv == 0) return ((s * p.d + p.c) * s + p.b) * s + p.a;
    if (deriv == 1) return (3.0 * p.d * s + 2.0 * p.c) * s + p.b;
    return 6.0 * p.d * s + 2.0 * p.c;
}

// The straight line through the end with the end's value a and slope b.
double line_at(double a, double b, double s, int deriv) {
    if (deriv == 0) return a + b * s;
    if (deriv == 1) return b;
    return 0.0;
}

double knot(const korhost::Matrix& coeff, size_t row) {
    return coeff.numbers[row * static_cast<size_t>(coeff.columns)];
}

// The interval whose knot starts it: the first j with u <= u_{j+1}, at most R - 2, as
// SPLINEV's forward scan finds it.
size_t interval_of(const std::vector<double>& knots, const KnotIndex& index, double u) {
    const size_t after = std::max<size_t>(index.first_not_below(knots, u), 1);
    return std::min(after, knots.size() - 1) - 1;
}

}  // namespace

double wrap_into_period(double u, double first, double last) {
    if (u >= first && u <= last) return u;
    const double period = last - first;
    double offset = std::fmod(u - first, period);
    if (offset < 0.0) offset += period;
    return std::min(first + offset, last);  // a rounded sum may not pass the last knot
}

CurveValues curve_values(const korhost::Matrix& coeff, const std::vector<double>& at, const CurveRequest& request) {
    const size_t rows = static_cast<size_t>(coeff.rows);
    const size_t dimension = coeff.columns == 9 ? 2 : 1;
    CurveValues result;
    result.coordinates.assign(dimension, std::vector<double>(at.size(), korhost::missing_value()));
    if (rows < 2) return result;
    std::vector<double> knots(rows);
    for (size_t j = 0; j < rows; ++j) knots[j] = knot(coeff, j);
    const double first = knots.front();
    const double last = knots.back();
    const KnotIndex index(knots);
    for (size_t i = 0; i < at.size(); ++i) {
        const double u = request.periodic ? wrap_into_period(at[i], first, last) : at[i];
        const bool below = u < first;
        if (below || u > last) {
            ++result.beyond;
            if (request.missing_beyond) continue;
            const size_t end = below ? 0 : rows - 1;
            for (size_t k = 0; k < dimension; ++k) {
                const Cubic p = cubic_of_row(coeff, end, k);
                result.coordinates[k][i] = line_at(p.a, p.b, u - knots[end], request.deriv);
            }
            continue;
        }
        const size_t j = interval_of(knots, index, u);
        for (size_t k = 0; k < dimension; ++k) {
            result.coordinates[k][i] = cubic_at(cubic_of_row(coeff, j, k), u - knots[j], request.deriv);
        }
    }
    return result;
}

}  // namespace korcmd
