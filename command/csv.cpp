#include "command/csv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "command/errors.h"

namespace korcmd {
namespace {

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits one line into fields.  A field may be quoted; "" inside quotes is a quote.
std::vector<std::string> split_fields(const std::string& line, bool* quoted_ok) {
    std::vector<std::string> fields;
    std::string field;
    size_t i = 0;
    *quoted_ok = true;
    for (;;) {
        field.clear();
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field += line[i++];
            }
            if (!closed) *quoted_ok = false;
            while (i < line.size() && line[i] != ',') {
                if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') *quoted_ok = false;
                ++i;
            }
            fields.push_back(field);
        } else {
            size_t end = line.find(',', i);
            if (end == std::string::npos) end = line.size();
            fields.push_back(trim(line.substr(i, end - i)));
            i = end;
        }
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return fields;
}

bool is_blank(const std::string& line) { return trim(line).empty(); }

}  // namespace

bool parse_number(const std::string& field, double* value) {
    if (field.empty() || field == ".") {
        *value = korhost::missing_value();
        return true;
    }
    const char* begin = field.c_str();
    char* end = nullptr;
    double parsed = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

std::string format_number(double value) {
    if (korhost::is_missing_value(value)) return ".";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string format_short(double value, int digits) {
    if (korhost::is_missing_value(value)) return ".";
    if (value == 0.0) return "0";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

std::string csv_quote(const std::string& text) {
    bool plain = text.find_first_of(",\"\n\r") == std::string::npos &&
                 (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CsvTable read_csv_text(const std::string& text, const std::string& source) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) {
        lines[0].erase(0, 3);  // a byte-order mark some spreadsheets write
    }
    // Blank lines before the first and after the last line of text are not rows.
    size_t first = 0, end = lines.size();
    while (first < end && is_blank(lines[first])) ++first;
    while (end > first && is_blank(lines[end - 1])) --end;

    CsvTable table;
    size_t width = 0;
    int32_t rows = 0;
    std::vector<double> values;
    for (size_t index = first; index < end; ++index) {
        const std::string& line = lines[index];
        const std::string where = source + ":" + std::to_string(index + 1);
        // Inside a one-column table a blank line is an empty field, a missing value;
        // in a wider table it holds no row.
        if (is_blank(line) && width != 1) continue;
        bool quoted_ok = true;
        std::vector<std::string> fields = split_fields(line, &quoted_ok);
        if (!quoted_ok) throw CommandError(where + ": a quoted field is not closed properly");
        std::vector<double> row(fields.size());
        bool numeric = true;
        size_t bad = 0;
        for (size_t k = 0; k < fields.size(); ++k) {
            if (!parse_number(fields[k], &row[k])) {
                if (numeric) bad = k;
                numeric = false;
            }
        }
        if (index == first) {
            width = fields.size();
            if (!numeric) {
                table.header = fields;
                continue;
            }
        }
        if (fields.size() != width) {
            throw CommandError(where + ": " + std::to_string(fields.size()) +
                               (fields.size() == 1 ? " field" : " fields") + ", expected " +
                               std::to_string(width));
        }
        if (!numeric) {
            throw CommandError(where + ": field " + std::to_string(bad + 1) +
                               " is not a number: \"" + fields[bad] + "\"");
        }
        values.insert(values.end(), row.begin(), row.end());
        ++rows;
    }
    table.matrix = korhost::Matrix::numeric(rows, static_cast<int32_t>(width), std::move(values));
    return table;
}

CsvTable read_csv_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CommandError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw CommandError("cannot read " + path);
    return read_csv_text(text.str(), path);
}

void write_csv(std::ostream& out, const korhost::Matrix& matrix,
               const std::vector<std::string>& header) {
    if (!header.empty()) {
        for (size_t k = 0; k < header.size(); ++k) out << (k ? "," : "") << csv_quote(header[k]);
        out << '\n';
    }
    for (int32_t i = 0; i < matrix.rows; ++i) {
        for (int32_t j = 0; j < matrix.columns; ++j) {
            if (j) out << ',';
            size_t at = static_cast<size_t>(i) * static_cast<size_t>(matrix.columns) + j;
            if (matrix.character) {
                out << csv_quote(matrix.texts[at]);
            } else {
                out << format_number(matrix.numbers[at]);
            }
        }
        out << '\n';
    }
}

void write_csv_file(const std::string& path, const korhost::Matrix& matrix,
                    const std::vector<std::string>& header) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw CommandError("cannot write " + path);
    write_csv(out, matrix, header);
    out.flush();
    if (!out) throw CommandError("cannot write " + path);
}

}  // namespace korcmd
