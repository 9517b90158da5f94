/*
 * Reads six numbers from a TPSPLINE summary table, derives log10(n*lambda), the effective degrees
 * of freedom and the GCV score from them, and decides whether the chosen lambda lies at an end of
 * the search. The classification works on the summary alone, and the note is worded from its
 * result. An incomplete summary yields no end and so no note.
 */
#include "command/thin_plate_edge.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace korcmd {

namespace {

constexpr double kAtLowerEnd = 1e-6;        // in log10(n*lambda)
constexpr double kPolynomialExcess = 0.01;  // effective df beyond the polynomial part
constexpr double kInterpolates = 1e-6;      // tr(I - A) per unique point beyond the polynomial part


// The lower end of the search: n*lambda = sqrt(100 epsilon).
double lower_end() { return std::log10(std::sqrt(100.0 * DBL_EPSILON)); }

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

}  // namespace

ThinPlateSummary read_thin_plate_summary(const korhost::CallOutcome& outcome) {
    ThinPlateSummary summary;
    if (outcome.tables.empty()) return summary;
    for (const auto& row : outcome.tables.front().rows) {
        // Labels are compared exactly; a row with another label leaves the pointer null and is
        // skipped. Rows that never appear leave their field at 0, so callers look at found before
        // they trust the numbers.
        double* field = nullptr;
        if (row.label == "Number of Observations") field = &summary.observations;
        if (row.label == "Number of Unique Design Points") field = &summary.unique_points;
        if (row.label == "Dimension of Polynomial Space") field = &summary.polynomial;
        if (row.label == "GCV Estimate of Lambda") field = &summary.lambda;
        if (row.label == "Residual Sum of Squares") field = &summary.rss;
        if (row.label == "Trace of (I-A)") field = &summary.trace;
        if (field != nullptr) {
            *field = row.value;
            ++summary.found;
        }
    }
    return summary;
}

// Needs a positive n and lambda; thin_plate_search_end checks both before it gets here.
double thin_plate_log_n_lambda(const ThinPlateSummary& summary) {
    return std::log10(summary.observations * summary.lambda);
}

double thin_plate_effective_df(const ThinPlateSummary& summary) { return summary.observations - summary.trace; }

// Needs a trace other than 0. With n = 50, RSS = 2 and a trace of 40 the score is 100 / 1600 =
// 0.0625.
double thin_plate_gcv_score(const ThinPlateSummary& summary) {
    return summary.observations * summary.rss / (summary.trace * summary.trace);
}

namespace {

bool at_lower_end(const ThinPlateSummary& summary) {
    return std::fabs(thin_plate_log_n_lambda(summary) - lower_end()) <= kAtLowerEnd;
}

// With repeated design points tr(I - A) tends to n - unique points, not 0.
bool fit_interpolates(const ThinPlateSummary& summary) {
    // With 100 rows, 80 unique points and 3 polynomial terms, the repeats account for 20 of the
    // trace. A trace of 20.00005 leaves 5e-5, under the limit of 77 * 1e-6, so the fit counts as
    // interpolating.
    const double replicate_part = summary.observations - summary.unique_points;
    return summary.trace - replicate_part <= kInterpolates * (summary.unique_points - summary.polynomial);
}

}  // namespace

SearchEnd thin_plate_search_end(const korhost::CallOutcome& outcome) {
    const ThinPlateSummary summary = read_thin_plate_summary(outcome);
    // Six is the number of labels read_thin_plate_summary looks for; with fewer, a field may still
    // be its default 0. The negated tests refuse NaN as well.
    if (summary.found < 6 || !(summary.observations > 0) || !(summary.lambda > 0)) return SearchEnd::none;
    // Interpolation is tested first and wins where a fit meets both descriptions, as can happen
    // when the unique points are no more than the polynomial terms.
    if (at_lower_end(summary) || fit_interpolates(summary)) return SearchEnd::interpolation;
    // With 3 polynomial terms, 3.004 effective degrees of freedom are the smooth end and 3.2 are
    // not.
    if (thin_plate_effective_df(summary) - summary.polynomial < kPolynomialExcess) return SearchEnd::smooth;
    return SearchEnd::none;
}

std::string thin_plate_edge_note(const korhost::CallOutcome& outcome, int32_t lambda_count) {
    // A single value fixes lambda, so GCV made no choice to comment on. A count of 0 goes on,
    // because then the search chose.
    if (lambda_count == 1) return "";
    const SearchEnd end = thin_plate_search_end(outcome);
    if (end == SearchEnd::none) return "";
    const ThinPlateSummary summary = read_thin_plate_summary(outcome);
    const std::string df = fixed(thin_plate_effective_df(summary), 4);
    // SearchEnd::interpolation has two causes with different advice. When both hold, the fit gets
    // the lower-end text below.
    if (end == SearchEnd::interpolation && !at_lower_end(summary)) {
        return "korcurve: note: GCV's choice interpolates the data (effective degrees of freedom " + df + " of " +
               fixed(summary.unique_points, 0) + " unique points, log10(n*lambda) = " +
               fixed(thin_plate_log_n_lambda(summary), 4) +
               "): the score levels off towards interpolation, and TPSPLINE's search, whose range does not follow "
               "the design's units, ended on that level; a smoother fit may have a local minimum of the score above "
               "it: --lambda with a range of values and --gcv G.csv give the scores, and one --lambda value fits "
               "with it";
    }
    if (end == SearchEnd::interpolation) {
        // The lower end is a fixed n*lambda, not a df: with the design in small units it can
        // lie far from interpolation.
        return "korcurve: note: GCV's choice lies at the lower end of its search (log10(n*lambda) = " +
               fixed(thin_plate_log_n_lambda(summary), 4) + ", the smallest TPSPLINE tries; effective degrees of "
               "freedom " + df + " of " + fixed(summary.unique_points, 0) +
               " unique points): the score may fall further below it, so the choice is no proven minimum; --lambda "
               "with values of log10(n*lambda) below it gives the scores there";
    }
    return "korcurve: note: GCV's choice lies at the smooth end of its search (effective degrees of freedom " + df +
           ", the polynomial part's " + fixed(summary.polynomial, 0) + "): the fit is the least-squares polynomial";
}

void note_thin_plate_edge(const korhost::CallOutcome& outcome, int32_t lambda_count, std::ostream& err) {
    const std::string note = thin_plate_edge_note(outcome, lambda_count);
    if (!note.empty()) err << note << '\n';
}

}  // namespace korcmd
