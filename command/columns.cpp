/*
 * Translates the columns a user names into zero-based indices, checks that they hold numbers, and
 * copies or sorts the matrix behind them. Errors and lists shown to the user count columns from 1,
 * while all indices passed between the functions count from 0. A first column of row names is
 * either kept and refused as data, or removed from the table altogether. Removal moves every later
 * column down by one, so indices found before it no longer fit the table.
 */
#include "command/columns.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <ostream>
#include <sstream>

#include "command/errors.h"
#include "command/text.h"

namespace korcmd {
namespace {

// The casts matter because tolower is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
            return false;
        }
    }
    return true;
}

std::string columns_list(const CsvTable& table) {
    const int width = table.matrix.columns;
    std::string list;
    for (int k = 0; k < width; ++k) {
        list += (k ? ", " : "") + std::to_string(k + 1);
        if (static_cast<size_t>(k) < table.header.size() && !table.header[k].empty()) {
            list += " (" + printable(table.header[k], 40) + ")";
        }
    }
    return list.empty() ? "none" : list;
}

// The column whose header is `wanted` (exactly, else ignoring case); -1 if none.
int column_named(const CsvTable& table, const std::string& wanted) {
    // The exact pass covers the whole header before case is ignored: with headers X and x, the
    // choice x gives index 1, not 0.
    for (size_t k = 0; k < table.header.size(); ++k) {
        if (table.header[k] == wanted) return static_cast<int>(k);
    }
    for (size_t k = 0; k < table.header.size(); ++k) {
        if (same_ignoring_case(table.header[k], wanted)) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::vector<int> find_columns(const CsvTable& table, const std::string& choice, const std::string& option,
                              const std::string& usage) {
    std::vector<int> columns;
    const int width = table.matrix.columns;
    // A header may hold a comma itself: the whole text naming one comes first.
    const int whole = column_named(table, trim(choice));
    // The header can be longer than the matrix is wide, so a matching name counts only if a matrix
    // column stands behind it.
    if (whole >= 0 && whole < width) return {whole};
    std::string part;
    std::istringstream parts(choice);
    while (std::getline(parts, part, ',')) {
        const std::string wanted = trim(part);
        int found = column_named(table, wanted);
        // Digits are read as a position only when no header matches, so a column headed 2 wins
        // over the second column.
        if (found < 0 && !wanted.empty() &&
            std::all_of(wanted.begin(), wanted.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            // Ten or more digits could overflow a 32-bit long in stol; they become 0, which the
            // range test below rejects.
            long number = wanted.size() <= 9 ? std::stol(wanted) : 0;
            if (number < 1 || number > width) {
                throw UsageError("option " + option + " " + printable(choice) + ": " + table.source + " has no column " +
                                     wanted + "; its columns are " + columns_list(table),
                                 usage);
            }
            found = static_cast<int>(number - 1);
        }
        if (found < 0 || found >= width) {
            throw UsageError("option " + option + " " + printable(choice) + ": " + table.source + " has no column \"" +
                                 printable(wanted) + "\"; its columns are " + columns_list(table),
                             usage);
        }
        // The order of the choice and any repeats are kept: 3,1 gives indices 2 and 0.
        columns.push_back(found);
    }
    if (columns.empty()) throw UsageError("option " + option + " needs a column name or number", usage);
    return columns;
}

namespace {

// The first text field among `columns`, as an error whose last words are `rule`.
void refuse_text_in(const CsvTable& table, const std::vector<int>& columns, const std::string& rule) {
    if (table.first_text.empty()) return;
    for (int column : columns) {
        const TextField& text = table.first_text[static_cast<size_t>(column)];
        if (text.line == 0) continue;
        throw CommandError(table.source + ":" + std::to_string(text.line) + ": " + table.column_label(column) +
                           " is not a number: \"" + printable(text.text) + "\"; " + rule);
    }
}

}  // namespace

void check_numeric_columns(const CsvTable& table, const std::vector<int>& columns, const std::string& roles) {
    refuse_text_in(table, columns, "the columns the fit uses (" + roles + ") must hold numbers, the others may hold text");
}

int first_data_column(const CsvTable& table) { return table.row_names ? 1 : 0; }

std::vector<int> data_columns(const CsvTable& table) {
    std::vector<int> columns;
    for (int k = first_data_column(table); k < table.matrix.columns; ++k) columns.push_back(k);
    return columns;
}

void note_row_names(const CsvTable& table, std::ostream& notes) {
    if (!table.row_names) return;
    notes << "korcurve: note: the first column of " << table.source
          << " has no name, as R's write.csv writes row names; it is read as row names, not data\n";
}

void refuse_row_names(const CsvTable& table, const std::vector<int>& columns, const std::string& options,
                      const std::string& usage) {
    if (!table.row_names) return;
    if (std::find(columns.begin(), columns.end(), 0) == columns.end()) return;
    throw UsageError("column 1 of " + table.source + " holds row names (its header is empty), not data; choose " +
                         options + " from the columns after it",
                     usage);
}

void drop_row_names(CsvTable* table, std::ostream& notes) {
    if (!table->row_names) return;
    note_row_names(*table, notes);
    // data_columns skips the first column only while row_names is still set, so the flag is
    // cleared after the copy. The copy is built from numbers alone, which is why the matrix name
    // is carried over by hand.
    korhost::Matrix matrix = take_columns(*table, data_columns(*table));
    matrix.name = table->matrix.name;
    table->matrix = std::move(matrix);
    table->header.erase(table->header.begin());
    if (!table->first_text.empty()) table->first_text.erase(table->first_text.begin());
    table->row_names = false;
    table->columns_left_out += 1;
}

CsvTable read_whole_table(const std::string& path, const std::string& role, std::ostream& notes) {
    CsvReading reading;
    // Text has to survive the reading because row names are usually text. They are dropped before
    // the check below, which then covers all remaining columns.
    reading.text_columns = true;
    CsvTable table = read_csv_file(path, reading);
    drop_row_names(&table, notes);
    refuse_text_in(table, data_columns(table), "every column of " + role + " must hold numbers");
    return table;
}

// Numbers are stored row by row. Columns may be reordered or repeated: from a row 4 5 6, the
// indices 2 and 0 give 6 4. The indices are not checked here, so they must lie within the matrix
// width.
korhost::Matrix take_columns(const CsvTable& table, const std::vector<int>& columns) {
    const korhost::Matrix& source = table.matrix;
    const size_t width = static_cast<size_t>(source.columns);
    const size_t count = columns.size();
    std::vector<double> values(static_cast<size_t>(source.rows) * count);
    for (size_t i = 0; i < static_cast<size_t>(source.rows); ++i) {
        const double* row = source.numbers.data() + i * width;
        for (size_t k = 0; k < count; ++k) values[i * count + k] = row[columns[k]];
    }
    return korhost::Matrix::numeric(source.rows, static_cast<int32_t>(count), std::move(values));
}

std::string column_name(const CsvTable& table, int column, const std::string& fallback) {
    if (column >= 0 && static_cast<size_t>(column) < table.header.size() && !table.header[column].empty()) {
        return table.header[column];
    }
    return fallback;
}

// Sorts whole rows in place and returns, for each new position, the row's old index, so results
// can be put back in input order. First-column values 3, missing, 1 return 2, 0, 1.
std::vector<int64_t> sort_rows_by_first_column(korhost::Matrix* data) {
    const size_t rows = static_cast<size_t>(data->rows);
    const size_t width = static_cast<size_t>(data->columns);
    std::vector<int64_t> order(rows);
    std::iota(order.begin(), order.end(), 0);
    if (width == 0) return order;
    const std::vector<double>& values = data->numbers;
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        double x = values[static_cast<size_t>(a) * width];
        double y = values[static_cast<size_t>(b) * width];
        bool x_missing = korhost::is_missing_value(x), y_missing = korhost::is_missing_value(y);
        // Missing values go last. Two of them compare as equal, as the strict ordering of
        // stable_sort demands, and so keep their input order, like rows with tied values.
        if (x_missing || y_missing) return !x_missing && y_missing;
        return x < y;
    });
    // The rows are gathered into a second buffer because order refers to their old positions,
    // which copying in place would overwrite.
    std::vector<double> sorted(values.size());
    for (size_t i = 0; i < rows; ++i) {
        std::copy_n(values.begin() + static_cast<long>(static_cast<size_t>(order[i]) * width), width,
                    sorted.begin() + static_cast<long>(i * width));
    }
    data->numbers = std::move(sorted);
    return order;
}

}  // namespace korcmd
