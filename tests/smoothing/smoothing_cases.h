// Data sets of the smoothing tests: each names the fit SPLINE is asked for and gives
// the rows as the user would (weights missing, zero or negative included).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "command/smoothing/smoothing_problem.h"
#include "korhost/korhost.h"
#include "smoothing_oracle.h"

namespace smtest {

struct DataCase {
    std::string name;
    int32_t columns = 2;
    std::vector<double> data;  // row after row
    korcmd::SmoothingRequest request;
    bool curve = false;        // the fit is parametric (asked for, or x out of order)
    Ends ends = Ends::natural;
    int64_t rows() const { return static_cast<int64_t>(data.size()) / columns; }
};

// Uniform numbers in [0, 1) from a fixed stream, the same on every build.
struct Stream {
    std::mt19937 engine;
    explicit Stream(uint32_t seed) : engine(seed) {}
    double next() { return engine() / 4294967296.0; }
    double noise() { return next() - 0.5; }
};

inline void add_row(DataCase* c, double x, double y, double w = 1.0) {
    c->data.push_back(x);
    c->data.push_back(y);
    if (c->columns == 3) c->data.push_back(w);
}

// y(x) on [0, 10]: uneven spacing, a smooth signal and noise.
inline DataCase ordinary_case(const std::string& name, int32_t n, uint32_t seed, Ends ends,
                              bool weighted) {
    DataCase c;
    c.name = name;
    c.columns = weighted ? 3 : 2;
    c.ends = ends;
    c.request.periodic = ends == Ends::periodic;
    Stream s(seed);
    double x = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double y = std::sin(2.0 * M_PI * x / 10.0) + 0.3 * std::cos(x) + 0.4 * s.noise();
        add_row(&c, x, y, 0.5 + 2.5 * s.next());
        x += 10.0 / n * (0.4 + 1.2 * s.next());
    }
    return c;
}

// Rows without a usable weight and rows that share an x: merged and dropped as the fit
// does.
inline DataCase awkward_weights_case() {
    DataCase c = ordinary_case("weights_ties_zeros", 70, 11, Ends::natural, true);
    const double missing = korhost::missing_value();
    c.data[2] = 0.0;             // row 1: weight 0 before the first usable row
    c.data[3 * 5 + 2] = missing; // absorbed rows inside
    c.data[3 * 9 + 2] = -1.0;
    c.data[3 * 20 + 2] = 0.0;
    for (int32_t r : {30, 31, 45}) c.data[3 * r] = c.data[3 * (r - 1)];  // ties
    c.data[3 * 31 + 1] += 0.25;
    c.data[3 * 69 + 2] = missing;  // last row unusable
    return c;
}

inline DataCase clamped_case(const std::string& name, int32_t n, uint32_t seed, double a0,
                             double a1) {
    DataCase c = ordinary_case(name, n, seed, Ends::clamped, false);
    c.request.slopes_given = true;
    c.request.slope_angle[0] = a0;
    c.request.slope_angle[1] = a1;
    return c;
}

// A noisy closed or open curve traced once; for a closed curve the last row is a
// second, different observation of the first point.
inline DataCase curve_case(const std::string& name, int32_t n, uint32_t seed, Ends ends) {
    DataCase c;
    c.name = name;
    c.columns = 3;
    c.curve = true;
    c.ends = ends;
    c.request.parametric = true;
    c.request.periodic = ends == Ends::periodic;
    Stream s(seed);
    for (int32_t i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * (ends == Ends::periodic ? i / double(n - 1) : 0.8 * i / n);
        add_row(&c, 3.0 * std::cos(a) + 0.6 * std::cos(3 * a) + 0.2 * s.noise(),
                2.0 * std::sin(a) + 0.2 * s.noise(), 0.5 + s.next());
    }
    return c;
}

// A curve that doubles back in x: SPLINE turns such a request parametric by itself.
inline DataCase doubling_back_case() {
    DataCase c;
    c.name = "x_out_of_order";
    c.curve = true;
    Stream s(5);
    for (int32_t i = 0; i < 45; ++i) {
        const double a = 3.0 * i / 45.0;
        add_row(&c, std::sin(a) * 4.0 + 0.1 * s.noise(), a * a + 0.1 * s.noise());
    }
    return c;
}

// The usable rows as the oracle sees them.
inline OracleRows oracle_rows(const DataCase& c) {
    OracleRows rows;
    for (int64_t r = 0; r < c.rows(); ++r) {
        const double* row = &c.data[r * c.columns];
        const double w = c.columns == 3 ? row[2] : 1.0;
        if (!(std::isfinite(w) && w > 0.0)) continue;
        rows.x.push_back(row[0]);
        rows.y.push_back(row[1]);
        rows.w.push_back(w);
    }
    return rows;
}

// End slopes the fit is given, worked out from the angles: dy/dx for y(x), the unit
// tangent for a curve.
inline void oracle_slopes(const DataCase& c, double slopes[2][2]) {
    for (int32_t e = 0; e < 2; ++e) {
        const double a = c.request.slope_angle[e] * M_PI / 180.0;
        if (c.curve) {
            slopes[0][e] = std::cos(a);
            slopes[1][e] = std::sin(a);
        } else {
            slopes[0][e] = std::tan(a);
            slopes[1][e] = 0.0;
        }
    }
}

// The problem the command builds from a case's rows; a failure to build is a test failure.
inline korcmd::SmoothingProblem problem_of(const DataCase& c) {
    korcmd::SmoothingProblem problem;
    std::string error;
    EXPECT_TRUE(korcmd::build_smoothing_problem(c.data.data(), c.rows(), c.columns, c.request,
                                                &problem, &error))
        << error;
    return problem;
}

}  // namespace smtest
