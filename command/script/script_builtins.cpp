#include "command/script/script_builtins.h"

#include <cctype>
#include <cmath>
#include <filesystem>

#include "command/csv.h"
#include "command/errors.h"
#include "command/smoothing/automatic_smooth.h"
#include "command/plot/svg_plot.h"
#include "command/plot/routine_plots.h"

namespace korcmd {
namespace {

namespace fs = std::filesystem;

std::string lower(const std::string& text) {
    std::string out = text;
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Signature {
    const char* name;
    int fewest;
    int most;
    const char* arguments;  // for messages
};

const Signature kSignatures[] = {
    {"read", 1, 1, "(file)"},        {"write", 2, 3, "(matrix, file [, header])"},
    {"nrow", 1, 1, "(matrix)"},      {"ncol", 1, 1, "(matrix)"},
    {"sin", 1, 1, "(matrix)"},       {"cos", 1, 1, "(matrix)"},
    {"exp", 1, 1, "(matrix)"},       {"log", 1, 1, "(matrix)"},
    {"sqrt", 1, 1, "(matrix)"},      {"abs", 1, 1, "(matrix)"},
    {"t", 1, 1, "(matrix)"},         {"plot", 2, 4, "(file, points [, curve [, title]])"},
    {"gcvsmooth", 1, 3, "(data [, type [, slope]])"},
    {"dfsmooth", 2, 4, "(data, k [, type [, slope]])"},
};

const Signature* find_signature(const std::string& name) {
    std::string key = lower(name);
    for (const auto& signature : kSignatures) {
        if (key == signature.name) return &signature;
    }
    return nullptr;
}

const korhost::Matrix& required(const std::vector<std::optional<korhost::Matrix>>& arguments, size_t k,
                                const Signature& signature, SourcePosition where) {
    if (k >= arguments.size() || !arguments[k]) {
        throw ScriptError(where, std::string(signature.name) + signature.arguments + ": argument " +
                                     std::to_string(k + 1) + " is required");
    }
    return *arguments[k];
}

std::string text_argument(const korhost::Matrix& m, const Signature& signature, size_t k,
                          SourcePosition where) {
    if (!m.character || m.rows * m.columns != 1) {
        throw ScriptError(where, std::string(signature.name) + ": argument " + std::to_string(k + 1) +
                                     " must be a text, not a " + shape_text(m) +
                                     (m.character ? " text matrix" : " numeric matrix"));
    }
    return m.texts[0];
}

const korhost::Matrix& numeric_argument(const korhost::Matrix& m, const Signature& signature, size_t k,
                                        SourcePosition where) {
    if (m.character) {
        throw ScriptError(where, std::string(signature.name) + ": argument " + std::to_string(k + 1) +
                                     " must be numeric");
    }
    return m;
}

korhost::Matrix elementwise(const korhost::Matrix& m, double (*f)(double)) {
    korhost::Matrix out = korhost::Matrix::numeric(m.rows, m.columns, {});
    for (size_t i = 0; i < m.numbers.size(); ++i) {
        double x = m.numbers[i];
        double y = korhost::is_missing_value(x) ? x : f(x);
        out.numbers[i] = std::isfinite(y) ? y : korhost::missing_value();
    }
    return out;
}

double log_or_missing(double x) { return x > 0 ? std::log(x) : korhost::missing_value(); }
double sqrt_or_missing(double x) { return x >= 0 ? std::sqrt(x) : korhost::missing_value(); }
double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double exponential(double x) { return std::exp(x); }
double absolute(double x) { return std::fabs(x); }

// A file to read: as given, else beside the script.
std::string reading_path(const std::string& name, const BuiltinContext& context) {
    fs::path path(name);
    std::error_code error;
    if (path.is_relative() && !fs::exists(path, error) && !context.script_folder.empty()) {
        fs::path beside = fs::path(context.script_folder) / path;
        if (fs::exists(beside, error)) return beside.string();
    }
    return name;
}

korhost::Matrix points_argument(const korhost::Matrix& m, const Signature& signature, size_t k,
                                SourcePosition where) {
    numeric_argument(m, signature, k, where);
    if (m.rows * m.columns != 0 && m.columns < 2) {
        throw ScriptError(where, std::string(signature.name) + ": argument " + std::to_string(k + 1) +
                                     " must have two columns (x, y), not " + shape_text(m));
    }
    return m;
}

}  // namespace

std::string shape_text(const korhost::Matrix& m) {
    return std::to_string(m.rows) + " x " + std::to_string(m.columns);
}

bool is_builtin(const std::string& name) { return find_signature(name) != nullptr; }

korhost::Matrix call_builtin(const std::string& name,
                             const std::vector<std::optional<korhost::Matrix>>& arguments,
                             SourcePosition where, const BuiltinContext& context) {
    const Signature* signature = find_signature(name);
    if (signature == nullptr) throw ScriptError(where, "unknown function " + name);
    const int count = static_cast<int>(arguments.size());
    if (count < signature->fewest || count > signature->most) {
        std::string expected = signature->fewest == signature->most
                                   ? std::to_string(signature->fewest)
                                   : std::to_string(signature->fewest) + " to " + std::to_string(signature->most);
        throw ScriptError(where, std::string(signature->name) + signature->arguments + " takes " + expected +
                                     (signature->most == 1 ? " argument" : " arguments") + ", given " +
                                     std::to_string(count));
    }
    const std::string key = signature->name;
    const korhost::Matrix& first = required(arguments, 0, *signature, where);

    if (key == "read") {
        std::string file = text_argument(first, *signature, 0, where);
        korhost::Matrix m = read_csv_file(reading_path(file, context)).matrix;
        return m;
    }
    if (key == "write") {
        std::string file = text_argument(required(arguments, 1, *signature, where), *signature, 1, where);
        std::vector<std::string> header;
        if (count == 3 && arguments[2]) {
            const korhost::Matrix& names = *arguments[2];
            if (!names.character || names.rows * names.columns != first.columns) {
                throw ScriptError(where, "write: the header must be " + std::to_string(first.columns) +
                                             " texts, one per column");
            }
            header = names.texts;
        }
        write_csv_file(file, first, header);
        return korhost::Matrix::numeric(0, 0, {});
    }
    if (key == "nrow") return korhost::Matrix::scalar(first.rows);
    if (key == "ncol") return korhost::Matrix::scalar(first.columns);
    if (key == "t") {
        korhost::Matrix out = first;
        out.rows = first.columns;
        out.columns = first.rows;
        for (int32_t i = 0; i < first.rows; ++i) {
            for (int32_t j = 0; j < first.columns; ++j) {
                size_t from = static_cast<size_t>(i) * first.columns + j;
                size_t to = static_cast<size_t>(j) * first.rows + i;
                if (first.character) {
                    out.texts[to] = first.texts[from];
                } else {
                    out.numbers[to] = first.numbers[from];
                }
            }
        }
        out.name.clear();
        return out;
    }
    if (key == "plot") {
        std::string file = text_argument(first, *signature, 0, where);
        korhost::Matrix points = korhost::Matrix::numeric(0, 0, {});
        korhost::Matrix curve = korhost::Matrix::numeric(0, 0, {});
        if (arguments[1]) points = points_argument(*arguments[1], *signature, 1, where);
        if (count >= 3 && arguments[2]) curve = points_argument(*arguments[2], *signature, 2, where);
        std::string title;
        if (count >= 4 && arguments[3]) title = text_argument(*arguments[3], *signature, 3, where);
        write_svg_file(file, {spline_panel(title, points, curve, "curve")});
        return korhost::Matrix::numeric(0, 0, {});
    }
    if (key == "gcvsmooth" || key == "dfsmooth") {
        // The smooth value for SPLINE(fit, data, s[1], , , type, slope): 1 x 4 (smooth,
        // df, gcv, rss).
        AutomaticSmooth how;
        size_t next = 1;
        if (key == "dfsmooth") {
            const korhost::Matrix& k = numeric_argument(required(arguments, 1, *signature, where),
                                                        *signature, 1, where);
            if (k.rows * k.columns != 1) throw ScriptError(where, "dfsmooth: k must be one number");
            how.kind = AutomaticSmooth::df;
            how.target_df = k.numbers[0];
            next = 2;
        } else {
            how.kind = AutomaticSmooth::gcv;
        }
        auto optional = [&](size_t k) {
            return k < arguments.size() && arguments[k] ? &*arguments[k] : nullptr;
        };
        try {
            return automatic_smooth_row(choose_smooth(first, optional(next), optional(next + 1), how));
        } catch (const CommandError& error) {
            throw ScriptError(where, key + ": " + error.what());
        }
    }
    numeric_argument(first, *signature, 0, where);
    if (key == "sin") return elementwise(first, sine);
    if (key == "cos") return elementwise(first, cosine);
    if (key == "exp") return elementwise(first, exponential);
    if (key == "log") return elementwise(first, log_or_missing);
    if (key == "sqrt") return elementwise(first, sqrt_or_missing);
    return elementwise(first, absolute);
}

}  // namespace korcmd
