#include "command/subcommands.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "command/csv.h"
#include "command/errors.h"
#include "command/plot/routine_plots.h"

namespace korcmd {
namespace {

// How an option's text becomes a matrix.
enum class ValueKind {
    Number,        // one number: 1 x 1
    NumberRow,     // numbers separated by commas: 1 x k
    NumberColumn,  // numbers separated by commas: k x 1
    TextRow,       // texts separated by commas: character 1 x k
    CsvFile,       // a CSV file
};

struct InputOption {
    std::string flag;
    int position;  // the routine's input position, 1-based
    ValueKind kind;
};

struct ResultOption {
    std::string flag;
    int result;  // the routine's result number, 1-based
};

struct Subcommand {
    std::string name;
    std::string routine;
    std::vector<std::string> operands;  // CSV files for input positions 1, 2, ...
    std::vector<InputOption> inputs;
    std::vector<ResultOption> results;  // the first names the file for result 1
    bool plot = false;
    bool summary = false;
    std::string usage;
};

const std::vector<Subcommand>& subcommands() {
    static const std::vector<InputOption> spline_inputs = {
        {"--smooth", 2, ValueKind::Number},   {"--delta", 3, ValueKind::Number},
        {"--nout", 4, ValueKind::Number},     {"--type", 5, ValueKind::TextRow},
        {"--slope", 6, ValueKind::NumberRow},
    };
    static const std::vector<Subcommand> list = {
        {"spline", "SPLINE", {"DATA.csv"}, spline_inputs, {{"--out", 1}}, true, false,
         "korcurve spline DATA.csv [--smooth S] [--delta D] [--nout N] [--type ENDS[,KIND]] "
         "[--slope A0,A1] [--out FITTED.csv] [--plot FILE.svg]"},
        {"splinec", "SPLINEC", {"DATA.csv"}, spline_inputs,
         {{"--out", 1}, {"--coeff", 2}, {"--ends", 3}}, true, false,
         "korcurve splinec DATA.csv [--smooth S] [--delta D] [--nout N] [--type ENDS[,KIND]] "
         "[--slope A0,A1] [--out FITTED.csv] [--plot FILE.svg] [--coeff COEFF.csv] [--ends ENDS.csv]"},
        {"splinev", "SPLINEV", {"COEFF.csv"},
         {{"--delta", 2, ValueKind::Number}, {"--grid", 2, ValueKind::CsvFile},
          {"--nout", 3, ValueKind::Number}},
         {{"--out", 1}}, false, false,
         "korcurve splinev COEFF.csv [--delta D | --grid GRID.csv] [--nout N] [--out POINTS.csv]"},
        {"tpspline", "TPSPLINE", {"X.csv", "Y.csv"}, {{"--lambda", 3, ValueKind::NumberColumn}},
         {{"--fitted", 1}, {"--coef", 2}, {"--leverage", 3}, {"--gcv", 4}}, true, true,
         "korcurve tpspline X.csv Y.csv [--lambda V1,V2,...] [--fitted F.csv] [--coef C.csv] "
         "[--leverage L.csv] [--gcv G.csv] [--summary S.csv] [--plot FILE.svg]"},
        {"tpsplnev", "TPSPLNEV", {"NEW.csv", "X.csv", "COEF.csv"}, {}, {{"--out", 1}}, false, false,
         "korcurve tpsplnev NEW.csv X.csv COEF.csv [--out VALUES.csv]"},
    };
    return list;
}

const Subcommand* find_subcommand(const std::string& name) {
    for (const auto& command : subcommands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    if (!text.empty() && text.back() == ',') parts.push_back("");
    return parts;
}

std::string trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct ParsedWords {
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;  // option flag -> its text
};

ParsedWords parse_words(const Subcommand& command, const std::vector<std::string>& words) {
    auto usage_error = [&](const std::string& text) { return UsageError(text, command.usage); };
    auto known = [&](const std::string& flag) {
        for (const auto& option : command.inputs) {
            if (option.flag == flag) return true;
        }
        for (const auto& option : command.results) {
            if (option.flag == flag) return true;
        }
        return (flag == "--plot" && command.plot) || (flag == "--summary" && command.summary);
    };
    ParsedWords parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() > 1 && word[0] == '-') {
            std::string flag = word;
            std::string value;
            bool inline_value = false;
            size_t equals = word.find('=');
            if (equals != std::string::npos) {
                flag = word.substr(0, equals);
                value = word.substr(equals + 1);
                inline_value = true;
            }
            if (!known(flag)) {
                throw usage_error("unknown option " + flag + " for " + command.name);
            }
            if (!inline_value) {
                if (i + 1 >= words.size()) throw usage_error("option " + flag + " needs a value");
                value = words[++i];
            }
            if (value.empty()) throw usage_error("option " + flag + " needs a value");
            if (parsed.values.count(flag)) throw usage_error("option " + flag + " is given twice");
            parsed.values[flag] = value;
        } else {
            parsed.operands.push_back(word);
        }
    }
    if (parsed.operands.size() != command.operands.size()) {
        std::string expected;
        for (const auto& operand : command.operands) expected += (expected.empty() ? "" : " ") + operand;
        throw usage_error(command.name + " takes " + std::to_string(command.operands.size()) +
                          (command.operands.size() == 1 ? " file" : " files") + " (" + expected +
                          "), given " + std::to_string(parsed.operands.size()));
    }
    for (size_t a = 0; a < command.inputs.size(); ++a) {
        for (size_t b = a + 1; b < command.inputs.size(); ++b) {
            const auto& first = command.inputs[a];
            const auto& second = command.inputs[b];
            if (first.position == second.position && parsed.values.count(first.flag) &&
                parsed.values.count(second.flag)) {
                throw usage_error("options " + first.flag + " and " + second.flag +
                                  " cannot both be given");
            }
        }
    }
    return parsed;
}

korhost::Matrix read_matrix(const std::string& path) {
    korhost::Matrix matrix = read_csv_file(path).matrix;
    matrix.name = matrix_name_for(path);
    return matrix;
}

korhost::Matrix option_matrix(const Subcommand& command, const InputOption& option,
                              const std::string& text) {
    auto bad = [&](const std::string& what) {
        return UsageError("option " + option.flag + " needs " + what + ", not \"" + text + "\"",
                          command.usage);
    };
    korhost::Matrix matrix;
    switch (option.kind) {
    case ValueKind::Number: {
        double value;
        if (!parse_number(trim(text), &value)) throw bad("a number");
        matrix = korhost::Matrix::scalar(value);
        break;
    }
    case ValueKind::NumberRow:
    case ValueKind::NumberColumn: {
        std::vector<double> values;
        if (!parse_number_list(text, &values)) throw bad("numbers separated by commas");
        matrix = option.kind == ValueKind::NumberRow ? korhost::Matrix::row(values)
                                                     : korhost::Matrix::column(values);
        break;
    }
    case ValueKind::TextRow: {
        std::vector<std::string> texts;
        for (const auto& part : split_commas(text)) texts.push_back(trim(part));
        matrix = korhost::Matrix::text(1, static_cast<int32_t>(texts.size()), texts);
        break;
    }
    case ValueKind::CsvFile:
        return read_matrix(text);
    }
    std::string name = option.flag.substr(2);
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    matrix.name = name;
    return matrix;
}

}  // namespace

bool parse_number_list(const std::string& text, std::vector<double>* values) {
    values->clear();
    for (const auto& part : split_commas(text)) {
        double value;
        std::string field = trim(part);
        if (field.empty() || !parse_number(field, &value)) return false;
        values->push_back(value);
    }
    return !values->empty();
}

std::string matrix_name_for(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    return stem.empty() ? path : stem;
}

bool is_subcommand(const std::string& name) { return find_subcommand(name) != nullptr; }

std::string subcommand_usage(const std::string& name) {
    const Subcommand* command = find_subcommand(name);
    return command != nullptr ? command->usage : "";
}

std::vector<std::string> all_usage_lines() {
    std::vector<std::string> lines;
    for (const auto& command : subcommands()) lines.push_back(command.usage);
    lines.push_back("korcurve run SCRIPT");
    lines.push_back("korcurve [demo] [--plots DIR] [--examples DIR]");
    return lines;
}

std::vector<std::string> result_header(const std::string& routine, int result,
                                       const korhost::Matrix& matrix) {
    if (routine == "SPLINE" || routine == "SPLINEC" || routine == "SPLINEV") {
        if (result == 1) return {"x", "y"};
        if (result == 2 && matrix.columns == 9) return {"t", "ax", "bx", "cx", "dx", "ay", "by", "cy", "dy"};
        if (result == 2) return {"knot", "a", "b", "c", "d"};
        if (result == 3) return {"angle_first", "angle_last"};
    }
    if (routine == "TPSPLINE") {
        static const char* names[] = {"fitted", "coef", "leverage", "gcv"};
        if (result >= 1 && result <= 4) return {names[result - 1]};
    }
    if (routine == "TPSPLNEV" && result == 1) return {"value"};
    return {};
}

int run_subcommand(ModuleSession& session, const std::string& name,
                   const std::vector<std::string>& words) {
    const Subcommand* command = find_subcommand(name);
    if (command == nullptr) throw UsageError("unknown subcommand " + name, "");
    ParsedWords parsed = parse_words(*command, words);
    auto option_value = [&](const std::string& flag) -> const std::string* {
        auto found = parsed.values.find(flag);
        return found == parsed.values.end() ? nullptr : &found->second;
    };

    // Positions not given stay omitted; the list ends at the last position given.
    // Option values are checked before any file is read, so that a usage error is
    // reported as one.
    Inputs inputs(command->operands.size());
    for (const auto& option : command->inputs) {
        const std::string* text = option_value(option.flag);
        if (text == nullptr || option.kind == ValueKind::CsvFile) continue;
        korhost::Matrix matrix = option_matrix(*command, option, *text);
        if (inputs.size() < static_cast<size_t>(option.position)) inputs.resize(option.position);
        inputs[option.position - 1] = std::move(matrix);
    }
    for (size_t k = 0; k < command->operands.size(); ++k) inputs[k] = read_matrix(parsed.operands[k]);
    for (const auto& option : command->inputs) {
        const std::string* text = option_value(option.flag);
        if (text == nullptr || option.kind != ValueKind::CsvFile) continue;
        if (inputs.size() < static_cast<size_t>(option.position)) inputs.resize(option.position);
        inputs[option.position - 1] = read_matrix(*text);
    }

    const korhost::RoutineInfo& routine = session.routine(command->routine);
    if (static_cast<int>(inputs.size()) > routine.most_inputs) {
        throw CommandError("the module's " + routine.name + " takes at most " +
                           std::to_string(routine.most_inputs) + " inputs");
    }
    for (const auto& option : command->results) {
        if (option.result > routine.result_count) {
            throw CommandError("the module's " + routine.name + " has no result " + std::to_string(option.result));
        }
    }
    const std::string* plot_path = option_value("--plot");
    if (plot_path != nullptr && command->routine == "TPSPLINE" && inputs[0]->columns != 1 &&
        inputs[0]->columns != 2) {
        throw CommandError("--plot draws fits of one or two variables; " + parsed.operands[0] + " has " +
                           std::to_string(inputs[0]->columns) + " columns");
    }

    korhost::CallOutcome outcome = session.call(command->routine, inputs, std::cerr, std::cerr);

    for (size_t k = 0; k < command->results.size(); ++k) {
        const ResultOption& option = command->results[k];
        const std::string* path = option_value(option.flag);
        if (path == nullptr && k != 0) continue;
        if (outcome.results.size() < static_cast<size_t>(option.result)) {
            throw CommandError(command->routine + " returned no result " + std::to_string(option.result));
        }
        const korhost::Matrix& result = outcome.results[option.result - 1];
        std::vector<std::string> header = result_header(command->routine, option.result, result);
        if (path != nullptr) {
            write_csv_file(*path, result, header);
        } else {
            write_csv(std::cout, result, header);
            std::cout.flush();
        }
    }

    if (plot_path != nullptr) {
        std::vector<PlotPanel> panels;
        const std::string source = std::filesystem::path(parsed.operands.back()).filename().string();
        if (command->routine == "TPSPLINE") {
            panels.push_back(thin_plate_panel(session, "TPSPLINE fit of " + source, *inputs[0], *inputs[1],
                                              outcome.results.at(1), std::cerr));
            if (inputs.size() >= 3 && inputs[2] && inputs[2]->rows > 1) {
                panels.push_back(gcv_panel(*inputs[2], outcome.results.at(3), chosen_log_n_lambda(outcome)));
            }
        } else {
            panels.push_back(spline_panel(command->routine + " fit of " + source, *inputs[0],
                                          outcome.results.at(0)));
        }
        write_svg_file(*plot_path, panels);
    }

    if (const std::string* path = option_value("--summary")) {
        if (outcome.tables.empty()) {
            throw CommandError(command->routine + " wrote no summary table; " + *path + " was not written");
        }
        write_summary_csv(*path, outcome.tables.front());
    }
    return 0;
}

}  // namespace korcmd
