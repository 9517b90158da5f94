#include "command/csv.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <ostream>

#include "command/decimal_number.h"
#include "command/errors.h"
#include "command/output_files.h"

namespace korcmd {
namespace {

constexpr size_t kBlockBytes = size_t(1) << 20;
// A line (or a quoted field spanning lines) longer than this is not a table's line.
constexpr size_t kLongestRecord = size_t(64) << 20;

// A size limit, or the lower one that `variable` gives (tests reach the limits with
// small files this way); a larger value or anything but digits leaves it as it is.
size_t lowered_limit(const char* variable, size_t limit) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return limit;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return (*end == '\0' && std::isdigit(static_cast<unsigned char>(*text)) && value < limit)
               ? static_cast<size_t>(value)
               : limit;
}

size_t longest_record() {
    static const size_t bytes = lowered_limit("KORCURVE_CSV_LONGEST_RECORD", kLongestRecord);
    return bytes;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

std::string line_place(const std::string& source, int64_t line) { return source + ":" + std::to_string(line); }

enum class FieldValue { Number, Missing, NotNumber };

bool is_na(const char* begin, const char* end) {
    return end - begin == 2 && (begin[0] == 'N' || begin[0] == 'n') && (begin[1] == 'A' || begin[1] == 'a');
}

FieldValue read_plain_field(const char* begin, const char* end, double* value);

// A field without its surrounding blanks: a number, a missing value or neither.  With
// `decimal_comma` one comma stands for the decimal point.
FieldValue read_field(const char* begin, const char* end, double* value, bool decimal_comma = false) {
    const char* comma = decimal_comma ? static_cast<const char*>(std::memchr(begin, ',', static_cast<size_t>(end - begin)))
                                      : nullptr;
    if (comma == nullptr) return read_plain_field(begin, end, value);
    std::string text(begin, end);
    text[static_cast<size_t>(comma - begin)] = '.';
    return read_plain_field(text.data(), text.data() + text.size(), value);
}

FieldValue read_plain_field(const char* begin, const char* end, double* value) {
    if (begin == end || (end - begin == 1 && *begin == '.') || is_na(begin, end)) {
        *value = korhost::missing_value();
        return FieldValue::Missing;
    }
    const char* start = begin;
    if (*start == '+' && end - start > 1 && (std::isdigit(static_cast<unsigned char>(start[1])) || start[1] == '.')) {
        ++start;
    }
    double parsed = 0;
    if (read_plain_decimal(start, end, &parsed) == end) {
        *value = parsed;
        return FieldValue::Number;
    }
    auto [ptr, error] = std::from_chars(start, end, parsed, std::chars_format::general);
    if (ptr != end) return FieldValue::NotNumber;
    if (error == std::errc::result_out_of_range) {
        // Beyond the doubles: refused when too large, zero or a subnormal when too small.
        std::string text(start, end);
        parsed = std::strtod(text.c_str(), nullptr);
    } else if (error != std::errc()) {
        return FieldValue::NotNumber;
    }
    if (!std::isfinite(parsed)) return FieldValue::NotNumber;
    *value = parsed;
    return FieldValue::Number;
}

// One field of a record: its text (inside the quotes for a quoted field).
struct FieldText {
    const char* begin;
    const char* end;
    bool quoted;
};

// Parses records from blocks of text fed in turn, and builds the table.
class CsvParser {
public:
    CsvParser(const std::string& source, size_t size_hint, const CsvReading& reading)
        : source_(source), size_hint_(size_hint), reading_(reading), separator_(reading.separator) {
        table_.source = source;
    }

    // Parses the complete records in [begin, end); returns where the unparsed rest
    // starts.  With `last` set the text ends at `end`.
    const char* feed(const char* begin, const char* end, bool last) {
        if (separator_ == 0) separator_ = detect_separator(begin, end);
        const char* at = begin;
        while (at < end) {
            if (skip_lf_) {
                skip_lf_ = false;
                if (*at == '\n') {
                    ++at;
                    continue;
                }
            }
            const char* next = started_ && !skip_lf_ ? plain_row(at, end) : nullptr;
            if (next == nullptr) next = record(at, end, last);
            if (next == nullptr) break;  // the record continues in the next block
            at = next;
        }
        return at;
    }

    CsvTable finish() {
        // Blank lines at the end hold no rows, also in a one-column table.
        rows_ -= trailing_blank_rows_;
        values_.resize(static_cast<size_t>(rows_) * width_);
        while (!table_.line_starts.empty() && table_.line_starts.back().first >= rows_) table_.line_starts.pop_back();
        // Give back a large unused reserve (a pipe's doubling growth), not a small one:
        // the copy costs more than the slack.
        if (values_.capacity() > values_.size() + values_.size() / 4 + 1024) values_.shrink_to_fit();
        table_.matrix = korhost::Matrix::numeric(static_cast<int32_t>(rows_), static_cast<int32_t>(width_),
                                                 std::move(values_));
        return std::move(table_);
    }

    int64_t line() const { return line_; }

private:
    // A blank around a field: a space, or a tab unless tabs separate the fields.
    bool blank(char c) const { return c == ' ' || (c == '\t' && separator_ != '\t'); }
    bool decimal_comma() const { return separator_ == ';'; }

    // The common case read in one pass: a row of plain numbers, the table's width of
    // them, ending in a line end inside [at, end).  Returns null, having stored
    // nothing, for anything else, which record() then reads.
    const char* plain_row(const char* at, const char* end) {
        if (rows_ == 0 || trailing_blank_rows_ != 0 || blank_skipped_ || line_ != last_line_ + 1) return nullptr;
        if (static_cast<int64_t>(width_) * (rows_ + 1) > max_table_elements() || rows_ + 1 > INT32_MAX) return nullptr;
        const size_t mark = values_.size();
        const char* p = at;
        for (size_t k = 0; k < width_; ++k) {
            while (p < end && blank(*p)) ++p;
            double value;
            if (const char* read = read_plain_decimal(p, end, &value)) {
                p = read;
            } else {
                auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
                if (error != std::errc() || next == p || !std::isfinite(value)) break;
                p = next;
            }
            while (p < end && blank(*p)) ++p;
            if (p == end) break;
            const char separator = k + 1 < width_ ? separator_ : '\n';
            if (*p != separator && !(separator == '\n' && *p == '\r')) break;
            values_.push_back(value);
            ++p;
            if (k + 1 == width_) {
                if (p[-1] == '\r') {
                    if (p == end) skip_lf_ = true;
                    else if (*p == '\n') ++p;
                }
                last_line_ = line_;
                ++line_;
                ++rows_;
                return p;
            }
        }
        values_.resize(mark);
        return nullptr;
    }

    // Reads one record starting at `at`; returns the start of the next one, or null
    // when the record is not complete before `end` and more text follows.
    const char* record(const char* at, const char* end, bool last) {
        fields_.clear();
        unquoted_.clear();
        const int64_t first_line = line_;
        int64_t lines_inside = 0;
        const char* p = at;
        for (;;) {
            while (p < end && blank(*p)) ++p;
            if (p < end && *p == '"') {
                if (!quoted_field(&p, end, last, first_line, &lines_inside)) return too_long(at, end, first_line);
            } else {
                plain_field(&p, end);
            }
            if (p == end) {
                if (!last) return too_long(at, end, first_line);
                break;
            }
            if (*p == separator_) {
                ++p;
                continue;
            }
            p = past_line_end(p, end);
            break;
        }
        line_ = first_line + lines_inside + 1;
        take(first_line);
        return p;
    }

    // A quoted field from its opening quote at *at_field: a doubled quote inside stands
    // for one, line ends inside count towards the record's lines.  Moves *at_field past
    // the field and the blanks after it; false when the closing quote may lie beyond
    // `end` (more text follows).
    bool quoted_field(const char** at_field, const char* end, bool last, int64_t first_line,
                      int64_t* lines_inside) {
        const char* p = *at_field + 1;
        const char* text_begin = p;
        bool doubled = false;
        for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
            if (quote == nullptr || (quote + 1 == end && !last)) {
                if (!last) return false;
                throw CommandError(line_place(source_, first_line) + ": column " +
                                   std::to_string(fields_.size() + 1) +
                                   ": a quoted field is not closed properly");
            }
            *lines_inside += count_line_ends(p, quote);
            if (quote + 1 < end && quote[1] == '"') {
                doubled = true;
                p = quote + 2;
                continue;
            }
            p = quote + 1;
            break;
        }
        keep_quoted(text_begin, p - 1, doubled);
        while (p < end && blank(*p)) ++p;
        if (p < end && *p != separator_ && *p != '\n' && *p != '\r') {
            throw CommandError(line_place(source_, first_line + *lines_inside) + ": column " +
                               std::to_string(fields_.size()) +
                               ": a quoted field is not closed properly");
        }
        *at_field = p;
        return true;
    }

    // The text between the quotes as a field; with doubled quotes, a copy holding one
    // of each pair.
    void keep_quoted(const char* text_begin, const char* text_end, bool doubled) {
        if (!doubled) {
            fields_.push_back({text_begin, text_end, true});
            return;
        }
        std::string& text = unquoted_.emplace_back();
        for (const char* c = text_begin; c < text_end; ++c) {
            text += *c;
            if (*c == '"') ++c;
        }
        fields_.push_back({text.data(), text.data() + text.size(), true});
    }

    // An unquoted field up to the separator or the line end, without blanks at its end.
    void plain_field(const char** at_field, const char* end) {
        const char* p = *at_field;
        const char* field_begin = p;
        while (p < end && *p != separator_ && *p != '\n' && *p != '\r') ++p;
        const char* field_end = p;
        while (field_end > field_begin && blank(field_end[-1])) --field_end;
        fields_.push_back({field_begin, field_end, false});
        *at_field = p;
    }

    // Past a line end: CR, LF or CR LF.  A CR at the end of the block leaves its LF, if
    // one follows, to be skipped in the next.
    const char* past_line_end(const char* p, const char* end) {
        if (*p == '\r') {
            if (p + 1 < end) {
                if (p[1] == '\n') ++p;
            } else {
                skip_lf_ = true;
            }
        }
        return p + 1;
    }

    const char* too_long(const char* at, const char* end, int64_t first_line) {
        if (static_cast<size_t>(end - at) > longest_record()) {
            throw CommandError(line_place(source_, first_line) + ": the line is longer than " +
                               std::to_string(longest_record()) + " bytes; this is not a table");
        }
        return nullptr;
    }

    static int64_t count_line_ends(const char* begin, const char* end) {
        int64_t count = 0;
        for (const char* c = begin; c < end; ++c) {
            if (*c == '\n' || (*c == '\r' && (c + 1 == end || c[1] != '\n'))) ++count;
        }
        return count;
    }

    bool record_is_blank() const { return fields_.size() == 1 && !fields_[0].quoted && fields_[0].begin == fields_[0].end; }

    void take(int64_t line) {
        if (record_is_blank()) {
            // Blank lines before the first line of text are not rows; inside a one-column
            // table a blank line is a missing value, in a wider one it holds no row.
            if (!started_ || width_ != 1) {
                blank_skipped_ = true;
                return;
            }
            ++trailing_blank_rows_;
        } else {
            trailing_blank_rows_ = 0;
        }
        if (!started_) {
            started_ = true;
            width_ = fields_.size();
            if (line == 1 && fields_[0].end - fields_[0].begin >= 3 && std::memcmp(fields_[0].begin, "\xEF\xBB\xBF", 3) == 0 &&
                !fields_[0].quoted) {
                fields_[0].begin += 3;  // a byte-order mark some spreadsheets write
            }
            if (reading_.text_columns) table_.first_text.resize(width_);
            if (!all_numeric()) {
                for (const auto& field : fields_) table_.header.emplace_back(field.begin, field.end);
                table_.row_names = reading_.text_columns && width_ > 1 && table_.header[0].empty();
                blank_skipped_ = true;
                return;
            }
        }
        if (rows_ == 0 && values_.capacity() == 0) reserve();
        if (fields_.size() != width_) {
            throw CommandError(line_place(source_, line) + ": " + std::to_string(fields_.size()) +
                               (fields_.size() == 1 ? " field" : " fields") + ", expected " + std::to_string(width_));
        }
        if (static_cast<int64_t>(width_) * (rows_ + 1) > max_table_elements() || rows_ + 1 > INT32_MAX) {
            throw CommandError(line_place(source_, line) + ": the table holds more than " +
                               std::to_string(max_table_elements()) + " numbers, more than this command reads");
        }
        for (size_t k = 0; k < fields_.size(); ++k) {
            double value;
            if (read_field(fields_[k].begin, fields_[k].end, &value, decimal_comma()) == FieldValue::NotNumber) {
                if (reading_.text_columns) {
                    keep_text(k, line);
                    value = korhost::missing_value();
                    values_.push_back(value);
                    continue;
                }
                throw CommandError(line_place(source_, line) + ": " + table_.column_label(static_cast<int>(k)) +
                                   " is not a number: \"" +
                                   printable(std::string(fields_[k].begin, fields_[k].end)) + "\"");
            }
            values_.push_back(value);
        }
        if (blank_skipped_ || rows_ == 0) {
            table_.line_starts.emplace_back(rows_, line);
            blank_skipped_ = false;
        } else if (line != last_line_ + 1) {
            table_.line_starts.emplace_back(rows_, line);
        }
        last_line_ = line;
        ++rows_;
    }

    bool all_numeric() const {
        for (const auto& field : fields_) {
            double value;
            if (read_field(field.begin, field.end, &value, decimal_comma()) == FieldValue::NotNumber) return false;
        }
        return true;
    }

    // Remembers the first field of column k that is not a number.
    void keep_text(size_t k, int64_t line) {
        TextField& first = table_.first_text[k];
        if (first.line != 0) return;
        first.line = line;
        first.text.assign(fields_[k].begin, fields_[k].end);
    }

    // Room for the rows the file's size suggests, judged from the first row.
    void reserve() {
        if (size_hint_ == 0) return;
        size_t row_bytes = 1;
        for (const auto& field : fields_) row_bytes += static_cast<size_t>(field.end - field.begin) + 1;
        size_t rows = size_hint_ / std::max<size_t>(row_bytes, 2) + 16;
        rows += rows / 8;
        size_t most = static_cast<size_t>(max_table_elements()) / std::max<size_t>(width_, 1);
        values_.reserve(std::min(rows, most) * width_);
    }

    const std::string& source_;
    size_t size_hint_;
    CsvReading reading_;
    char separator_;
    CsvTable table_;
    std::vector<double> values_;
    std::vector<FieldText> fields_;
    std::deque<std::string> unquoted_;
    size_t width_ = 0;
    int64_t rows_ = 0;
    int64_t trailing_blank_rows_ = 0;
    int64_t line_ = 1;
    int64_t last_line_ = 0;
    bool started_ = false;
    bool skip_lf_ = false;
    bool blank_skipped_ = false;
};

// Where a NUL byte is refused: a table is text.
[[noreturn]] void refuse_nul(const std::string& source, int64_t line) {
    throw CommandError(line_place(source, line) + ": a NUL byte (\\0): this is not a text file");
}

int64_t lines_before(const char* begin, const char* end) {
    int64_t count = 0;
    for (const char* c = begin; c < end; ++c) {
        if (*c == '\n' || (*c == '\r' && (c + 1 == end || c[1] != '\n'))) ++count;
    }
    return count;
}

}  // namespace

int64_t CsvTable::line_of_row(int64_t row) const {
    auto after = std::upper_bound(line_starts.begin(), line_starts.end(), row,
                                  [](int64_t r, const std::pair<int64_t, int64_t>& start) { return r < start.first; });
    if (after == line_starts.begin()) return row + 1;
    --after;
    return after->second + (row - after->first);
}

std::string CsvTable::column_label(int column) const {
    std::string label = "column " + std::to_string(column + 1 + columns_left_out);
    if (column >= 0 && static_cast<size_t>(column) < header.size() && !header[column].empty()) {
        label += " (" + printable(header[column], 40) + ")";
    }
    return label;
}

int64_t max_table_elements() {
    // Half a gigabyte of doubles where addresses have 32 bits, 8 GB otherwise.
    static const int64_t most = static_cast<int64_t>(
        lowered_limit("KORCURVE_CSV_MOST_NUMBERS", sizeof(void*) >= 8 ? (size_t(1) << 30) : (size_t(1) << 26)));
    return most;
}

bool parse_number(const std::string& field, double* value) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    while (begin < end && is_blank_char(*begin)) ++begin;
    while (end > begin && is_blank_char(end[-1])) --end;
    return read_field(begin, end, value) != FieldValue::NotNumber;
}

void append_number(std::string* out, double value) {
    if (korhost::is_missing_value(value)) {
        *out += '.';
        return;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out->append(buffer, result.ptr);
}

std::string format_number(double value) {
    std::string text;
    append_number(&text, value);
    return text;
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
                 (text.empty() || (!is_blank_char(text.front()) && !is_blank_char(text.back())));
    if (plain) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string printable(const std::string& text, size_t longest) {
    std::string out;
    size_t shown = 0;
    for (unsigned char c : text) {
        if (shown++ >= longest) {
            out += "...";
            break;
        }
        if (c == 0) {
            out += "\\0";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

char detect_separator(const char* begin, const char* end) {
    const char* at = begin;
    while (at < end && (*at == '\n' || *at == '\r')) ++at;
    size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (; at < end && (quoted || (*at != '\n' && *at != '\r')); ++at) {
        if (*at == '"') quoted = !quoted;
        if (quoted) continue;
        commas += *at == ',';
        semicolons += *at == ';';
        tabs += *at == '\t';
    }
    if (tabs > commas && tabs > semicolons) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

CsvTable read_csv_text(const std::string& text, const std::string& source, const CsvReading& reading) {
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        refuse_nul(source, 1 + lines_before(text.data(), static_cast<const char*>(nul)));
    }
    CsvParser parser(source, text.size(), reading);
    parser.feed(text.data(), text.data() + text.size(), true);
    return parser.finish();
}

namespace {

// The system's reason for the last failure, as a message's tail.
std::string system_reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// The file to read, opened: standard input for "-".  Throws CommandError with the
// system's reason.
std::FILE* open_for_reading(const std::string& path, size_t* size_hint) {
    namespace fs = std::filesystem;
    *size_hint = 0;
    if (path == "-") return stdin;
    std::error_code error;
    if (fs::is_directory(path, error)) throw CommandError("cannot read " + path + ": it is a folder, not a file");
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw CommandError("cannot read " + path + system_reason(errno));
    if (fs::is_regular_file(path, error)) {
        auto size = fs::file_size(path, error);
        if (!error) *size_hint = static_cast<size_t>(std::min<uintmax_t>(size, SIZE_MAX / 2));
    }
    return file;
}

}  // namespace

CsvTable read_csv_file(const std::string& path, const CsvReading& reading) {
    size_t size_hint = 0;
    std::FILE* file = open_for_reading(path, &size_hint);
    struct Closer {
        std::FILE* file;
        ~Closer() {
            if (file != stdin) std::fclose(file);
        }
    } closer{file};
    const std::string source = path == "-" ? "standard input" : path;
    CsvParser parser(source, size_hint, reading);
    std::vector<char> buffer(kBlockBytes);
    size_t kept = 0;  // unparsed bytes at the front of the buffer
    for (;;) {
        if (buffer.size() - kept < kBlockBytes / 2) buffer.resize(buffer.size() * 2);
        errno = 0;
        size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        if (got == 0 && std::ferror(file)) throw CommandError("cannot read " + source + system_reason(errno));
        const char* fresh = buffer.data() + kept;
        if (const void* nul = std::memchr(fresh, 0, got)) {
            refuse_nul(source, parser.line() + lines_before(buffer.data(), static_cast<const char*>(nul)));
        }
        const bool last = got == 0 || std::feof(file);
        const char* end = fresh + got;
        const char* rest = parser.feed(buffer.data(), end, last);
        if (last) break;
        kept = static_cast<size_t>(end - rest);
        std::memmove(buffer.data(), rest, kept);
    }
    return parser.finish();
}

void write_csv(std::ostream& out, const korhost::Matrix& matrix, const std::vector<std::string>& header) {
    std::string text;
    if (!header.empty()) {
        for (size_t k = 0; k < header.size(); ++k) text += (k ? "," : "") + csv_quote(header[k]);
        text += '\n';
    }
    const size_t columns = static_cast<size_t>(std::max<int32_t>(matrix.columns, 0));
    for (int32_t i = 0; i < matrix.rows; ++i) {
        for (size_t j = 0; j < columns; ++j) {
            if (j) text += ',';
            size_t at = static_cast<size_t>(i) * columns + j;
            if (matrix.character) {
                text += csv_quote(matrix.texts[at]);
            } else {
                append_number(&text, matrix.numbers[at]);
            }
        }
        text += '\n';
        if (text.size() >= kBlockBytes) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void write_csv_file(const std::string& path, const korhost::Matrix& matrix, const std::vector<std::string>& header) {
    write_file_whole(path, [&](std::ostream& out) { write_csv(out, matrix, header); });
}

}  // namespace korcmd
