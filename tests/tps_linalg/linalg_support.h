// Shared by the thin-plate numerics tests: row-major matrices for Eigen, random data.
#pragma once

#include <Eigen/Dense>

#include <cstdint>
#include <random>
#include <vector>

#include "kor_test_support.h"

namespace tpstest {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MapRow = Eigen::Map<RowMatrix, 0, Eigen::OuterStride<>>;

// A rows x cols block with row stride ld inside storage.
inline MapRow view(std::vector<double>& storage, int32_t rows, int32_t cols, int32_t ld,
                   int32_t offset = 0) {
    return MapRow(storage.data() + offset, rows, cols, Eigen::OuterStride<>(ld));
}

inline RowMatrix copy_of(const std::vector<double>& storage, int32_t rows, int32_t cols,
                         int32_t ld, int32_t offset = 0) {
    RowMatrix m(rows, cols);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) m(i, j) = storage[offset + i * ld + j];
    return m;
}

inline std::vector<double> random_values(std::mt19937& rng, size_t count, double lo = -1.0,
                                         double hi = 1.0) {
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> v(count);
    for (double& x : v) x = dist(rng);
    return v;
}

// Row-major storage of m with row stride ld; the gaps hold `fill`.
inline std::vector<double> storage_of(const RowMatrix& m, int32_t ld, double fill = 0.0) {
    std::vector<double> s(static_cast<size_t>(m.rows()) * ld, fill);
    for (int32_t i = 0; i < m.rows(); ++i)
        for (int32_t j = 0; j < m.cols(); ++j) s[i * ld + j] = m(i, j);
    return s;
}

// A random symmetric positive definite matrix with eigenvalues spread over [1, 100].
inline RowMatrix random_spd(std::mt19937& rng, int32_t n) {
    RowMatrix g = Eigen::Map<RowMatrix>(random_values(rng, n * n).data(), n, n);
    Eigen::HouseholderQR<RowMatrix> qr(g);
    RowMatrix q = qr.householderQ();
    Eigen::VectorXd values(n);
    for (int32_t i = 0; i < n; ++i) values(i) = 1.0 + 99.0 * i / (n > 1 ? n - 1 : 1);
    RowMatrix b = q * values.asDiagonal() * q.transpose();
    return (b + b.transpose()) / 2.0;
}

}  // namespace tpstest
