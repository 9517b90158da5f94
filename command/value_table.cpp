/*
 * Builds tables of named, equally long columns and converts them from and to matrices stored row
 * after row. table_of_matrix splits a matrix into columns through append, which guards the common
 * length. Later steps can locate columns with find and append more. write_value_table then turns
 * the table back into a matrix and a header for write_result.
 */
#include "command/value_table.h"

#include <stdexcept>

#include "command/subcommand.h"

namespace korcmd {

void ValueTable::append(std::string name, ValueRole role, std::vector<double> values) {
    // The first column sets the row count, so an empty table takes any length. Throwing before
    // push_back leaves the table unchanged when a column is refused.
    if (!columns.empty() && values.size() != rows()) {
        throw std::logic_error("a column of " + std::to_string(values.size()) + " values added to a table of " +
                               std::to_string(rows()) + " rows");
    }
    columns.push_back({std::move(name), role, std::move(values)});
}

// The pointer refers into columns, so a later append may reallocate the vector and invalidate it.
const ValueColumn* ValueTable::find(ValueRole role) const {
    for (const ValueColumn& column : columns) {
        if (column.role == role) return &column;
    }
    return nullptr;
}

const ValueColumn* ValueTable::find(const std::string& name) const {
    for (const ValueColumn& column : columns) {
        if (column.name == name) return &column;
    }
    return nullptr;
}

ValueTable table_of_matrix(const korhost::Matrix& matrix, const std::vector<std::string>& names,
                           const std::vector<ValueRole>& roles) {
    ValueTable table;
    const size_t rows = static_cast<size_t>(matrix.rows);
    const size_t width = static_cast<size_t>(matrix.columns);
    // Stops at the shorter of the two counts: matrix columns without a name are dropped, and
    // surplus names are ignored.
    for (size_t k = 0; k < width && k < names.size(); ++k) {
        std::vector<double> values(rows);
        // The stride is the full width even when fewer columns are named: with width 3, row 1 of
        // column 2 is numbers[1 * 3 + 2], element 5.
        for (size_t i = 0; i < rows; ++i) values[i] = matrix.numbers[i * width + k];
        table.append(names[k], k < roles.size() ? roles[k] : ValueRole::Extra, std::move(values));
    }
    return table;
}

korhost::Matrix table_matrix(const ValueTable& table) {
    const size_t rows = table.rows();
    const size_t width = table.columns.size();
    std::vector<double> numbers(rows * width);
    for (size_t k = 0; k < width; ++k) {
        const std::vector<double>& values = table.columns[k].values;
        for (size_t i = 0; i < rows; ++i) numbers[i * width + k] = values[i];
    }
    return korhost::Matrix::numeric(static_cast<int32_t>(rows), static_cast<int32_t>(width), std::move(numbers));
}

std::vector<std::string> table_header(const ValueTable& table) {
    std::vector<std::string> header;
    for (const ValueColumn& column : table.columns) header.push_back(column.name);
    return header;
}

void write_value_table(const std::string* path, const ValueTable& table) {
    write_result(path, table_matrix(table), table_header(table));
}

}  // namespace korcmd
