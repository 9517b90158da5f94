/*
 * Turns a fit's residuals into one scatter panel for each axis they are compared with and hands
 * the panels on to be written as an SVG file. The points of a panel go through data_points, so
 * large fits are thinned just as the data of a spline plot are. A grey line at zero follows when
 * the axis has a finite value to stretch it over.
 */
#include "command/plot/residual_plot.h"

#include <algorithm>
#include <cmath>

#include "command/plot/routine_plots.h"

namespace korcmd {
namespace {

// (against, residual) as a two-column matrix, for the data's thinning.
korhost::Matrix pairs(const std::vector<double>& against, const std::vector<double>& residual) {
    // Row i takes its two numbers from the same index, so against must hold at least as many
    // values as residual.
    std::vector<double> numbers;
    numbers.reserve(2 * residual.size());
    for (size_t i = 0; i < residual.size(); ++i) {
        numbers.push_back(against[i]);
        numbers.push_back(residual[i]);
    }
    return korhost::Matrix::numeric(static_cast<int32_t>(residual.size()), 2, std::move(numbers));
}

// The horizontal line y = 0 across the finite range of `against`.
PlotSeries zero_line(const std::vector<double>& against) {
    // The bounds start crossed, so low stays above high when no value is finite, and the line is
    // then returned empty.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (double v : against) {
        if (!std::isfinite(v) || korhost::is_missing_value(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    PlotSeries line;
    line.kind = PlotSeries::Line;
    line.color = "#555555";
    if (low <= high) {
        line.x = {low, high};
        line.y = {0.0, 0.0};
    }
    return line;
}

PlotPanel residual_panel(const std::string& title, const std::string& against_name, const std::string& y_name,
                         const std::vector<double>& against, const std::vector<double>& residual) {
    PlotPanel panel;
    panel.title = title;
    panel.x_label = against_name;
    panel.y_label = "residual " + y_name + " - fitted";
    PlotSeries points = data_points(pairs(against, residual));
    // Swaps the leading "data" and keeps the thinning note: "data: 1 row in 2 of 30000" becomes
    // "residuals: 1 row in 2 of 30000".
    points.label = points.label == "data" ? "residuals" : "residuals" + points.label.substr(4);
    panel.series.push_back(std::move(points));
    PlotSeries zero = zero_line(against);
    if (!zero.x.empty()) panel.series.push_back(std::move(zero));
    return panel;
}

}  // namespace

std::vector<PlotPanel> residual_panels(const ResidualData& data) {
    const std::string prefix = data.title.empty() ? "" : data.title + ": ";
    std::vector<PlotPanel> panels;
    for (const ResidualAxis& axis : data.against) {
        panels.push_back(residual_panel(prefix + "residuals against " + axis.name, axis.name, data.y_name,
                                        axis.values, data.residual));
    }
    return panels;
}

void write_residual_plot(const std::string& path, const ResidualData& data) {
    write_svg_file(path, residual_panels(data));
}

}  // namespace korcmd
