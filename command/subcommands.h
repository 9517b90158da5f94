// One subcommand per routine: options become the routine's argument positions, CSV
// files become matrices, results are written as CSV and drawn as SVG.
#pragma once

#include <string>
#include <vector>

#include "command/module_session.h"

namespace korcmd {

// True when `name` is one of the routine subcommands.
bool is_subcommand(const std::string& name);

// Runs subcommand `name` with the words that follow it; returns the exit status.
// Throws UsageError, CommandError or RoutineError.
int run_subcommand(ModuleSession& session, const std::string& name,
                   const std::vector<std::string>& words);

// The usage line of a subcommand, and the lines of all of them.
std::string subcommand_usage(const std::string& name);
std::vector<std::string> all_usage_lines();

// The full help of a subcommand: usage, then every option with its meaning, unit,
// default and allowed words.
std::string subcommand_help(const std::string& name);

// The column names written above a routine's result k (1-based).
std::vector<std::string> result_header(const std::string& routine, int result,
                                       const korhost::Matrix& matrix);

// Parses a comma-separated list of numbers ("." for missing); false when one is not a number.
bool parse_number_list(const std::string& text, std::vector<double>* values);

// A name for a matrix read from a file: the file's name without folder and extension.
std::string matrix_name_for(const std::string& path);

}  // namespace korcmd
