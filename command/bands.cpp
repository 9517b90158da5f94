/*
 * Reads the band options and turns one posterior variance factor per table row into a standard
 * error and two band limits. The request comes first, so a bad level stops the command before any
 * band is computed. The shorter append overload only looks up the name of the table's value column
 * and hands over to the longer one, which does the arithmetic and adds the three columns.
 */
#include "command/bands.h"

#include <cmath>
#include <string>

#include "command/csv.h"
#include "command/errors.h"
#include "command/smoothing/normal_quantile.h"

namespace korcmd {
namespace {

// The range is tested before the pairing with --se, so a bad level is reported first even when
// both rules are broken. The negated comparison also turns away NaN, which fails every ordering
// test.
double read_level(const Subcommand& command, const ParsedWords& parsed) {
    const std::string* text = parsed.value("--level");
    if (text == nullptr) return 0.95;
    std::vector<double> numbers;
    if (!parse_number_list(*text, &numbers) || numbers.size() != 1 || !(numbers[0] > 0.0 && numbers[0] < 1.0)) {
        throw UsageError("option --level " + printable(*text) +
                             ": give the band's level as a number between 0 and 1 (0.95 for 95%)",
                         command.usage);
    }
    if (!parsed.has("--se")) {
        throw UsageError("option --level goes with --se: it sets the level of the bands that --se adds",
                         command.usage);
    }
    return numbers[0];
}

bool usable(double x) { return std::isfinite(x) && !korhost::is_missing_value(x); }

}  // namespace

BandRequest read_band_request(const Subcommand& command, const ParsedWords& parsed) {
    BandRequest request;
    request.level = read_level(command, parsed);
    request.se = parsed.has("--se");
    return request;
}

void append_band_values(const std::vector<double>& factors, double sigma2, const BandRequest& request,
                        ValueTable* table) {
    append_band_values(factors, sigma2, request, table->find(ValueRole::Value)->name, "", table);
}

void append_band_values(const std::vector<double>& factors, double sigma2, const BandRequest& request,
                        const std::string& value_name, const std::string& suffix, ValueTable* table) {
    const ValueColumn* value = table->find(value_name);
    const size_t rows = table->rows();
    const double missing = korhost::missing_value();
    const double sigma = std::sqrt(sigma2);
    // The band is two-sided, so the part outside it is split between the tails: level 0.95 asks
    // for the 0.975 quantile, about 1.96.
    const double z = normal_quantile(0.5 + 0.5 * request.level);
    std::vector<double> se(rows, missing), lower(rows, missing), upper(rows, missing);
    for (size_t i = 0; i < rows; ++i) {
        const double y = value->values[i];
        // Skipping leaves the missing values the three vectors were filled with, so their rows
        // stay aligned with the table.
        if (!usable(factors[i]) || !usable(y)) continue;
        se[i] = sigma * std::sqrt(factors[i]);
        lower[i] = y - z * se[i];
        upper[i] = y + z * se[i];
    }
    // The value column is read through a pointer into the table, so every read is finished before
    // the first append changes the table.
    table->append("se" + suffix, ValueRole::Extra, std::move(se));
    table->append("lower" + suffix, ValueRole::Extra, std::move(lower));
    table->append("upper" + suffix, ValueRole::Extra, std::move(upper));
}

}  // namespace korcmd
