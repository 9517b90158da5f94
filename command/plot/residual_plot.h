// The residual plot of a fit (--residual-plot FILE.svg): the residuals y - f(x) of the
// rows used against x (each design variable of a thin-plate fit) and against the fitted
// values, panels side by side, each with the zero line.  A trend against x says the curve is too smooth there; a funnel
// against the fitted values says the spread grows with the level.
#pragma once

#include <string>
#include <vector>

#include "command/plot/svg_plot.h"

namespace korcmd {

// What the residuals are drawn against: a name for the axis and one value per row.
struct ResidualAxis {
    std::string name;
    std::vector<double> values;
};

struct ResidualData {
    std::string title;   // of the fit, at the head of each panel's title
    std::string y_name;  // the response's name
    std::vector<double> residual;     // one per row used
    std::vector<ResidualAxis> against;  // x (or each design variable), then the fitted values
};

// One panel per axis; above kMostPlotPoints rows every k-th row is drawn, as for the data.
std::vector<PlotPanel> residual_panels(const ResidualData& data);

// Writes them; throws CommandError when the file cannot be written.
void write_residual_plot(const std::string& path, const ResidualData& data);

}  // namespace korcmd
