// Runs korcurve scripts: variables hold host matrices, `call` statements and
// function calls reach the module's routines through its routine table.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "command/module_session.h"
#include "command/script/script_builtins.h"
#include "command/script/script_syntax.h"

namespace korcmd {

class Interpreter {
public:
    // `folder` is where relative names of files to read are tried when not found as given.
    Interpreter(ModuleSession& session, std::string folder, std::ostream& out, std::ostream& err);

    // Runs the statements in order; throws ScriptError at the first failure (a routine
    // that returns a code other than 0 included, after its messages are reported).
    void run(const std::vector<Statement>& statements);

    const korhost::Matrix* variable(const std::string& name) const;

private:
    void execute(const Statement& statement);
    void call_statement(const Statement& statement);
    // Keeps what fitinfo needs of a SPLINE, SPLINEC or TPSPLINE call.
    void remember_fit(const std::string& routine, const Inputs& inputs, const korhost::CallOutcome& outcome);
    void print_statement(const Statement& statement);
    korhost::Matrix evaluate(const Expr& expr);
    korhost::Matrix function_call(const Expr& expr);
    korhost::Matrix binary(const std::string& op, SourcePosition where, const korhost::Matrix& left,
                           const korhost::Matrix& right);
    korhost::Matrix negate(korhost::Matrix value, int times, SourcePosition where);
    korhost::Matrix select(const Expr& expr);
    void assign(const std::string& name, korhost::Matrix value);

    ModuleSession& session_;
    BuiltinContext builtins_;
    std::ostream& out_;
    std::ostream& err_;
    std::map<std::string, korhost::Matrix> variables_;  // keyed by the upper-case name
};

// Runs the script in `path` ("-" reads standard input).  Reports faults as
// "FILE:LINE:COLUMN: error: ..." on `err` and returns the exit status.
int run_script_file(ModuleSession& session, const std::string& path, std::ostream& out,
                    std::ostream& err);

// Runs script text; `source` names it in messages.
int run_script_text(ModuleSession& session, const std::string& text, const std::string& source,
                    const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace korcmd
