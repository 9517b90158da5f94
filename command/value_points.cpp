/*
 * Turns the words of a command line and the tables they name into checked evaluation points, or
 * throws a UsageError that carries the command's usage text. Option words are read first into a
 * ValueRequest; the points come later, from a list or from table columns picked by name or by
 * count. Both table readers pass their chosen columns through check_point_columns before taking
 * numbers out, so text, missing values and empty tables stop there. Nothing is kept between calls.
 */
#include "command/value_points.h"

#include <filesystem>
#include <system_error>

#include "command/columns.h"
#include "command/errors.h"
#include "command/text.h"

namespace korcmd {
namespace {

// Compares the trimmed word itself, not its numeric value, so " 1 " gives 1 while "01" and "1.0"
// are refused. With one digit left, subtracting '0' yields the number.
int read_deriv(const Subcommand& command, const ParsedWords& parsed) {
    const std::string* text = parsed.value("--deriv");
    if (text == nullptr) return 0;
    const std::string word = trim(*text);
    if (word == "0" || word == "1" || word == "2") return word[0] - '0';
    throw UsageError("option --deriv " + printable(*text) +
                         ": give 0 (the value), 1 (the slope) or 2 (the second derivative)",
                     command.usage);
}

// Returns true only for "missing", in any letter case; an absent option and "linear" both give
// false.
bool read_extrapolate(const Subcommand& command, const ParsedWords& parsed) {
    const std::string* text = parsed.value("--extrapolate");
    if (text == nullptr) return false;
    const std::string word = lower(trim(*text));
    if (word != "linear" && word != "missing") {
        throw UsageError("option --extrapolate " + printable(*text) +
                             ": give linear (the straight line with the end's slope, the default) or missing",
                         command.usage);
    }
    // Checked after the word itself, so a misspelt word is reported first even when no points
    // option was given.
    if (parsed.value("--at") == nullptr && !parsed.has("--at-data")) {
        throw UsageError("option --extrapolate goes with --at or --at-data: the curve's own grid never leaves the "
                         "data's range",
                         command.usage);
    }
    return word == "missing";
}

// The match is exact, including case, and the first of duplicate headings wins. Column 0 is
// skipped when it holds row names, and -1 means not found.
int column_named(const CsvTable& table, const std::string& name) {
    for (size_t k = 0; k < table.header.size(); ++k) {
        if (!(table.row_names && k == 0) && table.header[k] == name) return static_cast<int>(k);
    }
    return -1;
}

// Text is allowed on reading so that an unused column of labels does not matter;
// check_point_columns then refuses text in the columns that are used.
CsvTable read_points_file(const std::string& path) {
    CsvReading reading;
    reading.text_columns = true;
    return read_csv_file(path, reading);
}

}  // namespace

int points_column(const Subcommand& command, const std::string& option, const CsvTable& table,
                  const std::string& name) {
    const std::vector<int> columns = data_columns(table);
    int column = column_named(table, name);
    // The fallback ignores the heading: a lone data column is taken whatever it is called, but
    // with two or more the name must match.
    if (column < 0 && columns.size() == 1) column = columns[0];
    if (column < 0) {
        throw UsageError("option " + option + " " + printable(table.source) + ": " + std::to_string(columns.size()) +
                             " columns and none named \"" + printable(name) +
                             "\"; give one column, or name the points' column " + printable(name),
                         command.usage);
    }
    return column;
}

ValueRequest read_value_options(const Subcommand& command, const ParsedWords& parsed) {
    ValueRequest request;
    // This keeps the pointer and not a copy, so the string behind it must outlive the request.
    request.at = parsed.value("--at");
    request.deriv = read_deriv(command, parsed);
    request.missing_beyond = read_extrapolate(command, parsed);
    if (request.at != nullptr && parsed.has("--at-data")) {
        throw UsageError("options --at and --at-data each choose the points of the table; give one", command.usage);
    }
    return request;
}

void check_point_columns(const Subcommand& command, const std::string& option, const CsvTable& table,
                         const std::vector<int>& columns) {
    const std::string prefix = "option " + option + " " + printable(table.source) + ": ";
    for (int column : columns) {
        // A line of 0 marks a column without text, and an empty first_text means there is nothing
        // to look up. Text is looked for before missing values, so it is reported first even if a
        // missing value stands on an earlier line.
        if (!table.first_text.empty() && table.first_text[static_cast<size_t>(column)].line != 0) {
            const TextField& text = table.first_text[static_cast<size_t>(column)];
            throw UsageError(prefix + "line " + std::to_string(text.line) + ": " + table.column_label(column) +
                                 " is not a number: \"" + printable(text.text) + "\"; the points must be numbers",
                             command.usage);
        }
    }
    const size_t width = static_cast<size_t>(table.matrix.columns);
    for (size_t i = 0; i < static_cast<size_t>(table.matrix.rows); ++i) {
        for (int column : columns) {
            // Numbers are stored row by row: with 3 columns, row 2 and column 1 (both from 0) are
            // at 2 * 3 + 1 = 7.
            if (!korhost::is_missing_value(table.matrix.numbers[i * width + static_cast<size_t>(column)])) continue;
            throw UsageError(prefix + "line " + std::to_string(table.line_of_row(static_cast<int64_t>(i))) + ": " +
                                 table.column_label(column) + " is missing; every point needs a value",
                             command.usage);
        }
    }
    if (table.matrix.rows == 0) throw UsageError(prefix + "holds no points", command.usage);
}

std::vector<double> read_value_points(const Subcommand& command, const std::string& text, const std::string& name) {
    std::vector<double> points;
    // A list too long for a file name is no file: the status check must not throw.
    std::error_code no_file;
    // An existing file wins over a list, so a file named "1,2" is read as a file. "-" skips the
    // test and goes to the CSV reader.
    if (text != "-" && !std::filesystem::exists(text, no_file)) {
        if (!parse_number_list(text, &points) || points.empty()) {
            throw UsageError("option --at " + printable(text) + ": neither a file nor numbers x1,x2,...", command.usage);
        }
        for (double value : points) {
            if (korhost::is_missing_value(value)) {
                throw UsageError("option --at " + printable(text) + ": a point is missing; give numbers x1,x2,...",
                                 command.usage);
            }
        }
        return points;
    }
    const CsvTable table = read_points_file(text);
    const int column = points_column(command, "--at", table, name);
    // Must precede the copy below; it also guarantees at least one point.
    check_point_columns(command, "--at", table, {column});
    const size_t width = static_cast<size_t>(table.matrix.columns);
    points.resize(static_cast<size_t>(table.matrix.rows));
    for (size_t i = 0; i < points.size(); ++i) points[i] = table.matrix.numbers[i * width + static_cast<size_t>(column)];
    return points;
}

korhost::Matrix read_design_points(const Subcommand& command, const std::string& option, const CsvTable& table,
                                   const std::vector<std::string>& names) {
    std::vector<int> columns;
    for (const std::string& name : names) {
        const int column = column_named(table, name);
        // Stopping at the first absent name leaves the list short, which the size test below
        // detects. For names x1, x2 and headings x2, z, x1 the result is 2, 0: the design's order,
        // not the file's.
        if (column < 0) break;
        columns.push_back(column);
    }
    if (columns.size() != names.size()) {
        // Replaces any partial match, so columns then count by position: with headings x2, b and
        // names x1, x2, column x2 serves as the first variable.
        columns = data_columns(table);
        if (columns.size() != names.size()) {
            throw UsageError("option " + option + " " + printable(table.source) + ": the fit has " +
                                 std::to_string(names.size()) + (names.size() == 1 ? " variable" : " variables") +
                                 "; give a file with columns of the design's names, or with exactly that many columns",
                             command.usage);
        }
    }
    check_point_columns(command, option, table, columns);
    korhost::Matrix points = take_columns(table, columns);
    points.name = "NEW";
    return points;
}

}  // namespace korcmd
