// The subcommands of the korcurve command, one per routine: options become the
// routine's arguments, CSV files become matrices, results are written as CSV and drawn
// as SVG.  The table of rows (subcommand.h) is the one place that lists them.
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

}  // namespace korcmd
