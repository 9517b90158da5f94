#include "command/script/script_builtins.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/fit_report.h"
#include "command/text.h"
#include "command/thin_plate_edge.h"
#include "command/smoothing/automatic_smooth.h"
#include "command/plot/svg_plot.h"
#include "command/plot/routine_plots.h"

namespace korcmd {
namespace {

namespace fs = std::filesystem;

struct Signature;

// One call of a built-in function, its arguments checked against the signature's count.
struct BuiltinCall {
    const std::vector<std::optional<korhost::Matrix>>& arguments;
    const Signature& signature;
    SourcePosition where;
    const BuiltinContext& context;
    const korhost::Matrix& first;  // the first argument, always given
    int count;                     // the number of arguments, omitted ones included
};

using BuiltinFunction = korhost::Matrix (*)(const BuiltinCall& call);

struct Signature {
    const char* name;
    int fewest;
    int most;
    const char* arguments;  // for messages
    BuiltinFunction run;
};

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

korhost::Matrix call_read(const BuiltinCall& call) {
    std::string file = text_argument(call.first, call.signature, 0, call.where);
    // R's row names are not data, as for the subcommands.
    return read_whole_table(reading_path(file, call.context), "a matrix read()", std::cerr).matrix;
}

korhost::Matrix call_write(const BuiltinCall& call) {
    const Signature& signature = call.signature;
    std::string file =
        text_argument(required(call.arguments, 1, signature, call.where), signature, 1, call.where);
    std::vector<std::string> header;
    if (call.count == 3 && call.arguments[2]) {
        const korhost::Matrix& names = *call.arguments[2];
        if (!names.character || names.rows * names.columns != call.first.columns) {
            throw ScriptError(call.where, "write: the header must be " + std::to_string(call.first.columns) +
                                              " texts, one per column");
        }
        header = names.texts;
    }
    write_csv_file(file, call.first, header);
    return korhost::Matrix::numeric(0, 0, {});
}

korhost::Matrix call_nrow(const BuiltinCall& call) { return korhost::Matrix::scalar(call.first.rows); }
korhost::Matrix call_ncol(const BuiltinCall& call) { return korhost::Matrix::scalar(call.first.columns); }

korhost::Matrix call_transpose(const BuiltinCall& call) {
    const korhost::Matrix& first = call.first;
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

korhost::Matrix call_plot(const BuiltinCall& call) {
    const Signature& signature = call.signature;
    const auto& arguments = call.arguments;
    std::string file = text_argument(call.first, signature, 0, call.where);
    korhost::Matrix points = korhost::Matrix::numeric(0, 0, {});
    korhost::Matrix curve = korhost::Matrix::numeric(0, 0, {});
    if (arguments[1]) points = points_argument(*arguments[1], signature, 1, call.where);
    if (call.count >= 3 && arguments[2]) curve = points_argument(*arguments[2], signature, 2, call.where);
    std::string title;
    if (call.count >= 4 && arguments[3]) title = text_argument(*arguments[3], signature, 3, call.where);
    write_svg_file(file, {spline_panel(title, points, curve, "curve")});
    return korhost::Matrix::numeric(0, 0, {});
}

// The smooth value for SPLINE(fit, data, s[1], , , type, slope): 1 x 4 (smooth, df,
// gcv, rss); the type and slope follow the first argument (gcvsmooth) or k (dfsmooth).
korhost::Matrix automatic_smooth_call(const BuiltinCall& call, const AutomaticSmooth& how, size_t next) {
    auto optional = [&](size_t k) {
        return k < call.arguments.size() && call.arguments[k] ? &*call.arguments[k] : nullptr;
    };
    try {
        return automatic_smooth_row(choose_smooth(call.first, optional(next), optional(next + 1), how));
    } catch (const CommandError& error) {
        throw ScriptError(call.where, std::string(call.signature.name) + ": " + error.what());
    }
}

korhost::Matrix call_gcvsmooth(const BuiltinCall& call) {
    AutomaticSmooth how;
    how.kind = AutomaticSmooth::gcv;
    return automatic_smooth_call(call, how, 1);
}

korhost::Matrix call_dfsmooth(const BuiltinCall& call) {
    const korhost::Matrix& k =
        numeric_argument(required(call.arguments, 1, call.signature, call.where), call.signature, 1, call.where);
    if (k.rows * k.columns != 1) throw ScriptError(call.where, "dfsmooth: k must be one number");
    AutomaticSmooth how;
    how.kind = AutomaticSmooth::df;
    how.target_df = k.numbers[0];
    return automatic_smooth_call(call, how, 2);
}

// The report of the script's last fit, as the command's --report writes it.
std::string last_fit_report(const BuiltinCall& call) {
    const ScriptFit& fit = call.context.last_fit;
    if (fit.routine.empty()) {
        throw ScriptError(call.where, "fitinfo: no fit yet: call SPLINE, SPLINEC or TPSPLINE first");
    }
    if (fit.routine != "TPSPLINE") return cubic_report_text(cubic_call_facts(fit.routine, fit.inputs));
    korhost::CallOutcome outcome;
    outcome.tables = fit.tables;
    const korhost::Matrix& x = *fit.inputs.at(0);
    const bool given = fit.inputs.size() > 2 && fit.inputs[2];
    const int32_t lambda_count = given ? fit.inputs[2]->rows : 0;
    const std::string edge_note = thin_plate_edge_note(outcome, lambda_count);
    return thin_plate_report_text(outcome, x.name, x.columns, lambda_count,
                                  edge_note.empty() ? std::vector<std::string>() : std::vector<std::string>{edge_note});
}

// fitinfo() the numbers of the last fit's report as a row; fitinfo("names") their
// names; fitinfo(NAME) one of them, or one of the report's texts (ends, kind, choice,
// edge), by name in any letter case; a null of the report is a missing value.
korhost::Matrix call_fitinfo(const BuiltinCall& call) {
    const ReportRow row = report_row(last_fit_report(call));
    if (call.count == 0 || !call.arguments[0]) return korhost::Matrix::row(row.values);
    const std::string name = text_argument(call.first, call.signature, 0, call.where);
    const std::string key = lower(name);
    if (key == "names") {
        return korhost::Matrix::text(1, static_cast<int32_t>(row.names.size()), row.names);
    }
    for (size_t k = 0; k < row.names.size(); ++k) {
        if (lower(row.names[k]) == key) return korhost::Matrix::scalar(row.values[k]);
    }
    for (const auto& text : row.texts) {
        if (lower(text.first) == key) return korhost::Matrix::text(1, 1, {text.second});
    }
    std::string known;
    for (const auto& n : row.names) known += (known.empty() ? "" : ", ") + n;
    for (const auto& text : row.texts) known += ", " + text.first;
    throw ScriptError(call.where, "fitinfo: the " + call.context.last_fit.routine + " fit has no \"" + name +
                                      "\"; it has " + known);
}

// A function of each element of a numeric matrix.
template <double (*f)(double)>
korhost::Matrix call_elementwise(const BuiltinCall& call) {
    return elementwise(numeric_argument(call.first, call.signature, 0, call.where), f);
}

const Signature kSignatures[] = {
    {"read", 1, 1, "(file)", call_read},
    {"write", 2, 3, "(matrix, file [, header])", call_write},
    {"nrow", 1, 1, "(matrix)", call_nrow},
    {"ncol", 1, 1, "(matrix)", call_ncol},
    {"sin", 1, 1, "(matrix)", call_elementwise<sine>},
    {"cos", 1, 1, "(matrix)", call_elementwise<cosine>},
    {"exp", 1, 1, "(matrix)", call_elementwise<exponential>},
    {"log", 1, 1, "(matrix)", call_elementwise<log_or_missing>},
    {"sqrt", 1, 1, "(matrix)", call_elementwise<sqrt_or_missing>},
    {"abs", 1, 1, "(matrix)", call_elementwise<absolute>},
    {"t", 1, 1, "(matrix)", call_transpose},
    {"plot", 2, 4, "(file, points [, curve [, title]])", call_plot},
    {"gcvsmooth", 1, 3, "(data [, type [, slope]])", call_gcvsmooth},
    {"dfsmooth", 2, 4, "(data, k [, type [, slope]])", call_dfsmooth},
    {"fitinfo", 0, 1, "([name])", call_fitinfo},
};

const Signature* find_signature(const std::string& name) {
    std::string key = lower(name);
    for (const auto& signature : kSignatures) {
        if (key == signature.name) return &signature;
    }
    return nullptr;
}

void check_count(const Signature& signature, int count, SourcePosition where) {
    if (count >= signature.fewest && count <= signature.most) return;
    std::string expected = signature.fewest == signature.most
                               ? std::to_string(signature.fewest)
                               : std::to_string(signature.fewest) + " to " + std::to_string(signature.most);
    throw ScriptError(where, std::string(signature.name) + signature.arguments + " takes " + expected +
                                 (signature.most == 1 ? " argument" : " arguments") + ", given " +
                                 std::to_string(count));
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
    check_count(*signature, count, where);
    static const korhost::Matrix kNone = korhost::Matrix::numeric(0, 0, {});
    const korhost::Matrix& first = count == 0 ? kNone : required(arguments, 0, *signature, where);
    return signature->run(BuiltinCall{arguments, *signature, where, context, first, count});
}

}  // namespace korcmd
