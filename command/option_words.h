// Reading a subcommand's command line: files and options as its table row lists
// them, and the options' texts as the routine's argument matrices.  Hand-written
// rather than on an option library, so that every message and the usage line that
// follows it stay as they are (README.md, "The command line").
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "command/subcommand.h"

namespace korcmd {

struct ParsedWords {
    std::vector<std::string> operands;
    std::map<std::string, std::string> values;  // option flag -> its text
    std::set<std::string> switches;             // options without a value that were given

    const std::string* value(const std::string& flag) const {
        auto found = values.find(flag);
        return found == values.end() ? nullptr : &found->second;
    }
    bool has(const std::string& flag) const { return switches.count(flag) != 0; }
};

// Splits the words into files and options; throws UsageError for an unknown option,
// a missing or repeated value, the wrong number of files, and two options that fill
// the same argument.
ParsedWords parse_words(const Subcommand& command, const std::vector<std::string>& words);

// The option's text as a matrix, as its ValueKind says; throws UsageError when it does
// not read.  A matrix of numbers is named after the option (--delta: DELTA).
korhost::Matrix option_matrix(const Subcommand& command, const InputOption& option, const std::string& text);

// Puts every given option of numbers (Number, NumberRow, NumberColumn) at its
// argument, in the row's order.
void set_number_arguments(const Subcommand& command, const ParsedWords& parsed, Inputs* inputs);

// A CSV file as a matrix named after the file.
korhost::Matrix read_matrix(const std::string& path);

// Parses a comma-separated list of numbers ("." for missing); false when one is not a number.
bool parse_number_list(const std::string& text, std::vector<double>* values);

// A name for a matrix read from a file: the file's name without folder and extension.
std::string matrix_name_for(const std::string& path);

}  // namespace korcmd
