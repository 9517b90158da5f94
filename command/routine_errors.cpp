/*
 * Turns the code of a failed routine call into a line on standard error that points at the likely
 * cause: an option, or a row and column of an input file. Each of the three public functions picks
 * its checks by the error code, then examines the inputs again in a fixed order and stops at the
 * first one that breaks a rule, so a call prints at most one line. When no check matches, nothing
 * is printed, and the void return does not tell the caller so. Inputs are only read, and nothing
 * is kept between calls.
 */
#include "command/routine_errors.h"

#include <cmath>
#include <iostream>

#include "command/scatter_rows.h"
#include "command/text.h"
#include "host/status_codes.h"

namespace korcmd {
namespace {

using korcurve::kHostBadArgument;
using korcurve::kHostMessageIssued;
using korcurve::kHostMissingValues;
using korcurve::kHostNotCharacter;
using korcurve::kHostNotNumeric;
using korcurve::kHostOutsideDomain;
using korcurve::kHostTooManyPoints;

// Null means the flag was not given, which callers treat as nothing to check. Otherwise the
// pointer leads into the map itself, so it is good only while the map lives unchanged.
const std::string* option_text(const std::map<std::string, std::string>& options, const std::string& flag) {
    auto found = options.find(flag);
    return found == options.end() ? nullptr : &found->second;
}

void say(const std::string& text) { std::cerr << "korcurve: " << text << '\n'; }

// A text that parses to the missing value is refused too, so a range test after a true result
// compares a real number. Callers test this first and look at the value only when it holds.
bool single_number(const std::string& text, double* value) {
    return parse_number(text, value) && !korhost::is_missing_value(*value);
}

// The place of data row `row` (0-based, after any sorting) in the input file.
std::string row_place(const CsvTable& table, const std::vector<int64_t>& order, int64_t row) {
    // With order {2, 0, 1}, sorted row 0 is input row 2. A row beyond the end of the order, as
    // with an empty order for unsorted data, stands for itself.
    int64_t input_row = row < static_cast<int64_t>(order.size()) ? order[static_cast<size_t>(row)] : row;
    return table.source + ":" + std::to_string(table.line_of_row(input_row));
}

// The first option of SPLINE's argument list, in the order the routine checks them,
// whose value breaks its rule.
bool explain_spline_option(const std::map<std::string, std::string>& options, const std::string& routine,
                           int code) {
    // Left unset on purpose of the tests below: each one reads it only after single_number has
    // succeeded, which the short-circuit || ensures.
    double value;
    if (const std::string* text = option_text(options, "--smooth")) {
        if (!single_number(*text, &value) || value < 0) {
            say("option --smooth " + printable(*text) +
                ": the smoothing value must be a number 0 or more (0 interpolates; above 0 smooths, more for "
                "larger values); " + routine + " return code " + std::to_string(code));
            return true;
        }
    }
    if (const std::string* text = option_text(options, "--delta")) {
        if (!single_number(*text, &value) || !(value > 0)) {
            say("option --delta " + printable(*text) +
                ": the spacing of the output points must be a number above 0, in the unit of x; " + routine +
                " return code " + std::to_string(code));
            return true;
        }
    }
    if (const std::string* text = option_text(options, "--nout")) {
        // The fraction is cut before the lower bound is tested: 1.9 counts as 1 and passes, while
        // 0.9 becomes 0 and is reported.
        if (!single_number(*text, &value) || std::trunc(value) < 1 || value > 2147483647.0) {
            say("option --nout " + printable(*text) +
                ": the number of output points must be from 1 to 2147483647 (a fraction is cut off); " + routine +
                " return code " + std::to_string(code));
            return true;
        }
    }
    if (const std::string* text = option_text(options, "--slope")) {
        std::vector<double> values;
        size_t count = 1;
        // Fields are counted as commas plus one, so "10,20" gives 2 and "10" gives 1.
        for (char c : *text) count += c == ',';
        if (count != 2) {
            say("option --slope " + printable(*text) +
                ": give two angles in degrees, A0,A1: the tangent's direction at the first and at the last "
                "point; " + routine + " return code " + std::to_string(code));
            return true;
        }
    }
    // No option broke its rule; nothing was printed, and the caller goes on with its own tests.
    return false;
}

// A periodic interpolating fit whose last row, which stands for the first, differs
// from it: the two rows and the ways to close the curve.  The rows are those the fit
// uses: rows left out for their weight do not close it.
bool explain_open_period(const CsvTable& table, const std::vector<int64_t>& order,
                         const std::map<std::string, std::string>& options, const korhost::Matrix& data) {
    const std::string* type = option_text(options, "--type");
    // The type is matched by substring without regard to case, so one text can hold both
    // "periodic" and "parametric". Other types, and data with fewer than two rows, have no closing
    // row to compare.
    if (type == nullptr || lower(*type).find("periodic") == std::string::npos || data.rows < 2) return false;
    const bool curve = lower(*type).find("parametric") != std::string::npos;
    const size_t width = static_cast<size_t>(data.columns);
    const size_t first = first_fitted_row(data);
    const size_t last = last_fitted_row(data);
    // Fewer than two distinct rows take part in the fit, so there is no pair to compare.
    if (first >= last) return false;
    // Numbers lie row by row, so a row starts at its index times the width: row 4 of three columns
    // starts at 12.
    const double* first_row = data.numbers.data() + first * width;
    const double* last_row = data.numbers.data() + last * width;
    const std::string first_place = row_place(table, order, static_cast<int64_t>(first));
    const std::string last_place = row_place(table, order, static_cast<int64_t>(last));
    if (curve) {
        // A parametric curve closes only when both coordinates repeat exactly. Without
        // "parametric" only y is compared further down, because x at the end lies a period away
        // from x at the start.
        if (first_row[0] == last_row[0] && first_row[1] == last_row[1]) return false;
        say("a periodic curve closes at its last row, which must repeat the first point, but the first is (" +
            format_number(first_row[0]) + ", " + format_number(first_row[1]) + ") at " + first_place +
            " and the last (" + format_number(last_row[0]) + ", " + format_number(last_row[1]) + ") at " +
            last_place + "; end the data with the first row again, or give --smooth S");
        return true;
    }
    if (first_row[1] == last_row[1]) return false;
    const std::string values = "y is " + format_number(first_row[1]) + " at " + first_place + " (x = " +
                               format_number(first_row[0]) + ") and " + format_number(last_row[1]) + " at " +
                               last_place + " (x = " + format_number(last_row[0]) + ")";
    // The mismatch is the same either way, but the advice differs: with a period given, the last
    // row can be dropped or the period changed; without one, giving a period is itself a way out.
    if (const std::string* period = option_text(options, "--period")) {
        say("with --period " + printable(*period) + " the row at x0 + P (x = " + format_number(last_row[0]) +
            ") is the closing point, which stands for the first row, but " + values +
            "; leave that row out (the closing point is then added), give the period after which the data repeat, "
            "or give --smooth S");
        return true;
    }
    say("a periodic interpolating fit closes at its last row, which stands for the first, but " + values +
        "; give --period P for a period other than the data's range (a closing point x0 + P is added), or "
        "--smooth S, or end the data with a row that repeats the first one a period later");
    return true;
}

}  // namespace

// Options come first, for the codes that can stem from a bad argument; the data are examined only
// for kHostMessageIssued. The matrix holds the rows as passed to the fit: order leads from them
// back to the input rows, and columns from matrix columns to table columns.
void explain_spline_failure(const RoutineError& error, const std::string& routine, const CsvTable& table,
                            const std::vector<int>& columns, const std::vector<int64_t>& order,
                            const std::map<std::string, std::string>& options, const korhost::Matrix& data) {
    const int code = error.code;
    if (code == kHostBadArgument || code == kHostNotNumeric || code == kHostNotCharacter ||
        code == kHostTooManyPoints) {
        if (explain_spline_option(options, routine, code)) return;
    }
    if (code != kHostMessageIssued) return;
    const int width = data.columns;
    // This test must stay ahead of the scan below, which reads columns 0 and 1 of every row; with
    // a single column, the second read would land in the next row and pass the end on the last
    // one.
    if (width != 2 && width != 3) {
        say(table.source + " gives " + std::to_string(width) + (width == 1 ? " column" : " columns") +
            "; a fit takes x, y and an optional weight: choose them with --x, --y and --w");
        return;
    }
    // A missing x or y: name the first row and column that holds one.
    for (int64_t i = 0; i < data.rows; ++i) {
        // Only x and y are scanned; a missing weight in the third column is allowed and passes
        // unreported.
        for (int k = 0; k < 2; ++k) {
            if (korhost::is_missing_value(data.numbers[static_cast<size_t>(i) * width + k])) {
                // With columns {3, 5}, matrix column 1 is table column 5; without an entry, the
                // matrix column's own number is used.
                int column = k < static_cast<int>(columns.size()) ? columns[k] : k;
                say(row_place(table, order, i) + ": " + table.column_label(column) + ", the fit's " +
                    (k == 0 ? "x" : "y") + ", is missing; x and y are needed in every row (a missing weight "
                    "leaves the row out)");
                return;
            }
        }
    }
    // Reached only with two or three columns and no missing x or y, so the equality tests inside
    // compare real numbers.
    explain_open_period(table, order, options, data);
}

// Checks run from the coefficient file's shape to its knots, then the grid, --delta and --nout,
// and the first hit ends the search. A later cause is therefore named only when the earlier inputs
// passed.
void explain_splinev_failure(const RoutineError& error, const CsvTable& coefficients, const CsvTable& grid,
                             const std::map<std::string, std::string>& options) {
    const int code = error.code;
    const korhost::Matrix& coeff = coefficients.matrix;
    if (code == kHostBadArgument && coeff.columns != 5 && coeff.columns != 9) {
        say(coefficients.source + " has " + std::to_string(coeff.columns) +
            " columns; coefficients have 5 (knot, a, b, c, d) or 9 (a parametric fit), as splinec --coeff writes them");
        return;
    }
    if (code == kHostMissingValues || code == kHostOutsideDomain) {
        for (int32_t i = 0; i < coeff.rows && coeff.columns > 0; ++i) {
            double knot = coeff.at(i, 0);
            // Equal neighbours pass: knots 1, 1, 2 are accepted, while 1, 3, 2 is reported at the
            // row holding 2. The knot before is never missing here, since that row would already
            // have ended the loop.
            if (korhost::is_missing_value(knot) || (i > 0 && knot < coeff.at(i - 1, 0))) {
                say(coefficients.source + ":" + std::to_string(coefficients.line_of_row(i)) + ": " +
                    coefficients.column_label(0) + (korhost::is_missing_value(knot) ? " is missing" : " decreases") +
                    "; the knots must be given in ascending order; SPLINEV return code " + std::to_string(code));
                return;
            }
        }
        const korhost::Matrix& points = grid.matrix;
        // A grid without rows or columns skips this loop, and the search moves on to --delta and
        // --nout.
        for (int32_t i = 0; i < points.rows && points.columns > 0; ++i) {
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(points.columns);
            double x = points.numbers[at];
            bool missing = korhost::is_missing_value(x);
            // Only the first column counts, so the value before it lies one row width back: with
            // two columns, row 3 compares index 6 with index 4.
            if (missing || (i > 0 && x < points.numbers[at - static_cast<size_t>(points.columns)])) {
                say("option --grid: " + grid.source + ":" + std::to_string(grid.line_of_row(i)) + ": " +
                    (missing ? std::string("a missing value") : format_number(x) + " is below the value before it") +
                    "; the grid's points must be numbers in ascending order; SPLINEV return code " +
                    std::to_string(code));
                return;
            }
        }
        double value;
        if (const std::string* text = option_text(options, "--delta")) {
            if (!single_number(*text, &value) || !(value > 0)) {
                say("option --delta " + printable(*text) +
                    ": the spacing of the points must be a number above 0, in the unit of x; SPLINEV return code " +
                    std::to_string(code));
                return;
            }
        }
        // Reached by elimination: the value is not tested here, and the option is named because
        // nothing before it explained the code.
        if (const std::string* text = option_text(options, "--nout")) {
            say("option --nout " + printable(*text) +
                ": the number of points must be from 2 to 2147483647; SPLINEV return code " + std::to_string(code));
        }
    }
}

// Sources are searched in the order given, each row by row, and the first gap ends the search. The
// matrix, columns and table pointers of a source must all be set. Rows are looked up in the table
// without a sort order, so matrix row i must be table row i.
void explain_missing_value(const RoutineError& error, const std::vector<MatrixSource>& sources) {
    if (error.code != kHostMessageIssued && error.code != kHostMissingValues) return;
    for (const auto& source : sources) {
        const korhost::Matrix& m = *source.matrix;
        // Character matrices are passed over before their numbers are read.
        if (m.character) continue;
        for (int32_t i = 0; i < m.rows; ++i) {
            for (int32_t k = 0; k < m.columns; ++k) {
                if (!korhost::is_missing_value(m.numbers[static_cast<size_t>(i) * m.columns + k])) continue;
                int column = k < static_cast<int32_t>(source.columns->size()) ? (*source.columns)[k] : k;
                say(source.table->source + ":" + std::to_string(source.table->line_of_row(i)) + ": " +
                    source.table->column_label(column) + " is missing; " + error.routine +
                    " needs a number in every row");
                return;
            }
        }
    }
}

}  // namespace korcmd
