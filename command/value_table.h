// The table of values a fitting subcommand writes (spline, splinec, tpspline,
// tpsplnev): named columns of equal length, in the order they are written.  The points
// come first (named after the input's columns), then the observed response where there
// is one, then the value of the fit; further steps append their own columns (standard
// errors, bands, residuals, leverages) before the table is written.
#pragma once

#include <string>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

// What a column holds, so that a later step finds the columns it builds on.
enum class ValueRole {
    Point,     // a coordinate of the point the value belongs to (x, t, or a design column)
    Observed,  // the response the data hold at that point
    Value,     // the fit's value, or the derivative that --deriv asks for
    Extra,     // anything a later step adds
};

struct ValueColumn {
    std::string name;
    ValueRole role = ValueRole::Extra;
    std::vector<double> values;
};

struct ValueTable {
    std::vector<ValueColumn> columns;

    size_t rows() const { return columns.empty() ? 0 : columns.front().values.size(); }
    // Appends a column; its length must equal the table's rows (any, for the first).
    void append(std::string name, ValueRole role, std::vector<double> values);
    // The first column with this role, or null.
    const ValueColumn* find(ValueRole role) const;
    // The column of this name, or null.
    const ValueColumn* find(const std::string& name) const;
};

// The columns of a routine's result matrix, named in order.
ValueTable table_of_matrix(const korhost::Matrix& matrix, const std::vector<std::string>& names,
                           const std::vector<ValueRole>& roles);

// The table as a numeric matrix (row after row) and its header.
korhost::Matrix table_matrix(const ValueTable& table);
std::vector<std::string> table_header(const ValueTable& table);

// Writes the table to `path`, or to standard output when `path` is null.
void write_value_table(const std::string* path, const ValueTable& table);

}  // namespace korcmd
