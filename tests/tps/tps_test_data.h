// Test data and conversions shared by the thin-plate tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "korhost/output_service.h"
#include "kor_test_support.h"
#include "test_random.h"
#include "tps_oracle.h"

namespace tpstest {

using korhost::Matrix;

using kortest::Lcg;

struct Data {
    Matrix x;
    Matrix y;
};

// n points in [0, 1]^d and a smooth response with noise.
inline Data surface(int n, int d, uint64_t seed, double noise = 0.1) {
    Lcg random(seed);
    std::vector<double> x(static_cast<size_t>(n) * d);
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) {
        double value = 0.0;
        for (int j = 0; j < d; ++j) {
            x[static_cast<size_t>(i) * d + j] = random.uniform();
            value += std::sin(3.0 * x[static_cast<size_t>(i) * d + j] + j);
        }
        y[i] = value + noise * (random.uniform() - 0.5);
    }
    return Data{Matrix::numeric(n, d, x), Matrix::column(y)};
}

inline Eigen::MatrixXd to_eigen(const Matrix& m) {
    Eigen::MatrixXd out(m.rows, m.columns);
    for (int i = 0; i < m.rows; ++i) {
        for (int j = 0; j < m.columns; ++j) out(i, j) = m.at(i, j);
    }
    return out;
}

inline Eigen::VectorXd to_vector(const Matrix& m) {
    return Eigen::Map<const Eigen::VectorXd>(m.numbers.data(), m.numbers.size());
}

// Rows of a matrix in a new order: row i of the result is row order[i] of m.
inline Matrix reorder(const Matrix& m, const std::vector<int>& order) {
    std::vector<double> values;
    for (int row : order) {
        for (int j = 0; j < m.columns; ++j) values.push_back(m.at(row, j));
    }
    return Matrix::numeric(static_cast<int32_t>(order.size()), m.columns, values);
}

// Largest |a - b| relative to the largest |b| (or 1).
inline double relative_gap(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    const double scale = std::max(1.0, b.cwiseAbs().maxCoeff());
    return (a - b).cwiseAbs().maxCoeff() / scale;
}

inline const korhost::SummaryRow* summary_row(const korhost::CallOutcome& outcome,
                                              const std::string& label) {
    if (outcome.tables.size() != 1) return nullptr;
    for (const auto& row : outcome.tables[0].rows) {
        if (row.label == label) return &row;
    }
    return nullptr;
}

// The value of a summary row; a missing row is a test failure and gives NaN.
inline double summary_value(const korhost::CallOutcome& outcome, const std::string& label) {
    const korhost::SummaryRow* row = summary_row(outcome, label);
    EXPECT_NE(row, nullptr) << label;
    return row != nullptr ? row->value : NAN;
}

}  // namespace tpstest
