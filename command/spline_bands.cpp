#include "command/spline_bands.h"

#include <cmath>

#include "command/csv.h"
#include "command/errors.h"
#include "command/smoothing/normal_quantile.h"

namespace korcmd {
namespace {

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

const char* posterior_refusal(int32_t code) {
    switch (code) {
    case kPosteriorPeriodic:
        return "--se is not available for periodic fits yet";
    case kPosteriorParametric:
        return "--se needs y as a function of x; it is not available for parametric curves";
    case kPosteriorTooFewKnots:
        return "--se needs at least 3 distinct x: the fit through 2 points is their line";
    default:
        return "--se needs residual degrees of freedom (rows - df > 0) to estimate sigma; "
               "smooth more (a larger --smooth)";
    }
}

bool usable(double x) { return std::isfinite(x) && !korhost::is_missing_value(x); }

}  // namespace

BandRequest read_band_request(const Subcommand& command, const ParsedWords& parsed) {
    BandRequest request;
    request.level = read_level(command, parsed);
    request.se = parsed.has("--se");
    return request;
}

PosteriorVariance fit_posterior(const korhost::Matrix& data, const SmoothingRequest& request, double smooth) {
    SmoothingProblem problem;
    std::string error;
    if (!build_smoothing_problem(data.numbers.data(), data.rows, data.columns, request, &problem, &error)) {
        throw CommandError("--se: " + error);
    }
    PosteriorVariance posterior;
    const int32_t code = prepare_posterior_variance(problem, smooth, &posterior);
    if (code != kPosteriorOk) throw CommandError(posterior_refusal(code));
    return posterior;
}

void append_band_columns(const PosteriorVariance& posterior, const BandRequest& request,
                         const std::vector<double>* row_weights, ValueTable* table) {
    const ValueColumn* point = table->find(ValueRole::Point);
    const ValueColumn* value = table->find(ValueRole::Value);
    const size_t rows = table->rows();
    const double missing = korhost::missing_value();
    const double sigma = std::sqrt(posterior.sigma2);
    const double z = normal_quantile(0.5 + 0.5 * request.level);
    std::vector<double> se(rows, missing), lower(rows, missing), upper(rows, missing), leverage(rows, missing);
    for (size_t i = 0; i < rows; ++i) {
        // No value (--extrapolate missing), no error of it.
        const double x = point->values[i];
        const double y = value->values[i];
        if (!usable(x) || !usable(y)) continue;
        const double factor = posterior_factor(posterior, x);
        se[i] = sigma * std::sqrt(factor);
        if (row_weights != nullptr) leverage[i] = (*row_weights)[i] * factor;
        lower[i] = y - z * se[i];
        upper[i] = y + z * se[i];
    }
    table->append("se", ValueRole::Extra, std::move(se));
    table->append("lower", ValueRole::Extra, std::move(lower));
    table->append("upper", ValueRole::Extra, std::move(upper));
    if (row_weights != nullptr) table->append("leverage", ValueRole::Extra, std::move(leverage));
}

void band_edges(const PosteriorVariance& posterior, const BandRequest& request, const std::vector<double>& x,
                const std::vector<double>& y, std::vector<double>* lower, std::vector<double>* upper) {
    ValueTable table;
    table.append("x", ValueRole::Point, x);
    table.append("y", ValueRole::Value, y);
    append_band_columns(posterior, request, nullptr, &table);
    *lower = table.find(std::string("lower"))->values;
    *upper = table.find(std::string("upper"))->values;
}

}  // namespace korcmd
