// What a routine's refusal means in terms of the command line: the option, or the
// input file, line and column, that filled the refused argument, what was wrong with
// it and what is allowed.  The routine's own messages and its return code are
// reported as well, by the caller.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "command/csv.h"
#include "command/errors.h"

namespace korcmd {

// For SPLINE and SPLINEC: `table` is the data file (its matrix may be gone),
// `columns` the table's columns that became x, y and weight, `order` the input row
// of each data row, `options` the option texts, `data` the matrix the routine got.
// Writes the explanation to standard error.
void explain_spline_failure(const RoutineError& error, const std::string& routine, const CsvTable& table,
                            const std::vector<int>& columns, const std::vector<int64_t>& order,
                            const std::map<std::string, std::string>& options, const korhost::Matrix& data);

// For SPLINEV: the coefficient table and the grid table (empty without --grid).
void explain_splinev_failure(const RoutineError& error, const CsvTable& coefficients, const CsvTable& grid,
                             const std::map<std::string, std::string>& options);

// A matrix the command built from columns of a table.
struct MatrixSource {
    const korhost::Matrix* matrix;
    const CsvTable* table;
    const std::vector<int>* columns;  // the table's column of each matrix column
};

// For a refusal of missing values (kHostMessageIssued or kHostMissingValues): the file, line and column of the
// first missing value among the matrices, in order.
void explain_missing_value(const RoutineError& error, const std::vector<MatrixSource>& sources);

}  // namespace korcmd
