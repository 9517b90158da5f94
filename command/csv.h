// Reading and writing matrices as comma-separated text.
//
// A first line that is not all numbers is a header.  Fields may be quoted ("" inside
// quotes is one quote, and a quoted field may span lines).  An empty field, "." and
// NA in any letter case are missing values.  CR, LF and CRLF all end a line.
// Numbers are written in the shortest form that reads back to the same double;
// missing values are written as ".".
//
// Files are read in large blocks and parsed in place, so that a table takes little
// more memory than its doubles.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

// A field that is not a number, in a table read with text columns allowed.
struct TextField {
    int64_t line = 0;  // 0: the column holds numbers (and missing values) only
    std::string text;
};

struct CsvTable {
    korhost::Matrix matrix;           // numeric, one row per data line
    std::vector<std::string> header;  // the header's fields, empty without a header
    std::string source;               // the file's name as given ("standard input" for -)
    // With text columns allowed: the first field of each column that is not a number
    // (read as missing); empty otherwise.
    std::vector<TextField> first_text;
    // With text columns allowed: the header's first field is empty, as R's write.csv
    // writes the column of row names.
    bool row_names = false;
    // Columns of the file before the matrix's first (row names left out), so that
    // messages count columns as the file does.
    int columns_left_out = 0;

    // The line of the file that holds data row `row` (0-based).
    int64_t line_of_row(int64_t row) const;
    // Where rows stop following each other line by line: (row, its line).
    std::vector<std::pair<int64_t, int64_t>> line_starts;

    // "column 2 (temp)" or "column 2" without a header; `column` is 0-based.
    std::string column_label(int column) const;
};

// The most numbers one table may hold; larger inputs are refused before they are
// stored.
int64_t max_table_elements();

// How a table is read.  The separator is found from the first line (the one of ",",
// ";" and tab that it holds most often, "," when none) unless given; with ";" a decimal
// comma is read as well as a decimal point.
struct CsvReading {
    char separator = 0;         // 0: found from the first line
    bool text_columns = false;  // fields that are not numbers are allowed (first_text)
};

// Reads a numeric table; throws CommandError naming the file, line and column of a
// fault.  A folder, a missing file and an unreadable file are errors, with the
// system's reason.  "-" reads standard input.
CsvTable read_csv_file(const std::string& path, const CsvReading& reading = CsvReading());
CsvTable read_csv_text(const std::string& text, const std::string& source,
                       const CsvReading& reading = CsvReading());

// The separator a first line shows: ',', ';' or '\t'.
char detect_separator(const char* begin, const char* end);

// Writes a matrix (numeric or character) with an optional header line.
void write_csv(std::ostream& out, const korhost::Matrix& matrix,
               const std::vector<std::string>& header);
// Writes to a file in one piece (see write_file_whole); throws CommandError when it
// cannot be written.
void write_csv_file(const std::string& path, const korhost::Matrix& matrix,
                    const std::vector<std::string>& header);

// One field as written: the shortest text that reads back to the same double, "."
// for a missing value.
std::string format_number(double value);
// Appends format_number(value) to `out`.
void append_number(std::string* out, double value);
// A number for people to read: up to `digits` significant digits, "." when missing.
std::string format_short(double value, int digits = 8);
// Reads one field: a finite number, or missing for "", "." and NA.  False otherwise.
bool parse_number(const std::string& field, double* value);

// Quotes a text field when it holds a comma, a quote, a line end or surrounding blanks.
std::string csv_quote(const std::string& text);

// A text for a message: bytes that do not print (NUL, control characters, invalid
// UTF-8 is left alone) are shown as \0, \t, \xNN; long texts are cut.
std::string printable(const std::string& text, size_t longest = 60);

}  // namespace korcmd
