/*
 * Turns the words after a subcommand's name into operands, option values and switches, and turns
 * option texts into the matrices a routine takes. What is allowed comes from the Subcommand passed
 * in, not from this code. parse_words reads all the words first and then checks them as a whole,
 * throwing a UsageError with the subcommand's usage at the first problem. set_number_arguments
 * works on its result, converting the numeric options through option_matrix; the other kinds of
 * option are left to the caller.
 */
#include "command/option_words.h"

#include <algorithm>
#include <filesystem>

#include "command/csv.h"
#include "command/errors.h"
#include "command/text.h"

namespace korcmd {
namespace {

// Options with a value are spread over three lists of the subcommand: inputs, results and outputs.
// A flag found in none of them, and not a switch, is unknown to read_option.
bool takes_value(const Subcommand& command, const std::string& flag) {
    for (const auto& option : command.inputs) {
        if (option.flag == flag) return true;
    }
    for (const auto& option : command.results) {
        if (option.flag == flag) return true;
    }
    return std::find(command.outputs.begin(), command.outputs.end(), flag) != command.outputs.end();
}

bool is_switch(const Subcommand& command, const std::string& flag) {
    return std::find(command.switches.begin(), command.switches.end(), flag) != command.switches.end();
}

// One option word (and the value after it when not inline); `at` moves past what it took.
void read_option(const Subcommand& command, const std::vector<std::string>& words, size_t* at, ParsedWords* parsed) {
    const std::string& word = words[*at];
    std::string flag = word;
    std::string value;
    bool inline_value = false;
    // Splits at the first equals sign, so --out=a=b.csv gives the flag --out and the value
    // a=b.csv.
    size_t equals = word.find('=');
    if (equals != std::string::npos) {
        flag = word.substr(0, equals);
        value = word.substr(equals + 1);
        inline_value = true;
    }
    // Switches come first because they must not swallow the next word, which may be an operand.
    // Repeating one is accepted, unlike an option with a value.
    if (is_switch(command, flag)) {
        if (inline_value) throw UsageError("option " + flag + " takes no value", command.usage);
        parsed->switches.insert(flag);
        return;
    }
    if (!takes_value(command, flag)) {
        throw UsageError("unknown option " + printable(flag) + " for " + command.name, command.usage);
    }
    if (!inline_value) {
        if (*at + 1 >= words.size()) throw UsageError("option " + flag + " needs a value", command.usage);
        // The next word is taken even if it starts with a dash, so that --slope -10,20 works.
        // Moving the caller's index keeps parse_words from reading the value again as an option.
        value = words[++*at];
    }
    if (value.empty()) throw UsageError("option " + flag + " needs a value", command.usage);
    if (parsed->values.count(flag)) throw UsageError("option " + flag + " is given twice", command.usage);
    parsed->values[flag] = value;
}

void check_operand_count(const Subcommand& command, const ParsedWords& parsed) {
    // A subcommand with a table operand reads all its matrices from one table when
    // columns are chosen.
    const bool single_table = !command.table_operand.empty() && (parsed.value("--x") || parsed.value("--y"));
    // By the help of tpspline, X.csv Y.csv are two files, while DATA.csv --x 1,2 --y 3 is one.
    const size_t wanted = single_table ? 1 : command.operands.size();
    if (parsed.operands.size() == wanted) return;
    std::string expected;
    if (single_table) {
        expected = command.table_operand;
    } else {
        for (const auto& operand : command.operands) expected += (expected.empty() ? "" : " ") + operand;
    }
    throw UsageError(command.name + " takes " + std::to_string(wanted) + (wanted == 1 ? " file" : " files") + " (" +
                         expected + "), given " + std::to_string(parsed.operands.size()),
                     command.usage);
}

// Several options may be different ways to fill the same argument of the routine, so only one of
// them can be given. Starting b after a compares each pair once. kNoArgument is excluded because
// options that fill no argument do not compete.
void check_one_option_per_argument(const Subcommand& command, const ParsedWords& parsed) {
    for (size_t a = 0; a < command.inputs.size(); ++a) {
        for (size_t b = a + 1; b < command.inputs.size(); ++b) {
            const auto& first = command.inputs[a];
            const auto& second = command.inputs[b];
            if (first.argument != kNoArgument && first.argument == second.argument &&
                parsed.values.count(first.flag) && parsed.values.count(second.flag)) {
                throw UsageError("options " + first.flag + " and " + second.flag + " cannot both be given",
                                 command.usage);
            }
        }
    }
}

// A path as the system would find it, for telling two names of one file apart.
std::string same_file_key(const std::string& path) {
    // Gives ./out.csv and out.csv the same key. weakly_canonical follows links in the part of the
    // path that exists and accepts a missing rest, as an output often does not exist yet. The path
    // is made absolute first, since a relative one with no existing part would stay relative. If
    // the system reports an error, the path is only tidied as text.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::filesystem::path(path).lexically_normal().string();
    const std::filesystem::path found = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : found.string();
}

// Each file written is named once, and none is a file read: two outputs on one path
// would leave only the last, and an output on an input would replace the data.
void check_distinct_files(const Subcommand& command, const ParsedWords& parsed) {
    std::vector<std::string> read;
    for (const std::string& operand : parsed.operands) read.push_back(operand);
    for (const auto& input : command.inputs) {
        const std::string* text = parsed.value(input.flag);
        if (text == nullptr) continue;
        // --at reads a file when there is one, else it is a list of numbers.
        std::error_code no_file;
        // The error argument makes a failed lookup count as no file, so a list such as 1,2,3 is
        // not refused here.
        const bool names_file = input.kind == ValueKind::CsvFile ||
                                (input.kind == ValueKind::PointsOrFile && std::filesystem::exists(*text, no_file));
        if (names_file) read.push_back(*text);
    }
    std::vector<std::string> read_keys;
    for (const std::string& path : read) {
        // A dash is left out here and among the outputs below, so it never counts as a clash.
        if (path != "-") read_keys.push_back(same_file_key(path));
    }
    std::vector<std::pair<std::string, std::string>> written;  // (key, the option)
    std::vector<std::string> flags;
    for (const auto& result : command.results) flags.push_back(result.flag);
    flags.insert(flags.end(), command.outputs.begin(), command.outputs.end());
    for (const std::string& flag : flags) {
        const std::string* path = parsed.value(flag);
        if (path == nullptr || *path == "-") continue;
        const std::string key = same_file_key(*path);
        for (const auto& other : written) {
            if (other.first != key) continue;
            throw UsageError("options " + other.second + " and " + flag + " name the same file, " + printable(*path) +
                                 "; each output needs a file of its own",
                             command.usage);
        }
        // Compares keys and not the words as typed, so data.csv with --out ./data.csv is refused
        // too.
        if (std::find(read_keys.begin(), read_keys.end(), key) != read_keys.end()) {
            throw UsageError("option " + flag + " names " + printable(*path) +
                                 ", a file this command reads; write the output to another file",
                             command.usage);
        }
        written.emplace_back(key, flag);
    }
}

}  // namespace

// A word of two or more characters starting with a dash is an option, and a lone dash is an
// operand. A file whose name starts with a dash therefore has to be given as ./-name.
ParsedWords parse_words(const Subcommand& command, const std::vector<std::string>& words) {
    ParsedWords parsed;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].size() > 1 && words[i][0] == '-') {
            read_option(command, words, &i, &parsed);
        } else {
            parsed.operands.push_back(words[i]);
        }
    }
    // Has to wait until all words are read, because --x or --y, which change the wanted count, may
    // follow the operands.
    check_operand_count(command, parsed);
    check_one_option_per_argument(command, parsed);
    check_distinct_files(command, parsed);
    return parsed;
}

korhost::Matrix read_matrix(const std::string& path) {
    korhost::Matrix matrix = read_csv_file(path).matrix;
    matrix.name = matrix_name_for(path);
    return matrix;
}

korhost::Matrix option_matrix(const Subcommand& command, const InputOption& option, const std::string& text) {
    // Builds the exception and leaves the throw to the caller, so that each use visibly ends the
    // case.
    auto bad = [&](const std::string& what) {
        return UsageError("option " + option.flag + " needs " + what + ", not \"" + printable(text) + "\"",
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
        // The text 10,20 becomes a matrix of 1 by 2 as a row and of 2 by 1 as a column.
        matrix = option.kind == ValueKind::NumberRow ? korhost::Matrix::row(values)
                                                     : korhost::Matrix::column(values);
        break;
    }
    case ValueKind::CsvFile:
        // Returns at once so that the matrix keeps the name taken from its file and does not get
        // the option's.
        return read_matrix(text);
    case ValueKind::Special:
    case ValueKind::PointsOrFile:
        // These kinds are not converted here: the matrix would carry nothing but its name.
        // set_number_arguments skips them before it calls this.
        break;
    }
    // Drops the two leading dashes, so --nout names its matrix NOUT; the flag must have at least
    // two characters.
    matrix.name = upper(option.flag.substr(2));
    return matrix;
}

// An option that was not given leaves its argument in inputs as it was.
void set_number_arguments(const Subcommand& command, const ParsedWords& parsed, Inputs* inputs) {
    for (const auto& option : command.inputs) {
        const std::string* text = parsed.value(option.flag);
        if (text == nullptr || option.kind == ValueKind::CsvFile || option.kind == ValueKind::Special ||
            option.kind == ValueKind::PointsOrFile) {
            continue;
        }
        set_argument(inputs, option.argument, option_matrix(command, option, *text));
    }
}

// Spaces around a number are allowed, so "1, 2.5" gives 1 and 2.5, but an empty field, as in 1,,2,
// fails the whole list. After a failure values may hold the numbers read before the bad field, so
// it is to be used only when the result is true.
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
    // Only the last extension goes: data/run.1.csv gives run.1. A path with no file name, such as
    // one ending in a slash, is used whole so that the name is not empty.
    std::string stem = std::filesystem::path(path).stem().string();
    return stem.empty() ? path : stem;
}

}  // namespace korcmd
