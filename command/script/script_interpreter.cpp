#include "command/script/script_interpreter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "command/csv.h"
#include "command/errors.h"
#include "command/text.h"

namespace korcmd {
namespace {

korhost::Matrix empty_matrix() { return korhost::Matrix::numeric(0, 0, {}); }

size_t element_count(const korhost::Matrix& m) {
    return static_cast<size_t>(m.rows) * static_cast<size_t>(m.columns);
}

std::string cell_text(const korhost::Matrix& m, size_t k) {
    return m.character ? m.texts[k] : format_short(m.numbers[k]);
}

// A matrix, one row a line; a variable's name and shape come first.
void print_block(std::ostream& out, const korhost::Matrix& m, const std::string& name) {
    if (!name.empty()) out << name << " (" << shape_text(m) << ")" << (element_count(m) == 0 ? " empty" : "") << '\n';
    if (element_count(m) == 0) {
        if (name.empty()) out << "(" << shape_text(m) << ") empty\n";
        return;
    }
    std::vector<size_t> width(m.columns, 0);
    for (int32_t i = 0; i < m.rows; ++i) {
        for (int32_t j = 0; j < m.columns; ++j) {
            width[j] = std::max(width[j], cell_text(m, static_cast<size_t>(i) * m.columns + j).size());
        }
    }
    for (int32_t i = 0; i < m.rows; ++i) {
        out << ' ';
        for (int32_t j = 0; j < m.columns; ++j) {
            std::string cell = cell_text(m, static_cast<size_t>(i) * m.columns + j);
            std::string pad(width[j] - cell.size(), ' ');
            out << "  " << (m.character ? cell + pad : pad + cell);
        }
        out << '\n';
    }
}

// Indices of a selector: whole numbers from 1 to `limit`, in storage order.
std::vector<size_t> indices(const korhost::Matrix& selector, size_t limit, const std::string& what,
                            SourcePosition where) {
    if (selector.character) throw ScriptError(where, "a " + what + " selection must be numeric");
    std::vector<size_t> out;
    for (double value : selector.numbers) {
        if (korhost::is_missing_value(value) || value != std::floor(value) || value < 1 ||
            value > static_cast<double>(limit)) {
            throw ScriptError(where, "the " + what + " selection " + format_short(value) +
                                         " is not a whole number from 1 to " + std::to_string(limit));
        }
        out.push_back(static_cast<size_t>(value) - 1);
    }
    return out;
}

// A matrix the script would build is refused before its storage is asked for when
// it would hold more elements than a table may.
void check_size(double elements, SourcePosition where) {
    if (elements > static_cast<double>(max_table_elements())) {
        throw ScriptError(where, "the result would hold " + format_short(elements, 6) + " elements, more than the " +
                                     std::to_string(max_table_elements()) + " a matrix may hold");
    }
}

double arithmetic(const std::string& op, double a, double b) {
    if (korhost::is_missing_value(a) || korhost::is_missing_value(b)) return korhost::missing_value();
    double r = 0;
    if (op == "+") r = a + b;
    else if (op == "-") r = a - b;
    else if (op == "*") r = a * b;
    else if (op == "/") r = a / b;
    else r = std::pow(a, b);
    return std::isfinite(r) ? r : korhost::missing_value();
}

// A script's text, read in blocks: a NUL byte or an endless source (a device) is
// refused before it fills the memory.
std::string read_script(std::istream& in, const std::string& source) {
    constexpr size_t kLongestScript = size_t(64) << 20;
    std::string text;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const size_t got = static_cast<size_t>(in.gcount());
        if (const void* nul = std::memchr(block, 0, got)) {
            // The place of the byte, counted as the lexer counts lines.
            text.append(block, static_cast<size_t>(static_cast<const char*>(nul) - block));
            SourcePosition at;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
                    ++at.line;
                    at.column = 1;
                } else {
                    ++at.column;
                }
            }
            throw CommandError(source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                               ": a NUL byte (\\0): this is not a text file");
        }
        if (text.size() + got > kLongestScript) {
            throw CommandError("cannot read the script " + source + ": it is longer than " +
                               std::to_string(kLongestScript) + " bytes");
        }
        text.append(block, got);
    }
    return text;
}

// a || b (side by side) and a // b (one above the other); an empty matrix joins as
// nothing.
korhost::Matrix join_matrices(const std::string& op, SourcePosition where, const korhost::Matrix& left,
                              const korhost::Matrix& right) {
    if (element_count(left) == 0) return right;
    if (element_count(right) == 0) return left;
    if (left.character != right.character) {
        throw ScriptError(where, "'" + op + "' cannot join numbers and texts");
    }
    const bool side = op == "||";
    if (side ? left.rows != right.rows : left.columns != right.columns) {
        throw ScriptError(where, std::string("'") + op + "' needs matrices with the same number of " +
                                          (side ? "rows" : "columns") + ", not " + shape_text(left) +
                                          " and " + shape_text(right));
    }
    check_size(static_cast<double>(element_count(left)) + static_cast<double>(element_count(right)), where);
    korhost::Matrix out = left;
    out.name.clear();
    if (side) {
        out.columns = left.columns + right.columns;
        out.numbers.clear();
        out.texts.clear();
        for (int32_t i = 0; i < left.rows; ++i) {
            for (const auto* part : {&left, &right}) {
                size_t begin = static_cast<size_t>(i) * part->columns;
                if (part->character) {
                    out.texts.insert(out.texts.end(), part->texts.begin() + begin,
                                     part->texts.begin() + begin + part->columns);
                } else {
                    out.numbers.insert(out.numbers.end(), part->numbers.begin() + begin,
                                       part->numbers.begin() + begin + part->columns);
                }
            }
        }
    } else {
        out.rows = left.rows + right.rows;
        out.numbers.insert(out.numbers.end(), right.numbers.begin(), right.numbers.end());
        out.texts.insert(out.texts.end(), right.texts.begin(), right.texts.end());
    }
    return out;
}

// a:b, the numbers from a to b in steps of 1 (or -1).
korhost::Matrix range_row(SourcePosition where, const korhost::Matrix& left, const korhost::Matrix& right) {
    if (element_count(left) != 1 || element_count(right) != 1) {
        throw ScriptError(where, "a range a:b needs two single numbers");
    }
    double from = left.numbers[0], to = right.numbers[0];
    if (korhost::is_missing_value(from) || korhost::is_missing_value(to)) {
        throw ScriptError(where, "a range cannot start or end at a missing value");
    }
    double span = std::floor(std::fabs(to - from));
    if (span >= 1e7) throw ScriptError(where, "the range is too long");
    std::vector<double> values;
    double step = to >= from ? 1.0 : -1.0;
    for (double k = 0; k <= span; k += 1.0) values.push_back(from + step * k);
    return korhost::Matrix::row(values);
}

}  // namespace

Interpreter::Interpreter(ModuleSession& session, std::string folder, std::ostream& out, std::ostream& err)
    : session_(session), out_(out), err_(err) {
    builtins_.script_folder = std::move(folder);
}

const korhost::Matrix* Interpreter::variable(const std::string& name) const {
    auto found = variables_.find(upper(name));
    return found == variables_.end() ? nullptr : &found->second;
}

void Interpreter::assign(const std::string& name, korhost::Matrix value) {
    value.name = name;
    variables_[upper(name)] = std::move(value);
}

void Interpreter::run(const std::vector<Statement>& statements) {
    for (const auto& statement : statements) {
        try {
            execute(statement);
        } catch (const RoutineError& error) {
            throw ScriptError(statement.where, error.what());
        } catch (const CommandError& error) {
            throw ScriptError(statement.where, error.what());
        }
    }
}

void Interpreter::execute(const Statement& statement) {
    switch (statement.kind) {
    case StatementKind::Assign:
        assign(statement.name, evaluate(*statement.value));
        break;
    case StatementKind::Call:
        call_statement(statement);
        break;
    case StatementKind::Print:
        print_statement(statement);
        break;
    case StatementKind::Evaluate:
        evaluate(*statement.value);
        break;
    }
}

void Interpreter::call_statement(const Statement& statement) {
    const std::string routine = upper(statement.name);
    const korhost::RoutineInfo* info = session_.host().routine(routine);
    if (info == nullptr) {
        throw ScriptError(statement.name_where, "the module has no routine " + statement.name);
    }
    if (info->kind != kRoutineCall) {
        throw ScriptError(statement.name_where, routine + " is a function: write value = " + routine + "(...);");
    }
    const int results = info->result_count;
    const int positions = static_cast<int>(statement.arguments.size());
    if (positions < results + info->fewest_inputs || positions > results + info->most_inputs) {
        throw ScriptError(statement.name_where,
                          routine + " takes " + std::to_string(results) +
                              (results == 1 ? " result" : " results") + " and " +
                              (info->fewest_inputs == info->most_inputs
                                   ? std::to_string(info->most_inputs)
                                   : std::to_string(info->fewest_inputs) + " to " +
                                         std::to_string(info->most_inputs)) +
                              " inputs, given " + std::to_string(positions) +
                              (positions == 1 ? " position" : " positions"));
    }
    for (int k = 0; k < results; ++k) {
        const Expr* target = statement.arguments[k].get();
        if (target != nullptr && target->kind != ExprKind::Variable) {
            throw ScriptError(statement.argument_where[k], "result " + std::to_string(k + 1) + " of " + routine +
                                                               " must be a variable name");
        }
    }
    Inputs inputs;
    for (int k = results; k < positions; ++k) {
        const Expr* input = statement.arguments[k].get();
        if (input == nullptr) {
            if (k - results < info->fewest_inputs) {
                throw ScriptError(statement.argument_where[k], "input " + std::to_string(k - results + 1) +
                                                                   " of " + routine + " is required");
            }
            inputs.push_back(std::nullopt);
            continue;
        }
        korhost::Matrix value = evaluate(*input);
        value.name = input->kind == ExprKind::Variable ? upper(input->name) : "";
        inputs.push_back(std::move(value));
    }
    korhost::CallOutcome outcome = session_.call(routine, inputs, err_, err_);
    remember_fit(routine, inputs, outcome);
    // The module may change an argument in place, as the interpreter allows.
    for (int k = results; k < positions; ++k) {
        const Expr* input = statement.arguments[k].get();
        if (input != nullptr && input->kind == ExprKind::Variable &&
            static_cast<size_t>(k - results) < outcome.inputs.size()) {
            assign(input->name, outcome.inputs[k - results]);
        }
    }
    for (int k = 0; k < results; ++k) {
        const Expr* target = statement.arguments[k].get();
        if (target == nullptr) continue;
        assign(target->name, static_cast<size_t>(k) < outcome.results.size() ? outcome.results[k] : empty_matrix());
    }
}

void Interpreter::remember_fit(const std::string& routine, const Inputs& inputs, const korhost::CallOutcome& outcome) {
    if (routine != "SPLINE" && routine != "SPLINEC" && routine != "TPSPLINE") return;
    ScriptFit& fit = builtins_.last_fit;
    fit.routine = routine;
    fit.inputs.assign(inputs.size(), std::nullopt);
    for (size_t k = 0; k < inputs.size(); ++k) {
        // The routine's own reading: SPLINE upper-cases its type in place.
        if (inputs[k]) fit.inputs[k] = k < outcome.inputs.size() ? outcome.inputs[k] : *inputs[k];
    }
    fit.tables = outcome.tables;
}

void Interpreter::print_statement(const Statement& statement) {
    // Single values share a line; a matrix takes lines of its own, and a blank line
    // parts it from a matrix just before it.
    std::string line;
    bool after_block = false;
    for (const auto& item : statement.arguments) {
        korhost::Matrix value = evaluate(*item);
        if (element_count(value) == 1) {
            line += (line.empty() ? "" : " ") + cell_text(value, 0);
            after_block = false;
            continue;
        }
        if (!line.empty()) out_ << line << '\n';
        if (line.empty() && after_block) out_ << '\n';
        line.clear();
        print_block(out_, value, item->kind == ExprKind::Variable ? item->name : "");
        after_block = true;
    }
    if (!line.empty()) out_ << line << '\n';
    out_.flush();
}

korhost::Matrix Interpreter::evaluate(const Expr& expr) {
    switch (expr.kind) {
    case ExprKind::Constant:
        return expr.constant;
    case ExprKind::Variable: {
        const korhost::Matrix* value = variable(expr.name);
        if (value == nullptr) throw ScriptError(expr.where, expr.name + " has no value");
        return *value;
    }
    case ExprKind::Call:
        try {
            return function_call(expr);
        } catch (const RoutineError& error) {
            throw ScriptError(expr.where, error.what());
        } catch (const CommandError& error) {
            throw ScriptError(expr.where, error.what());
        }
    case ExprKind::Unary:
        return negate(evaluate(*expr.children[0]), 1, expr.where);
    case ExprKind::Binary: {
        korhost::Matrix left = evaluate(*expr.children[0]);
        korhost::Matrix right = evaluate(*expr.children[1]);
        return binary(expr.op, expr.where, left, right);
    }
    case ExprKind::Chain: {
        korhost::Matrix value = evaluate(*expr.children[0]);
        for (size_t k = 1; k < expr.children.size(); ++k) {
            korhost::Matrix right = evaluate(*expr.children[k]);
            value = binary(expr.ops[k - 1], expr.op_where[k - 1], value, right);
        }
        return value;
    }
    case ExprKind::Power: {
        // Right to left: a ^ b ^ c is a ^ (b ^ c).
        size_t k = expr.children.size() - 1;
        korhost::Matrix value = negate(evaluate(*expr.children[k]), expr.negations[k], expr.op_where[k - 1]);
        while (k-- > 0) {
            korhost::Matrix base = evaluate(*expr.children[k]);
            value = binary("^", expr.op_where[k], base, value);
            if (k > 0) value = negate(std::move(value), expr.negations[k], expr.op_where[k - 1]);
        }
        return value;
    }
    case ExprKind::Select:
        return select(expr);
    }
    return empty_matrix();
}

korhost::Matrix Interpreter::function_call(const Expr& expr) {
    std::vector<std::optional<korhost::Matrix>> arguments;
    for (const auto& argument : expr.children) {
        if (argument == nullptr) {
            arguments.push_back(std::nullopt);
        } else {
            korhost::Matrix value = evaluate(*argument);
            value.name = argument->kind == ExprKind::Variable ? upper(argument->name) : "";
            arguments.push_back(std::move(value));
        }
    }
    if (is_builtin(expr.name)) return call_builtin(expr.name, arguments, expr.where, builtins_);
    const std::string routine = upper(expr.name);
    const korhost::RoutineInfo* info = session_.host().routine(routine);
    if (info == nullptr) throw ScriptError(expr.where, "unknown function " + expr.name);
    if (info->kind != kRoutineFunction) {
        throw ScriptError(expr.where, routine + " is a call: write call " + routine + "(results, inputs);");
    }
    const int count = static_cast<int>(arguments.size());
    if (count < info->fewest_inputs || count > info->most_inputs) {
        throw ScriptError(expr.where, routine + " takes " + std::to_string(info->fewest_inputs) + " to " +
                                          std::to_string(info->most_inputs) + " arguments, given " +
                                          std::to_string(count));
    }
    for (int k = 0; k < info->fewest_inputs; ++k) {
        if (!arguments[k]) {
            throw ScriptError(expr.where, "argument " + std::to_string(k + 1) + " of " + routine + " is required");
        }
    }
    korhost::CallOutcome outcome = session_.call(routine, arguments, err_, err_);
    return outcome.results.empty() ? empty_matrix() : outcome.results[0];
}

korhost::Matrix Interpreter::negate(korhost::Matrix value, int times, SourcePosition where) {
    if (times == 0) return value;
    if (value.character) throw ScriptError(where, "'-' needs a numeric operand");
    if (times % 2 == 1) {
        for (auto& x : value.numbers) {
            if (!korhost::is_missing_value(x)) x = -x;
        }
    }
    value.name.clear();
    return value;
}

korhost::Matrix Interpreter::binary(const std::string& op, SourcePosition where, const korhost::Matrix& left,
                                    const korhost::Matrix& right) {
    if (op == "||" || op == "//") return join_matrices(op, where, left, right);
    if (left.character || right.character) {
        throw ScriptError(where, "'" + op + "' needs numeric operands");
    }
    if (op == ":") return range_row(where, left, right);
    const bool left_scalar = element_count(left) == 1;
    const bool right_scalar = element_count(right) == 1;
    if (!left_scalar && !right_scalar && (left.rows != right.rows || left.columns != right.columns)) {
        throw ScriptError(where, "'" + op + "' needs matrices of the same shape or a single number, not " +
                                          shape_text(left) + " and " + shape_text(right));
    }
    const korhost::Matrix& shape = left_scalar && !right_scalar ? right : left;
    korhost::Matrix out = korhost::Matrix::numeric(shape.rows, shape.columns, {});
    for (size_t k = 0; k < out.numbers.size(); ++k) {
        double a = left.numbers[left_scalar ? 0 : k];
        double b = right.numbers[right_scalar ? 0 : k];
        out.numbers[k] = arithmetic(op, a, b);
    }
    return out;
}

korhost::Matrix Interpreter::select(const Expr& expr) {
    korhost::Matrix target = evaluate(*expr.children[0]);
    target.name.clear();
    if (!expr.two_selectors) {
        korhost::Matrix selector = evaluate(*expr.children[1]);
        std::vector<size_t> picked = indices(selector, element_count(target), "element", expr.where);
        const bool as_row = target.rows == 1;
        int32_t count = static_cast<int32_t>(picked.size());
        korhost::Matrix out = target;
        out.rows = as_row ? 1 : count;
        out.columns = as_row ? count : 1;
        out.numbers.clear();
        out.texts.clear();
        for (size_t k : picked) {
            if (target.character) out.texts.push_back(target.texts[k]);
            else out.numbers.push_back(target.numbers[k]);
        }
        return out;
    }
    // The result's size is known from the selectors' sizes: checked before any index
    // list is built.
    std::optional<korhost::Matrix> row_selector, column_selector;
    if (expr.children[1]) row_selector = evaluate(*expr.children[1]);
    if (expr.children[2]) column_selector = evaluate(*expr.children[2]);
    const double row_count = row_selector ? static_cast<double>(element_count(*row_selector)) : target.rows;
    const double column_count =
        column_selector ? static_cast<double>(element_count(*column_selector)) : target.columns;
    check_size(row_count * column_count, expr.where);
    std::vector<size_t> rows, columns;
    if (row_selector) {
        rows = indices(*row_selector, target.rows, "row", expr.where);
    } else {
        for (int32_t i = 0; i < target.rows; ++i) rows.push_back(i);
    }
    if (column_selector) {
        columns = indices(*column_selector, target.columns, "column", expr.where);
    } else {
        for (int32_t j = 0; j < target.columns; ++j) columns.push_back(j);
    }
    korhost::Matrix out = target;
    out.rows = static_cast<int32_t>(rows.size());
    out.columns = static_cast<int32_t>(columns.size());
    out.numbers.clear();
    out.texts.clear();
    for (size_t i : rows) {
        for (size_t j : columns) {
            size_t k = i * static_cast<size_t>(target.columns) + j;
            if (target.character) out.texts.push_back(target.texts[k]);
            else out.numbers.push_back(target.numbers[k]);
        }
    }
    return out;
}

int run_script_text(ModuleSession& session, const std::string& text, const std::string& source,
                    const std::string& folder, std::ostream& out, std::ostream& err) {
    try {
        std::vector<Statement> statements = parse_script(text);
        Interpreter interpreter(session, folder, out, err);
        interpreter.run(statements);
    } catch (const ScriptError& error) {
        out.flush();
        err << source << ":" << error.position.line << ":" << error.position.column << ": error: " << error.what()
            << '\n';
        return kExitFailure;
    }
    return 0;
}

int run_script_file(ModuleSession& session, const std::string& path, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string folder;
    if (path == "-") {
        text = read_script(std::cin, "<stdin>");
    } else {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            throw CommandError("cannot read the script " + path + ": it is a folder, not a file");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) throw CommandError("cannot read the script " + path);
        text = read_script(in, path);
        folder = std::filesystem::path(path).parent_path().string();
    }
    return run_script_text(session, text, path == "-" ? "<stdin>" : path, folder, out, err);
}

}  // namespace korcmd
