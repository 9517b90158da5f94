// The functions built into the script language: read, write, nrow, ncol, sin, cos,
// exp, log, sqrt, abs, t, plot, gcvsmooth, dfsmooth, fitinfo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/module_session.h"
#include "command/script/script_lexer.h"
#include "korhost/korhost.h"

namespace korcmd {

// The script's last fit, for fitinfo: the routine (SPLINE, SPLINEC or TPSPLINE; empty
// before the first), its arguments as the routine left them and its summary tables.
struct ScriptFit {
    std::string routine;
    Inputs inputs;
    std::vector<korhost::SummaryTable> tables;
};

struct BuiltinContext {
    std::string script_folder;  // relative file names that are not found here are tried there
    ScriptFit last_fit;
};

// True when `name` (in any letter case) is a built-in function.
bool is_builtin(const std::string& name);

// Calls a built-in function; an omitted argument is std::nullopt.  Throws ScriptError
// at `where` for wrong arguments, and CommandError for files that cannot be read or
// written.  Functions that produce nothing return an empty matrix.
korhost::Matrix call_builtin(const std::string& name,
                             const std::vector<std::optional<korhost::Matrix>>& arguments,
                             SourcePosition where, const BuiltinContext& context);

// Shape as "r x c".
std::string shape_text(const korhost::Matrix& m);

}  // namespace korcmd
