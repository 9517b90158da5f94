// Whether GCV's choice of lambda in a TPSPLINE fit lies at an end of its search
// interval, read from the fit's summary table, and the note that says so.  A choice at
// an end is no proven minimum of the criterion: toward interpolation the score may fall
// further below the interval, and at the smooth end the fit is the polynomial part
// alone.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "korhost/korhost.h"

namespace korcmd {

enum class SearchEnd { none, interpolation, smooth };

// The numbers of a TPSPLINE summary table that the notes and the fit report use; found
// counts the rows read (0 when the call wrote no summary).
struct ThinPlateSummary {
    double observations = 0;
    double unique_points = 0;
    double polynomial = 0;
    double lambda = 0;
    double rss = 0;
    double trace = 0;  // tr(I - A)
    int found = 0;
};

ThinPlateSummary read_thin_plate_summary(const korhost::CallOutcome& outcome);

// log10(n*lambda) of the chosen lambda.
double thin_plate_log_n_lambda(const ThinPlateSummary& summary);

// The effective degrees of freedom tr A = n - tr(I - A).
double thin_plate_effective_df(const ThinPlateSummary& summary);

// The GCV score at the chosen lambda, n * RSS / tr(I - A)^2 (the search's criterion).
double thin_plate_gcv_score(const ThinPlateSummary& summary);

// The end of the search at which the chosen lambda lies, from the summary table of a
// TPSPLINE call; none when the call wrote no summary.
//  - interpolation: log10(n*lambda) lies within 1e-6 of the interval's lower end,
//    log10(sqrt(100 * epsilon)); the golden section ends within about 1e-8 of an end
//    it runs into.  Or the fit interpolates: tr(I - A), less the part of repeated
//    design points (n - unique points), is below 1e-6 of the unique points beyond the
//    polynomial part.  With the design in large units the score
//    levels off at its limit for interpolation over many decades of lambda above the
//    lower end, and the golden section can end anywhere on that level, beside a local
//    minimum among smoother fits.
//  - smooth: the effective degrees of freedom exceed those of the polynomial part by
//    less than 0.01.  The interval's upper end, 2 log10(s_1) + 4, is not in the summary;
//    there each eigen-direction keeps at most 1e-4 of its degree of freedom, so the
//    excess is 1e-4 times sum s_i^2 / s_1^2 (about 1 to 15 for designs in 1 to 3
//    variables), and an excess below 0.01 is the polynomial fit in all but name.
SearchEnd thin_plate_search_end(const korhost::CallOutcome& outcome);

// The note for a fit whose lambda GCV chose (lambda_count, the number of log10(n*lambda)
// values given, is not 1) at an end of its search, one line without a newline; empty
// otherwise.
std::string thin_plate_edge_note(const korhost::CallOutcome& outcome, int32_t lambda_count);

// Writes the note, when there is one, as a line on `err`.
void note_thin_plate_edge(const korhost::CallOutcome& outcome, int32_t lambda_count, std::ostream& err);

}  // namespace korcmd
