// Reading and writing matrices as comma-separated text.
//
// A first line that is not all numbers is a header.  An empty field or "." is a
// missing value.  Numbers are written with 17 significant digits, so that they read
// back to the same double; missing values are written as ".".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

struct CsvTable {
    korhost::Matrix matrix;           // numeric, one row per data line
    std::vector<std::string> header;  // the header's fields, empty without a header
};

// Reads a numeric table; throws CommandError naming the file and line of a fault.
CsvTable read_csv_file(const std::string& path);
CsvTable read_csv_text(const std::string& text, const std::string& source);

// Writes a matrix (numeric or character) with an optional header line.
void write_csv(std::ostream& out, const korhost::Matrix& matrix,
               const std::vector<std::string>& header);
// Writes to a file; throws CommandError when the file cannot be written.
void write_csv_file(const std::string& path, const korhost::Matrix& matrix,
                    const std::vector<std::string>& header);

// One field as written: 17 significant digits, "." for a missing value.
std::string format_number(double value);
// A number for people to read: up to `digits` significant digits, "." when missing.
std::string format_short(double value, int digits = 8);
// Reads one field: a finite number, or missing for "" and ".".  False otherwise.
bool parse_number(const std::string& field, double* value);

// Quotes a text field when it holds a comma, a quote or surrounding blanks.
std::string csv_quote(const std::string& text);

}  // namespace korcmd
