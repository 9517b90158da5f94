// What cubic and thin-plate fits share for --se and --level: the request, and the
// columns se, lower and upper built from the posterior variance factor a at each row of
// a table of values.  The bands are Bayesian (Wahba 1983; Nychka 1988): the value has
// posterior variance sigma^2 a, and the band is the value -+ z sd, z the normal quantile
// of the level.
#pragma once

#include <string>
#include <vector>

#include "command/option_words.h"
#include "command/subcommand.h"
#include "command/value_table.h"

namespace korcmd {

struct BandRequest {
    bool se = false;     // --se
    double level = 0.95; // --level, in (0, 1)
};

// Reads --se and --level; --level outside (0, 1), or without --se, throws UsageError.
BandRequest read_band_request(const Subcommand& command, const ParsedWords& parsed);

// Appends se, lower and upper about the table's value column, from `factors` (one per
// row) and sigma2; a missing factor or value gives missing columns on that row.
void append_band_values(const std::vector<double>& factors, double sigma2, const BandRequest& request,
                        ValueTable* table);

// The same about the value column named `value_name`, the new columns named se, lower
// and upper followed by `suffix` (a parametric curve has one set per coordinate).
void append_band_values(const std::vector<double>& factors, double sigma2, const BandRequest& request,
                        const std::string& value_name, const std::string& suffix, ValueTable* table);

}  // namespace korcmd
