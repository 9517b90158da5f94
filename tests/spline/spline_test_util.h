// Inputs and readers shared by the SPLINE and SPLINEC tests.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "kor_test_support.h"

namespace splinetest {

using kortest::CallOutcome;
using kortest::Inputs;
using kortest::Matrix;

inline Matrix data_matrix(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> values;
    for (size_t i = 0; i < x.size(); ++i) {
        values.push_back(x[i]);
        values.push_back(y[i]);
    }
    return Matrix::numeric(static_cast<int32_t>(x.size()), 2, values);
}

inline Matrix data_matrix(const std::vector<double>& x, const std::vector<double>& y,
                          const std::vector<double>& w) {
    std::vector<double> values;
    for (size_t i = 0; i < x.size(); ++i) {
        values.push_back(x[i]);
        values.push_back(y[i]);
        values.push_back(w[i]);
    }
    return Matrix::numeric(static_cast<int32_t>(x.size()), 3, values);
}

// The options of SPLINE and SPLINEC by name; an unset one is omitted.
struct Options {
    std::optional<Matrix> smooth, delta, nout, type, slope;
};

inline Inputs spline_inputs(const Matrix& data, const Options& o = {}) {
    Inputs inputs{data, o.smooth, o.delta, o.nout, o.type, o.slope};
    // Trailing omitted positions are not supplied at all.
    while (inputs.size() > 1 && !inputs.back()) inputs.pop_back();
    return inputs;
}

inline Matrix type_text(std::vector<std::string> elements) {
    const int32_t columns = static_cast<int32_t>(elements.size());
    return Matrix::text(1, columns, std::move(elements));
}

inline Matrix pair(double a, double b) { return Matrix::row({a, b}); }

inline std::vector<int32_t> message_numbers(const CallOutcome& outcome) {
    std::vector<int32_t> numbers;
    for (const auto& m : outcome.messages) {
        EXPECT_EQ(m.catalog, 178);
        numbers.push_back(m.number);
    }
    return numbers;
}

// Column j of a result matrix.
inline std::vector<double> column(const Matrix& m, int32_t j) {
    std::vector<double> out;
    for (int32_t i = 0; i < m.rows; ++i) out.push_back(m.at(i, j));
    return out;
}

// The longer of the two intervals beside knot i (the one interval at an end).
inline double longer_interval(const std::vector<double>& u, size_t i) {
    const double before = i > 0 ? u[i] - u[i - 1] : 0.0;
    const double after = i + 1 < u.size() ? u[i + 1] - u[i] : 0.0;
    return std::fmax(before, after);
}

}  // namespace splinetest
