// The loaded korcurve module as the command uses it: where to find it, calling its
// routines by name, and reporting what a call says (messages, notes, summary tables).
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

using Inputs = std::vector<std::optional<korhost::Matrix>>;

// The folder that holds the running program.
std::string program_directory(const char* argv0);

// The module to load: the --module option, else $KORCURVE_MODULE, else the module
// file next to the program.
std::string find_module(const std::string& option, const std::string& program_dir);

// The sample data: the --examples option, else examples/ next to the program, else
// the source tree's examples/ the build was made from.
std::string find_examples(const std::string& option, const std::string& program_dir);

class ModuleSession {
public:
    explicit ModuleSession(std::string module_path);
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    const std::string& module_path() const { return module_path_; }
    // The host with the module loaded; throws CommandError when it does not load.
    korhost::Host& host();
    // A routine of the module's table; throws CommandError when there is none.
    const korhost::RoutineInfo& routine(const std::string& name);

    // Calls a routine.  Messages and notes go to `messages`, summary tables to
    // `tables`.  Throws RoutineError when the routine returns a code other than 0 and
    // CommandError when the host refuses the call.
    korhost::CallOutcome call(const std::string& name, const Inputs& inputs,
                              std::ostream& messages, std::ostream& tables);

private:
    std::string module_path_;
    std::unique_ptr<korhost::Host> host_;
};

// A summary table as lines of label and value.
void print_summary_table(std::ostream& out, const korhost::SummaryTable& table);
// Writes the table as CSV: label, value.
void write_summary_csv(const std::string& path, const korhost::SummaryTable& table);

}  // namespace korcmd
