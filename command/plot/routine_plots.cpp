/*
 * Builds the plot panels for spline fits, thin-plate fits and GCV scores from matrices and routine
 * results; nothing is drawn here. Matrix columns are copied into series with missing values turned
 * into NaN, which the drawing code takes as a gap. The thin-plate panels need values between the
 * data points, so they lay out a grid, call TPSPLNEV through the session and plot what comes back.
 * The chosen lambda is picked out of the tables of an earlier call, matched by row label.
 */
#include "command/plot/routine_plots.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "command/errors.h"

namespace korcmd {
namespace {

// NaN stands for a missing value from here on: the renderer leaves out such points, breaks lines
// at them and paints such map cells grey.
double value_or_gap(double value) {
    return korhost::is_missing_value(value) ? std::nan("") : value;
}

// A character matrix or a column that does not exist gives an empty list rather than an error, so
// callers test for emptiness before adding a series.
std::vector<double> column_values(const korhost::Matrix& m, int32_t column) {
    std::vector<double> values;
    if (m.character || column >= m.columns) return values;
    for (int32_t i = 0; i < m.rows; ++i) values.push_back(value_or_gap(m.at(i, column)));
    return values;
}

// Unlike column_values this does not check the column, so the caller must know that it exists.
void column_range(const korhost::Matrix& m, int32_t column, double* low, double* high) {
    *low = HUGE_VAL;
    *high = -HUGE_VAL;
    for (int32_t i = 0; i < m.rows; ++i) {
        double v = m.at(i, column);
        if (korhost::is_missing_value(v)) continue;
        *low = std::min(*low, v);
        *high = std::max(*high, v);
    }
    // The comparison fails when no value was found, and 0 to 1 stands in. A constant column of 3
    // becomes 2.5 to 3.5, so that a grid over it has a width.
    if (!(*low <= *high)) {
        *low = 0;
        *high = 1;
    } else if (*low == *high) {
        *low -= 0.5;
        *high += 0.5;
    }
}

}  // namespace

// The data as points; above kMostPlotPoints rows every k-th row only, the smallest k
// that keeps the count within it, said in the legend, so that the file stays small.
PlotSeries data_points(const korhost::Matrix& data) {
    PlotSeries points;
    points.kind = PlotSeries::Points;
    points.color = "#f28e2b";
    points.label = "data";
    const std::vector<double> x = column_values(data, 0), y = column_values(data, 1);
    const size_t rows = x.size();
    // Rounds the division up: 20001 rows give step 2 and 10001 points, 45000 rows give step 3 and
    // 15000 points. Rounding down would let more than kMostPlotPoints through.
    const size_t step = rows > kMostPlotPoints ? (rows + kMostPlotPoints - 1) / kMostPlotPoints : 1;
    for (size_t i = 0; i < rows; i += step) {
        points.x.push_back(x[i]);
        points.y.push_back(y[i]);
    }
    if (step > 1) {
        points.label = "data: 1 row in " + std::to_string(step) + " of " + std::to_string(rows);
    }
    return points;
}

PlotPanel spline_panel(const std::string& title, const korhost::Matrix& data,
                       const korhost::Matrix& fitted, const std::string& curve_label) {
    PlotPanel panel;
    panel.title = title;
    panel.x_label = "x";
    panel.y_label = "y";
    PlotSeries curve;
    curve.kind = PlotSeries::Line;
    curve.x = column_values(fitted, 0);
    curve.y = column_values(fitted, 1);
    curve.label = curve_label;
    // A closed curve is a figure in the plane rather than a function of x, so equal scales keep
    // its shape from being stretched.
    if (curve_is_closed(curve.x, curve.y)) {
        curve.kind = PlotSeries::ClosedLine;
        panel.equal_aspect = true;
    }
    PlotSeries points = data_points(data);
    // The points first, so that the curve is drawn over them.
    if (!points.x.empty()) panel.series.push_back(std::move(points));
    if (!curve.x.empty()) panel.series.push_back(std::move(curve));
    return panel;
}

namespace {

// One variable: the fit over the data's range at 201 points, with the data.
void draw_thin_plate_curve(ModuleSession& session, const korhost::Matrix& x, const korhost::Matrix& y,
                           const korhost::Matrix& coef, std::ostream& messages, PlotPanel* panel) {
    // The call needs a stream for its printed tables; this one is dropped, so that drawing a plot
    // adds no tables to the output.
    std::ostringstream no_tables;
    const int points = 201;
    double low, high;
    column_range(x, 0, &low, &high);
    std::vector<double> grid(points);
    // Dividing by points - 1 puts the first grid point on low and the last on high, with 200 equal
    // steps between them.
    for (int k = 0; k < points; ++k) grid[k] = low + (high - low) * k / (points - 1);
    auto outcome = session.call("TPSPLNEV", {korhost::Matrix::column(grid), x, coef}, messages, no_tables);
    PlotSeries curve;
    curve.x = grid;
    curve.y = column_values(outcome.results.at(0), 0);
    curve.label = "thin-plate fit";
    PlotSeries data = point_series(column_values(x, 0), column_values(y, 0), "#f28e2b", "data");
    panel->x_label = "x";
    panel->y_label = "y";
    // The order here sets the order of the legend's rows; the renderer draws Points series before
    // lines wherever they stand in the list.
    panel->series.push_back(std::move(curve));
    panel->series.push_back(std::move(data));
}

// Two variables: the surface at the centres of 48 x 48 cells over the design's range,
// shaded, with the design points on it.
void draw_thin_plate_map(ModuleSession& session, const korhost::Matrix& x, const korhost::Matrix& coef,
                         std::ostream& messages, PlotPanel* panel) {
    std::ostringstream no_tables;
    const int cells = 48;
    ShadedMap map;
    map.rows = cells;
    map.columns = cells;
    column_range(x, 0, &map.x0, &map.x1);
    column_range(x, 1, &map.y0, &map.y1);
    std::vector<double> centres;
    centres.reserve(static_cast<size_t>(cells) * cells * 2);
    for (int r = 0; r < cells; ++r) {
        for (int c = 0; c < cells; ++c) {
            // Samples lie half a cell inside the range: over 0 to 48 the first centre is 0.5 and
            // the last 47.5. The column runs fastest, the order in which draw_map reads the
            // values, so both loops must change together.
            centres.push_back(map.x0 + (map.x1 - map.x0) * (c + 0.5) / cells);
            centres.push_back(map.y0 + (map.y1 - map.y0) * (r + 0.5) / cells);
        }
    }
    auto outcome = session.call("TPSPLNEV", {korhost::Matrix::numeric(cells * cells, 2, centres), x, coef},
                                messages, no_tables);
    const korhost::Matrix& values = outcome.results.at(0);
    // One fitted value comes back for each centre, in the order sent, so the index k is also the
    // cell's index.
    for (int32_t k = 0; k < values.rows; ++k) map.values.push_back(value_or_gap(values.numbers[k]));
    map.label = "fit";
    PlotSeries design = point_series(column_values(x, 0), column_values(x, 1), "#ffffff", "design points");
    panel->x_label = "x1";
    panel->y_label = "x2";
    panel->maps.push_back(std::move(map));
    panel->series.push_back(std::move(design));
    panel->equal_aspect = true;  // a map: one unit as long on both axes
}

}  // namespace

PlotPanel thin_plate_panel(ModuleSession& session, const std::string& title,
                           const korhost::Matrix& x, const korhost::Matrix& y,
                           const korhost::Matrix& coef, std::ostream& messages) {
    PlotPanel panel;
    panel.title = title;
    if (x.columns == 1) {
        draw_thin_plate_curve(session, x, y, coef, messages, &panel);
    } else if (x.columns == 2) {
        draw_thin_plate_map(session, x, coef, messages, &panel);
    } else {
        throw CommandError("plots are drawn for one or two variables; the design has " +
                           std::to_string(x.columns));
    }
    return panel;
}

PlotPanel gcv_panel(const korhost::Matrix& log_n_lambda, const korhost::Matrix& gcv,
                    std::optional<double> chosen) {
    PlotPanel panel;
    panel.title = "GCV score";
    panel.x_label = "log10(n lambda)";
    panel.y_label = "GCV";
    std::vector<std::pair<double, double>> pairs;
    size_t count = std::min(log_n_lambda.numbers.size(), gcv.numbers.size());
    for (size_t k = 0; k < count; ++k) {
        pairs.emplace_back(value_or_gap(log_n_lambda.numbers[k]), value_or_gap(gcv.numbers[k]));
    }
    // The line joins neighbours in the list, so the scores are put in ascending order first; equal
    // abscissas keep the order they came in.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    PlotSeries line;
    for (const auto& pair : pairs) {
        line.x.push_back(pair.first);
        line.y.push_back(pair.second);
    }
    PlotSeries points = point_series(line.x, line.y, "#1f4e9c");
    panel.series.push_back(std::move(line));
    panel.series.push_back(std::move(points));
    if (chosen && std::isfinite(*chosen)) panel.marks_x.push_back(*chosen);
    return panel;
}

// Takes the first table that has both labels with positive values, since the logarithm needs a
// positive product; other tables are passed over. For n = 100 and lambda = 0.001 the result is
// log10(0.1) = -1.
std::optional<double> chosen_log_n_lambda(const korhost::CallOutcome& outcome) {
    for (const auto& table : outcome.tables) {
        double n = 0, lambda = 0;
        bool have_n = false, have_lambda = false;
        for (const auto& row : table.rows) {
            if (row.label == "Number of Observations") {
                n = row.value;
                have_n = true;
            } else if (row.label == "GCV Estimate of Lambda") {
                lambda = row.value;
                have_lambda = true;
            }
        }
        if (have_n && have_lambda && n > 0 && lambda > 0) return std::log10(n * lambda);
    }
    return std::nullopt;
}

}  // namespace korcmd
