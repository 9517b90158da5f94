// Plots as SVG: one or more panels side by side, each with axes, tick labels, a
// title, and any of points, lines, closed curves and a shaded map with a colour bar.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korcmd {

struct PlotSeries {
    enum Kind { Points, Line, ClosedLine };
    Kind kind = Line;
    std::vector<double> x, y;  // missing values break a line and hide a point
    std::string color = "#1f4e9c";
    std::string label;         // shown in the legend when not empty
};

// Points (x[k], y[k]) drawn as dots of `color`.
inline PlotSeries point_series(std::vector<double> x, std::vector<double> y, std::string color,
                               std::string label = "") {
    PlotSeries points;
    points.kind = PlotSeries::Points;
    points.x = std::move(x);
    points.y = std::move(y);
    points.color = std::move(color);
    points.label = std::move(label);
    return points;
}

// Values on a regular grid of cells: row r covers y from y0 + r*(y1-y0)/rows upward,
// column c covers x likewise; values[r * columns + c].
struct ShadedMap {
    int rows = 0;
    int columns = 0;
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    std::vector<double> values;
    std::string label;  // the colour bar's caption
};

struct PlotPanel {
    std::string title;
    std::string x_label;
    std::string y_label;
    std::vector<PlotSeries> series;
    std::vector<ShadedMap> maps;  // at most one is drawn
    std::vector<double> marks_x;  // vertical dashed lines
    bool equal_aspect = false;    // one unit is as long on both axes
};

// The SVG document for the panels, placed side by side.
std::string render_svg(const std::vector<PlotPanel>& panels);
// Writes the document; throws CommandError when the file cannot be written.
void write_svg_file(const std::string& path, const std::vector<PlotPanel>& panels);

// Tick positions for an axis over [low, high]: round steps of 1, 2 or 5 times a
// power of ten, about `target` of them.
std::vector<double> nice_ticks(double low, double high, int target);

// The colour for a value in [0, 1] on a dark-blue to yellow scale.
std::string map_color(double fraction);

// True when the first and last finite points of a line coincide, relative to its size.
bool curve_is_closed(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace korcmd
