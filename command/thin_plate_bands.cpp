/*
 * Turns the outcome of a TPSPLINE call into standard errors: sigma^2 comes from the summary rows,
 * a variance factor per row comes from elsewhere, and append_band_values joins the two. At the
 * data rows the factor is the routine's leverage. At new points it is the leverage again on an
 * exact match with a design row, and otherwise a computed value or a missing one. Both entry
 * points read sigma^2 first, which also establishes that a summary table exists.
 */
#include "command/thin_plate_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "command/csv.h"
#include "command/errors.h"
#include "command/routine_arguments.h"
#include "command/smoothing/thin_plate_variance.h"

namespace korcmd {
namespace {

// sigma^2 from the summary: RSS over tr(I - A), the residual degrees of freedom.
double summary_sigma2(const korhost::CallOutcome& outcome) {
    if (outcome.tables.empty()) throw CommandError("--se: TPSPLINE wrote no summary table to take sigma from");
    // Both start values fail the check below, so a summary that lacks either row ends in the same
    // error as a fit without residual degrees of freedom. With both rows present, an RSS of 12 and
    // a trace of 48 give sigma^2 = 0.25.
    double rss = -1.0, trace = 0.0;
    for (const korhost::SummaryRow& row : outcome.tables.front().rows) {
        if (row.label == "Residual Sum of Squares") rss = row.value;
        if (row.label == "Trace of (I-A)") trace = row.value;
    }
    const double sigma2 = rss / trace;
    // The comparisons are negated so that NaN is refused too; rss < 0.0 would let it pass.
    if (!(rss >= 0.0) || !(trace > 0.0) || !std::isfinite(sigma2)) {
        throw CommandError("--se needs residual degrees of freedom (rows - df > 0) to estimate sigma; "
                           "smooth more (a larger --lambda)");
    }
    return sigma2;
}

// n * lambda of the fit: the summary's lambda times the number of rows.
double summary_n_lambda(const korhost::CallOutcome& outcome, int32_t rows) {
    // Reads the first table without checking that there is one, so summary_sigma2 has to run
    // before this.
    for (const korhost::SummaryRow& row : outcome.tables.front().rows) {
        if (row.label == "GCV Estimate of Lambda") return row.value * rows;
    }
    throw CommandError("--se: TPSPLINE's summary table holds no lambda");
}

// A factor whose rounding bound exceeds this fraction of it is not written (a standard
// error to about 5e-4).
constexpr double kFactorAccuracy = 1e-3;

// The row of the design at exactly x0, or -1.
int64_t design_row_at(const korhost::Matrix& design, const double* x0) {
    const size_t d = static_cast<size_t>(design.columns);
    for (size_t i = 0; i < static_cast<size_t>(design.rows); ++i) {
        // The coordinates must be equal bit for value, with no tolerance, and the first of several
        // repeated rows is taken. Row i starts at i * d because the matrix is stored by rows.
        if (std::equal(x0, x0 + d, design.numbers.data() + i * d)) return static_cast<int64_t>(i);
    }
    return -1;
}

// Points left without a standard error, by cause.
struct UnresolvedPoints {
    int64_t within_cutoff = 0;  // closer to a design point than the kernel's cut-off
    int64_t rounded_away = 0;   // a(x0) below the rounding of its computation
};

void note_unresolved_points(const UnresolvedPoints& left, int64_t points, double n_lambda, std::ostream& notes) {
    if (left.within_cutoff > 0) {
        notes << "korcurve: note: no standard error at " << left.within_cutoff << " of the " << points
              << " new points: they lie closer to a design point than 1e-4 (a squared distance below 1e-8 in the "
                 "design's units) without being one; TPSPLINE takes the kernel there as 0, and the posterior "
                 "variance is not defined\n";
    }
    if (left.rounded_away > 0) {
        notes << "korcurve: note: no standard error at " << left.rounded_away << " of the " << points
              << " new points: at log10(n lambda) = " << format_number(std::log10(n_lambda))
              << " the fit nearly interpolates, and near the design its posterior variance is below the rounding "
                 "of its computation; a larger --lambda gives them\n";
    }
}

}  // namespace

void append_new_point_thin_plate_bands(const korhost::CallOutcome& outcome, const korhost::Matrix& design,
                                       const korhost::Matrix& points, const BandRequest& request,
                                       ValueTable* table, std::ostream& notes) {
    // Throws when the outcome has no summary table, which summary_n_lambda below relies on.
    const double sigma2 = summary_sigma2(outcome);
    ThinPlateVariance fit;
    const int32_t code = prepare_thin_plate_variance(design.numbers.data(), design.rows, design.columns,
                                                     summary_n_lambda(outcome, design.rows), &fit);
    if (code == kThinPlateVarianceSingular) {
        throw CommandError("--se at new points: the fit's projected system is not positive definite in "
                           "double precision; no standard errors written");
    }
    if (code != kThinPlateVarianceOk) {
        throw CommandError("--se at new points: the design or the summary's lambda does not describe a fit "
                           "(code " + std::to_string(code) + ")");
    }
    // At a design point a(x0) is the row's leverage, which TPSPLINE returns exactly; the
    // kriging form would cancel there as lambda shrinks.
    const std::vector<double>& leverage = outcome.results.at(kTpsplineLeverage).numbers;
    std::vector<double> factors(static_cast<size_t>(points.rows));
    const size_t d = static_cast<size_t>(points.columns);
    UnresolvedPoints left;
    for (size_t i = 0; i < factors.size(); ++i) {
        const double* x0 = points.numbers.data() + i * d;
        // The exact match is tried before the cut-off test: a design point is at distance 0 from
        // itself, below the cut-off, and would otherwise lose the standard error that its leverage
        // gives.
        const int64_t row = design_row_at(design, x0);
        if (row >= 0) {
            factors[i] = leverage[static_cast<size_t>(row)];
            continue;
        }
        // Here the point is near a design point but not on it; the factor stays missing and the
        // count goes into the note.
        if (within_kernel_cutoff(fit, x0)) {
            factors[i] = korhost::missing_value();
            ++left.within_cutoff;
            continue;
        }
        double rounding = 0.0;
        factors[i] = thin_plate_variance_factor(fit, x0, &rounding);
        // A factor of 0.02 is kept while its rounding bound is at most 2e-5. Written as a
        // negation, the test also drops a factor or a bound that is NaN.
        if (!(rounding <= kFactorAccuracy * factors[i])) {
            factors[i] = korhost::missing_value();
            ++left.rounded_away;
        }
    }
    // One note per cause after the loop, however many points are affected.
    note_unresolved_points(left, points.rows, fit.n_lambda, notes);
    append_band_values(factors, sigma2, request, table);
}

void append_thin_plate_bands(const korhost::CallOutcome& outcome, const BandRequest& request, ValueTable* table) {
    const double sigma2 = summary_sigma2(outcome);
    const std::vector<double>& leverage = outcome.results.at(kTpsplineLeverage).numbers;
    append_band_values(leverage, sigma2, request, table);
    // The leverage goes in unscaled, without sigma^2, after the band columns.
    table->append("leverage", ValueRole::Extra, leverage);
}

void refuse_new_point_bands(const Subcommand& command, const ParsedWords& parsed, const char* new_points_option) {
    // A null option name marks a subcommand this refusal does not concern, so --se passes through
    // untouched.
    if (new_points_option == nullptr || !parsed.has("--se")) return;
    throw UsageError(std::string("option --se is not taken by ") + new_points_option +
                         ": the coefficients hold neither the responses (for sigma) nor lambda; "
                         "tpspline DATA --se --at NEW.csv gives standard errors at new points",
                     command.usage);
}

}  // namespace korcmd
