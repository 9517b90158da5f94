// Standard errors and pointwise bands of a smoothing spline fit (--se, --level): the
// columns se, lower and upper added to the table of values, and leverage with
// --at-data.  The bands are Bayesian (Wahba 1983; Nychka 1988): f(x) has posterior
// variance sigma^2 a(x), sigma^2 = RSS / (n - tr A), and the band is the fit
// -+ z sd, z the normal quantile of the level (command/smoothing/posterior_variance.h;
// the request and the columns are shared with thin-plate fits, command/bands.h).
#pragma once

#include <string>
#include <vector>

#include "command/bands.h"
#include "command/option_words.h"
#include "command/smoothing/posterior_variance.h"
#include "command/smoothing/smoothing_problem.h"
#include "command/subcommand.h"
#include "command/value_table.h"
#include "korhost/korhost.h"

namespace korcmd {

// The posterior of the fit SPLINE makes of `data` (rows of x, y[, w]) with smooth value
// `smooth`; throws CommandError naming what the bands do not cover (too few points, no
// residual degrees of freedom).  With the smoothing line's `criterion` (null without),
// sigma takes rows - df and the RSS from it (take_criterion_sums), and so does the test
// for residual degrees of freedom.
PosteriorVariance fit_posterior(const korhost::Matrix& data, const SmoothingRequest& request, double smooth,
                                const CriterionValue* criterion);

// Appends se, lower and upper to each value column, at `points` (null: the table's
// point column; a periodic fit takes them modulo its period).  A parametric curve gets
// se_X, lower_X, upper_X per coordinate column X, each with its own sigma; y(x) gets se,
// lower and upper.  With `row_weights` (--at-data: one weight per row), leverage too.
// A missing value or point gives missing columns.
void append_band_columns(const PosteriorVariance& posterior, const BandRequest& request,
                         const std::vector<double>* points, const std::vector<double>* row_weights, ValueTable* table);

// The band's edges at the points x about the values y, for a plot.
void band_edges(const PosteriorVariance& posterior, const BandRequest& request, const std::vector<double>& x,
                const std::vector<double>& y, std::vector<double>* lower, std::vector<double>* upper);

}  // namespace korcmd
