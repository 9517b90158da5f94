// The points at which a fit's values are wanted, and which values: --at (a list of
// numbers or a file), --deriv and --extrapolate of spline and splinec, and the --at
// file of tpspline.  A fault in any of them is a usage error (exit status 2) naming
// the option, raised before any output is written.
#pragma once

#include <string>
#include <vector>

#include "command/csv.h"
#include "command/option_words.h"

namespace korcmd {

struct ValueRequest {
    const std::string* at = nullptr;  // --at: null when not given
    int deriv = 0;                    // --deriv 0, 1 or 2
    bool missing_beyond = false;      // --extrapolate missing (linear is the default)
};

// Reads --at, --deriv and --extrapolate (and refuses --at with --at-data, and
// --extrapolate without --at); throws UsageError.
ValueRequest read_value_options(const Subcommand& command, const ParsedWords& parsed);

// The column of a points table that holds one-variable points: the one named `name`,
// else its only column (R's row names are never points).  Throws UsageError naming
// `option` when there is neither.
int points_column(const Subcommand& command, const std::string& option, const CsvTable& table,
                  const std::string& name);

// The points of `--at TEXT`: numbers separated by commas, or a file whose column named
// `name` (or its only column) holds them, in the file's order.  Throws UsageError for
// text or a missing value among them; CommandError for a file that cannot be read.
std::vector<double> read_value_points(const Subcommand& command, const std::string& text, const std::string& name);

// The points of a file for a fit of several variables: the columns named as the
// design's (`names`), else all of a file with exactly that many columns.  Throws
// UsageError naming `option` for text or a missing value among them.
korhost::Matrix read_design_points(const Subcommand& command, const std::string& option, const CsvTable& table,
                                   const std::vector<std::string>& names);

// The chosen columns of a points table must hold numbers; throws UsageError naming
// `option`, the file's line and the column of the first text or missing value.
void check_point_columns(const Subcommand& command, const std::string& option, const CsvTable& table,
                         const std::vector<int>& columns);

}  // namespace korcmd
