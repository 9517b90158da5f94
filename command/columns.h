// Choosing the columns of a table that fill a routine's argument: by header name or
// by 1-based number, as the --x, --y and --w options give them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "command/csv.h"

namespace korcmd {

// The 0-based columns named by `choice`: names or 1-based numbers separated by
// commas.  A header name wins over a number that reads the same.  Throws UsageError
// (with `usage`) naming `option` and the table's columns when one is not there.
std::vector<int> find_columns(const CsvTable& table, const std::string& choice, const std::string& option,
                              const std::string& usage);

// Every column a fit uses must hold numbers (or missing values); the others, read with
// CsvReading::text_columns, may hold anything.  Throws CommandError naming the first text
// field of a used column; `roles` names what the used columns are for ("x, y, weight").
void check_numeric_columns(const CsvTable& table, const std::vector<int>& columns, const std::string& roles);

// The columns that hold data: every column but R's row names, in order; the first of
// them.
std::vector<int> data_columns(const CsvTable& table);
int first_data_column(const CsvTable& table);

// R's write.csv row names: a first column whose header is empty (CsvTable::row_names,
// read with text columns allowed) is never data.
//   note_row_names: says so on `notes`, when the table has them.
//   refuse_row_names: throws UsageError when a chosen column is the row names; `options`
//     names the options that choose columns ("--x and --y").
//   drop_row_names: the table without that column (a note says so), for a file read
//     whole into a routine's argument.
void note_row_names(const CsvTable& table, std::ostream& notes);
void refuse_row_names(const CsvTable& table, const std::vector<int>& columns, const std::string& options,
                      const std::string& usage);
void drop_row_names(CsvTable* table, std::ostream& notes);

// A file read whole into a routine's argument (a design, responses): every column but
// R's row names (with a note), each of which must hold numbers (throws CommandError
// naming the first text field; `role` says what the file is, "the design").
CsvTable read_whole_table(const std::string& path, const std::string& role, std::ostream& notes);

// The chosen columns, in the order given, as a numeric matrix.
korhost::Matrix take_columns(const CsvTable& table, const std::vector<int>& columns);

// The header's name of a column, or `fallback` when it has none.
std::string column_name(const CsvTable& table, int column, const std::string& fallback);

// Sorts the rows of `data` by its first column, keeping the order of equal values;
// rows with a missing first value go last.  Returns the input row of each new row.
std::vector<int64_t> sort_rows_by_first_column(korhost::Matrix* data);

}  // namespace korcmd
