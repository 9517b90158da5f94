#include "command/spline_bands.h"

#include <cmath>

#include "command/csv.h"
#include "command/curve_values.h"
#include "command/errors.h"

namespace korcmd {
namespace {

const char* posterior_refusal(int32_t code) {
    switch (code) {
    case kPosteriorTooFewKnots:
        return "--se needs at least 3 distinct x: the fit through 2 points is their line";
    default:
        return "--se needs residual degrees of freedom (rows - df > 0) to estimate sigma; "
               "smooth more (a larger --smooth)";
    }
}

bool usable(double x) { return std::isfinite(x) && !korhost::is_missing_value(x); }

}  // namespace

PosteriorVariance fit_posterior(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                                const CriterionValue* criterion) {
    SmoothingProblem problem;
    std::string error;
    if (!build_smoothing_problem(data.numbers.data(), data.rows, data.columns, request, &problem, &error)) {
        throw CommandError("--se: " + error);
    }
    PosteriorVariance posterior;
    int32_t code = prepare_posterior_variance(problem, fitted_smooth_value(problem, smooth), &posterior);
    // The criterion's rows - df decides: near interpolation the posterior's own sum of
    // leverages may round to the rows or past them.
    const bool criterion_has_residual_df = criterion != nullptr && criterion->residual_df > 0.0;
    if (code == kPosteriorNoResidualDf && criterion_has_residual_df) code = kPosteriorOk;
    if (code != kPosteriorOk) throw CommandError(posterior_refusal(code));
    if (criterion_has_residual_df) take_criterion_sums(*criterion, &posterior);
    return posterior;
}

namespace {

// A row's weight as SPLINE counts it: a missing or negative weight as 0 (the row is left
// out of the fit, and its value does not move the curve).
double weight_counted(double weight) { return korhost::is_missing_value(weight) || !(weight > 0.0) ? 0.0 : weight; }

}  // namespace

void append_band_columns(const PosteriorVariance& posterior, const BandRequest& request,
                         const std::vector<double>* points, const std::vector<double>* row_weights, ValueTable* table) {
    const std::vector<double>& at = points != nullptr ? *points : table->find(ValueRole::Point)->values;
    std::vector<std::string> values;
    for (const ValueColumn& column : table->columns) {
        if (column.role == ValueRole::Value) values.push_back(column.name);
    }
    const ValueColumn* first_value = table->find(values.front());
    const size_t rows = table->rows();
    const double missing = korhost::missing_value();
    const double first = posterior.u.front();
    const double last = posterior.u.back();
    std::vector<double> factors(rows, missing), leverage(rows, missing);
    for (size_t i = 0; i < rows; ++i) {
        // No value (--extrapolate missing), no error of it.
        const double x = at[i];
        if (!usable(x) || !usable(first_value->values[i])) continue;
        factors[i] = posterior_factor(posterior, posterior.periodic ? wrap_into_period(x, first, last) : x);
        if (row_weights != nullptr) leverage[i] = weight_counted((*row_weights)[i]) * factors[i];
    }
    // One set of columns per coordinate, named after it on a curve.
    for (size_t c = 0; c < values.size(); ++c) {
        const std::string suffix = posterior.coordinates == 1 ? std::string() : "_" + values[c];
        append_band_values(factors, posterior.sigma2[c], request, values[c], suffix, table);
    }
    if (row_weights != nullptr) table->append("leverage", ValueRole::Extra, std::move(leverage));
}

void band_edges(const PosteriorVariance& posterior, const BandRequest& request, const std::vector<double>& x,
                const std::vector<double>& y, std::vector<double>* lower, std::vector<double>* upper) {
    ValueTable table;
    table.append("x", ValueRole::Point, x);
    table.append("y", ValueRole::Value, y);
    append_band_columns(posterior, request, nullptr, nullptr, &table);
    *lower = table.find(std::string("lower"))->values;
    *upper = table.find(std::string("upper"))->values;
}

}  // namespace korcmd
