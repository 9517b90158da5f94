#include "command/thin_plate_bands.h"

#include <cmath>
#include <string>
#include <vector>

#include "command/errors.h"
#include "command/routine_arguments.h"

namespace korcmd {
namespace {

// sigma^2 from the summary: RSS over tr(I - A), the residual degrees of freedom.
double summary_sigma2(const korhost::CallOutcome& outcome) {
    if (outcome.tables.empty()) throw CommandError("--se: TPSPLINE wrote no summary table to take sigma from");
    double rss = -1.0, trace = 0.0;
    for (const korhost::SummaryRow& row : outcome.tables.front().rows) {
        if (row.label == "Residual Sum of Squares") rss = row.value;
        if (row.label == "Trace of (I-A)") trace = row.value;
    }
    const double sigma2 = rss / trace;
    if (!(rss >= 0.0) || !(trace > 0.0) || !std::isfinite(sigma2)) {
        throw CommandError("--se needs residual degrees of freedom (rows - df > 0) to estimate sigma; "
                           "smooth more (a larger --lambda)");
    }
    return sigma2;
}

}  // namespace

void append_thin_plate_bands(const korhost::CallOutcome& outcome, const BandRequest& request, ValueTable* table) {
    const double sigma2 = summary_sigma2(outcome);
    const std::vector<double>& leverage = outcome.results.at(kTpsplineLeverage).numbers;
    append_band_values(leverage, sigma2, request, table);
    table->append("leverage", ValueRole::Extra, leverage);
}

void refuse_new_point_bands(const Subcommand& command, const ParsedWords& parsed, const char* new_points_option) {
    if (new_points_option == nullptr || !parsed.has("--se")) return;
    throw UsageError(std::string("option --se gives standard errors at the data rows only; with ") +
                         new_points_option +
                         " (new points) they would need the fit's eigen-decomposition, which is not kept",
                     command.usage);
}

}  // namespace korcmd
