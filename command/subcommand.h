// One row of the subcommand table: a subcommand's name, the routine it calls, its
// files and options, its usage and help, and the function that runs it.  Each
// subcommand's row, help and run steps live in a file of their own
// (spline_command.cpp, splinev_command.cpp, tpspline_command.cpp,
// tpsplnev_command.cpp); subcommands.cpp holds the table; option_words.cpp reads the
// words of a command line into ParsedWords.
#pragma once

#include <string>
#include <vector>

#include "command/module_session.h"

namespace korcmd {

// How an option's text becomes a matrix.
enum class ValueKind {
    Number,        // one number: 1 x 1
    NumberRow,     // numbers separated by commas: 1 x k
    NumberColumn,  // numbers separated by commas: k x 1
    CsvFile,       // a CSV file
    Special,       // read by the subcommand itself
    PointsOrFile,  // read by the subcommand itself: a file where one exists, else numbers
};

// The argument an option fills, 0-based (the routine's enum of routine_arguments.h).
constexpr int kNoArgument = -1;  // the option fills no argument by itself (--x, --y, --w)

struct InputOption {
    std::string flag;
    int argument;  // kNoArgument or the routine's argument position
    ValueKind kind;
};

struct ResultOption {
    std::string flag;
    int result;  // the routine's result position (its enum), 0-based
};

struct ParsedWords;

struct Subcommand {
    std::string name;
    std::string routine;
    std::vector<std::string> operands;  // CSV files for argument positions 0, 1, ...
    std::vector<InputOption> inputs;
    std::vector<ResultOption> results;  // the first names the file of the first result
    std::vector<std::string> switches;  // options without a value
    std::vector<std::string> outputs;   // further options naming a file to write (--plot)
    // With --x or --y, the one table the files are read from instead ("DATA.csv");
    // empty when the subcommand always reads its operands.
    std::string table_operand;
    std::string usage;
    // The full help: usage, then every option with its meaning, unit, default and words.
    std::string (*help)(const Subcommand& command);
    // Runs the subcommand on the words of its command line; returns the exit status.
    // Throws UsageError, CommandError or RoutineError.
    int (*run)(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed);
};

// The rows, one function each (subcommands.cpp puts them in the table).
const Subcommand& spline_subcommand();
const Subcommand& splinec_subcommand();
const Subcommand& splinev_subcommand();
const Subcommand& tpspline_subcommand();
const Subcommand& tpsplnev_subcommand();

// The help's frame: the usage line, `body`, then what every subcommand shares (output
// files, exit status).
std::string help_page(const Subcommand& command, const std::string& body);

// Writes a result to `path`, or to standard output when `path` is null.
void write_result(const std::string* path, const korhost::Matrix& result, const std::vector<std::string>& header);

// Puts `matrix` at argument `position`, making room for it.
void set_argument(Inputs* inputs, int position, korhost::Matrix matrix);

// The file's name without its folder.
std::string file_name(const std::string& path);

}  // namespace korcmd
