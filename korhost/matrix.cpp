/*
 * Builds matrices whose element list fits their dimensions, and makes and recognises missing
 * values by the bits of a double.
 */
#include <cstring>

#include "korhost/korhost.h"

namespace korhost {

Matrix Matrix::numeric(int32_t rows, int32_t columns, std::vector<double> values) {
    Matrix m;
    m.rows = rows;
    m.columns = columns;
    m.numbers = std::move(values);
    // A short list is filled up with zeros and a long one is cut: numeric(2, 2, {5}) holds 5, 0,
    // 0, 0.
    m.numbers.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    return m;
}

Matrix Matrix::scalar(double value) { return numeric(1, 1, {value}); }

Matrix Matrix::column(std::vector<double> values) {
    // The size must be read before the move, which empties the vector.
    int32_t n = static_cast<int32_t>(values.size());
    return numeric(n, 1, std::move(values));
}

Matrix Matrix::row(std::vector<double> values) {
    int32_t n = static_cast<int32_t>(values.size());
    return numeric(1, n, std::move(values));
}

Matrix Matrix::text(int32_t rows, int32_t columns, std::vector<std::string> values) {
    Matrix m;
    m.character = true;
    m.rows = rows;
    m.columns = columns;
    m.texts = std::move(values);
    m.texts.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    return m;
}

// A quiet NaN with a payload of its own: every missing element the host writes.
double missing_value() {
    const uint64_t bits = 0xFFF8000000000D07ull;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Looks at the exponent bits alone, so any NaN counts as missing, and so does either infinity.
bool is_missing_value(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

}  // namespace korhost
