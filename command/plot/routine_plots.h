// Plots of routine results: a spline fit over its data, a thin-plate fit (curve or
// shaded surface, evaluated through TPSPLNEV), and GCV scores against log10(n*lambda).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>

#include "command/module_session.h"
#include "command/plot/svg_plot.h"

namespace korcmd {

// The most data points a plot draws one by one.
constexpr size_t kMostPlotPoints = 20000;

// The data's first two columns as points, thinned above kMostPlotPoints rows.
PlotSeries data_points(const korhost::Matrix& data);

// Data points (first two columns of `data`) and the fitted curve (n x 2) over them.  A
// curve that comes back to its start is drawn closed, with equal scales on both axes.
PlotPanel spline_panel(const std::string& title, const korhost::Matrix& data,
                       const korhost::Matrix& fitted,
                       const std::string& curve_label = "fitted spline");

// The fit of TPSPLINE with design `x`, responses `y` and coefficient vector `coef`:
// for one variable the curve over the data's range with the data, for two a shaded
// map of the surface over the data's range with the design points on it.
// Throws CommandError for other dimensions.
PlotPanel thin_plate_panel(ModuleSession& session, const std::string& title,
                           const korhost::Matrix& x, const korhost::Matrix& y,
                           const korhost::Matrix& coef, std::ostream& messages);

// GCV scores against the log10(n*lambda) values they were computed for; a dashed
// line marks the chosen value when it is known.
PlotPanel gcv_panel(const korhost::Matrix& log_n_lambda, const korhost::Matrix& gcv,
                    std::optional<double> chosen_log_n_lambda);

// log10(n*lambda) of the lambda a TPSPLINE summary table reports, when it has one.
std::optional<double> chosen_log_n_lambda(const korhost::CallOutcome& outcome);

}  // namespace korcmd
