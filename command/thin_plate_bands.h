// Standard errors and pointwise bands of a thin-plate fit (tpspline --se, --level), at
// its data rows and at new points.  At row i the posterior variance of the fit is
// sigma^2 A_ii: A_ii is the leverage TPSPLINE returns for the row (a point observed r times has the weighted
// leverage of the merged point over r, each row's own diagonal element of the n x n
// influence matrix), and sigma^2 = RSS / tr(I - A) is the summary's "Sigma^2 Estimate".
// At new points (tpspline --at) the variance factor a(x0) is the command's own, from the
// design and the fit's lambda (command/smoothing/thin_plate_variance.h); it equals the
// leverage per row at a design point.  tpsplnev has the coefficients only, neither the
// responses (for sigma) nor lambda, so it gives no standard errors.
#pragma once

#include <iosfwd>

#include "command/bands.h"
#include "command/option_words.h"
#include "command/subcommand.h"
#include "command/value_table.h"
#include "korhost/korhost.h"

namespace korcmd {

// Appends se, lower, upper and leverage to the table of fitted values, one row per
// observation, from the outcome of a TPSPLINE call; throws CommandError when the call
// wrote no summary or left no residual degrees of freedom to estimate sigma.
void append_thin_plate_bands(const korhost::CallOutcome& outcome, const BandRequest& request, ValueTable* table);

// Appends se, lower and upper to the table of values at the new points `points`
// (rows x d, as given to TPSPLNEV) of the TPSPLINE fit of `design`; throws CommandError
// as append_thin_plate_bands does, or when the fit's lambda cannot be read.  A design
// point takes its row's leverage; a point within the kernel's cut-off of a design point,
// or where a tiny lambda leaves a(x0) below its own rounding, gets missing columns, with
// a note on `notes`.
void append_new_point_thin_plate_bands(const korhost::CallOutcome& outcome, const korhost::Matrix& design,
                                       const korhost::Matrix& points, const BandRequest& request,
                                       ValueTable* table, std::ostream& notes);

// Throws UsageError naming --se when --se comes to a subcommand that cannot give standard
// errors at new points; `new_points_option` names it (tpsplnev), null for none.
void refuse_new_point_bands(const Subcommand& command, const ParsedWords& parsed, const char* new_points_option);

}  // namespace korcmd
