/*
 * Renders plot panels as one SVG document, side by side, and writes it through write_file_whole.
 * For each panel the data ranges are gathered and widened first, then fixed in a Frame that
 * converts data values to pixels; ticks, grid, map, series, axes, colour bar and legend all work
 * from that Frame. SVG paints later elements over earlier ones, so the order of the drawing calls
 * decides what covers what. Numbers for coordinates pass through px and texts through escape,
 * which keeps the document well formed for odd data. Differences of data values are often taken by
 * halves, because the full difference of two huge doubles can overflow.
 */
#include "command/plot/svg_plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "command/errors.h"
#include "command/output_files.h"

namespace korcmd {
namespace {

// Panel sizes in pixels. The margins leave a plot area of 600 - 76 - 24 = 500 by 460 - 46 - 58 =
// 356; a colour bar takes 84 more from the width, leaving 416.
constexpr double kPanelWidth = 600;
constexpr double kPanelHeight = 460;
constexpr double kLeft = 76;
constexpr double kRight = 24;
constexpr double kColorBarRoom = 84;
constexpr double kTop = 46;
constexpr double kBottom = 58;

// Makes text fit for element content and for double-quoted attributes. Bytes of 0x80 and above
// pass unchanged, so UTF-8 names survive; the cast to unsigned char matters there, as a signed
// char would make them negative and drop them. Line breaks are dropped with the other control
// characters.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML text.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

std::string px(double value) {
    // Coordinates stay finite and within what a viewer can draw, whatever the data.
    if (!std::isfinite(value)) value = 0;
    // The limit also bounds the text: the longest result, "-1000000.00", fits the buffer easily.
    value = std::max(-1e6, std::min(1e6, value));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// A running minimum and maximum. It starts with low above high, which is what empty() tests, and
// add ignores NaN and infinities, so a range that is not empty has finite ends.
struct Range {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    void add(double v) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return !(low <= high); }
};

// Widens an empty or degenerate range so that it can be drawn.
void settle(Range* range, double pad_fraction) {
    // With no finite data the axis runs from 0 to 1, so that the conversion to pixels has a width
    // to divide by.
    if (range->empty()) {
        range->low = 0;
        range->high = 1;
        return;
    }
    if (range->high == range->low) {
        // A single value gets room on both sides in proportion to its size: 50 becomes 45 to 55,
        // while 0, which has no size, becomes -1 to 1.
        double pad = range->low == 0 ? 1.0 : std::fabs(range->low) * 0.1;
        range->low -= pad;
        range->high += pad;
        return;
    }
    // Halves first, so that a range spanning most of the doubles does not overflow.
    double pad = (range->high / 2 - range->low / 2) * 2 * pad_fraction;
    if (!std::isfinite(pad)) pad = 0;
    // With a fraction of 0.04 the range 0 to 10 becomes -0.4 to 10.4. The limits keep the ends
    // finite when the padding would pass the largest double.
    range->low = std::max(-DBL_MAX, range->low - pad);
    range->high = std::min(DBL_MAX, range->high + pad);
}

// The text of a tick label, with as many decimals as the step needs.
std::string tick_label(double value, double step) {
    // Very large values and very small steps go to %g, since fixed decimals would make the labels
    // long or all alike; the rest get fixed decimals.
    char buffer[40];
    double magnitude = std::max(std::fabs(value), std::fabs(step));
    if (magnitude >= 1e6 || step < 1e-4) {
        // Enough significant digits that neighbouring ticks differ (x = 1e9 + t, t in [0, 1]).
        int digits = 6;
        const double ratio = magnitude / step;
        if (std::isfinite(ratio) && ratio > 1.0) {
            // For a value near 1e9 and a step of 0.2 the ratio is 5e9, its logarithm 9.7, so 11
            // digits are used and 1000000000.2 keeps its last one. 17 digits are enough to tell
            // any two doubles apart.
            digits = std::max(6, std::min(17, static_cast<int>(std::ceil(std::log10(ratio))) + 1));
        }
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    } else {
        // A step of 0.2 gives one decimal, 0.05 two, and 20 none. The small addition keeps a
        // logarithm that comes out just under a whole number, as it may for 0.01, from asking for
        // one decimal too many.
        int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    }
    std::string text = buffer;
    // A tiny negative value can round to "-0.0"; the text then holds only a minus, zeros and a
    // point, and the minus is taken off.
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
}

// Ticks from nice_ticks are evenly spaced, so the first gap stands for all of them; with fewer
// than two ticks a step of 1 serves for the label's format.
double tick_step(const std::vector<double>& ticks) {
    return ticks.size() >= 2 ? ticks[1] - ticks[0] : 1.0;
}

// The plot area in pixels and the data values at its edges. The high ends must lie above the low
// ends, or sx and sy divide by zero; settle widens the ranges before a Frame is made.
struct Frame {
    double left, top, width, height;
    double x_low, x_high, y_low, y_high;
    // Halved differences keep data spanning +-1e308 finite.
    double sx(double x) const { return left + (x / 2 - x_low / 2) / (x_high / 2 - x_low / 2) * width; }
    // SVG's y grows downwards, so the value is measured up from the bottom edge: y_low lands on
    // top + height and y_high on top.
    double sy(double y) const { return top + height - (y / 2 - y_low / 2) / (y_high / 2 - y_low / 2) * height; }
};

// Draws one polyline for each unbroken run of finite points, so a gap in the data shows as a gap
// in the line instead of being bridged.
void draw_line_runs(std::ostringstream& svg, const Frame& frame, const PlotSeries& series) {
    std::string points;
    auto flush = [&] {
        if (!points.empty()) {
            svg << "<polyline fill=\"none\" stroke=\"" << series.color
                << "\" stroke-width=\"1.8\" stroke-linejoin=\"round\" points=\"" << points << "\"/>\n";
        }
        points.clear();
    };
    size_t count = std::min(series.x.size(), series.y.size());
    for (size_t i = 0; i < count; ++i) {
        // The run so far is written out and a new one begins after the gap; calls with no points
        // collected write nothing.
        if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i])) {
            flush();
            continue;
        }
        points += px(frame.sx(series.x[i])) + "," + px(frame.sy(series.y[i])) + " ";
    }
    flush();
}

void draw_series(std::ostringstream& svg, const Frame& frame, const PlotSeries& series) {
    size_t count = std::min(series.x.size(), series.y.size());
    if (series.kind == PlotSeries::Points) {
        for (size_t i = 0; i < count; ++i) {
            if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i])) continue;
            svg << "<circle cx=\"" << px(frame.sx(series.x[i])) << "\" cy=\"" << px(frame.sy(series.y[i]))
                << "\" r=\"3.2\" fill=\"" << series.color
                << "\" stroke=\"#222222\" stroke-width=\"0.7\"/>\n";
        }
        return;
    }
    // Closing joins the last point to the first, which would be wrong for a curve with gaps, so a
    // ClosedLine with a value that is not finite is drawn as open runs instead.
    bool all_finite = count > 0;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(series.x[i]) || !std::isfinite(series.y[i])) all_finite = false;
    }
    if (series.kind == PlotSeries::ClosedLine && all_finite) {
        svg << "<path fill=\"none\" stroke=\"" << series.color
            << "\" stroke-width=\"1.8\" stroke-linejoin=\"round\" d=\"";
        for (size_t i = 0; i < count; ++i) {
            svg << (i == 0 ? "M" : "L") << px(frame.sx(series.x[i])) << "," << px(frame.sy(series.y[i]))
                << " ";
        }
        // Z draws the closing segment and joins it to the start with the same rounded corner as
        // the other vertices.
        svg << "Z\"/>\n";
        return;
    }
    draw_line_runs(svg, frame, series);
}

// The map's values must hold rows x columns numbers, row by row, with row 0 at y0, the bottom
// edge. v_low and v_high are the ends of the colour scale, the same ones the colour bar gets.
void draw_map(std::ostringstream& svg, const Frame& frame, const ShadedMap& map, double v_low,
              double v_high) {
    if (map.rows <= 0 || map.columns <= 0) return;
    double dx = (map.x1 - map.x0) / map.columns;
    double dy = (map.y1 - map.y0) / map.rows;
    svg << "<g shape-rendering=\"crispEdges\">\n";
    for (int r = 0; r < map.rows; ++r) {
        for (int c = 0; c < map.columns; ++c) {
            double value = map.values[static_cast<size_t>(r) * map.columns + c];
            double left = frame.sx(map.x0 + c * dx);
            double right = frame.sx(map.x0 + (c + 1) * dx);
            // The upper edge of the cell comes from the larger y, r + 1, because sy turns the axis
            // over; this keeps the rectangle's height positive.
            double top = frame.sy(map.y0 + (r + 1) * dy);
            double bottom = frame.sy(map.y0 + r * dy);
            // Cells without a finite value are grey, a colour outside the scale. When the map is
            // constant there is no scale to divide by, and the middle colour is used.
            std::string color = std::isfinite(value)
                                    ? map_color(v_high > v_low ? (value - v_low) / (v_high - v_low) : 0.5)
                                    : std::string("#d0d0d0");
            // A little overlap hides the seams between cells.
            svg << "<rect x=\"" << px(left) << "\" y=\"" << px(top) << "\" width=\""
                << px(right - left + 0.6) << "\" height=\"" << px(bottom - top + 0.6) << "\" fill=\""
                << color << "\"/>\n";
        }
    }
    svg << "</g>\n";
}

void draw_color_bar(std::ostringstream& svg, const Frame& frame, const ShadedMap& map,
                    double v_low, double v_high) {
    const double left = frame.left + frame.width + 18;
    const double width = 16;
    const int steps = 64;
    svg << "<g shape-rendering=\"crispEdges\">\n";
    for (int k = 0; k < steps; ++k) {
        // Strip 0 belongs to the lowest values and is placed at the bottom; strip 63 starts at the
        // top of the frame. Each strip is coloured for its middle, so the first stands for 0.5 /
        // 64 of the scale.
        double top = frame.top + frame.height * (steps - 1 - k) / steps;
        svg << "<rect x=\"" << px(left) << "\" y=\"" << px(top) << "\" width=\"" << px(width)
            << "\" height=\"" << px(frame.height / steps + 0.6) << "\" fill=\""
            << map_color((k + 0.5) / steps) << "\"/>\n";
    }
    svg << "</g>\n";
    svg << "<rect x=\"" << px(left) << "\" y=\"" << px(frame.top) << "\" width=\"" << px(width)
        << "\" height=\"" << px(frame.height) << "\" fill=\"none\" stroke=\"#444444\"/>\n";
    // Without a spread of values the tick positions would divide by zero, so the bar ends here,
    // with neither ticks nor label.
    if (!(v_high > v_low)) return;
    std::vector<double> ticks = nice_ticks(v_low, v_high, 5);
    for (double tick : ticks) {
        // The same upward conversion as Frame::sy, but over the range of the map's values instead
        // of the y axis.
        double y = frame.top + frame.height - (tick - v_low) / (v_high - v_low) * frame.height;
        svg << "<line x1=\"" << px(left + width) << "\" y1=\"" << px(y) << "\" x2=\"" << px(left + width + 4)
            << "\" y2=\"" << px(y) << "\" stroke=\"#444444\"/>\n";
        svg << "<text x=\"" << px(left + width + 7) << "\" y=\"" << px(y + 4) << "\">"
            << escape(tick_label(tick, tick_step(ticks))) << "</text>\n";
    }
    if (!map.label.empty()) {
        // Below the bar, clear of the title above the plot area.
        double x = left + width / 2;
        double y = frame.top + frame.height + 19;
        svg << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\" text-anchor=\"middle\">"
            << escape(map.label) << "</text>\n";
    }
}

// Only series with a label get a row; a panel with none has no legend.
void draw_legend(std::ostringstream& svg, const Frame& frame, const PlotPanel& panel) {
    std::vector<const PlotSeries*> labelled;
    for (const auto& series : panel.series) {
        if (!series.label.empty()) labelled.push_back(&series);
    }
    if (labelled.empty()) return;
    size_t longest = 0;
    for (const auto* series : labelled) longest = std::max(longest, series->label.size());
    // Text width is estimated at 7 pixels a byte, as nothing here can measure the font. Two rows
    // whose longest label is "data" give a box of 68 by 44.
    double width = 40 + 7.0 * static_cast<double>(longest);
    double height = 8 + 18.0 * static_cast<double>(labelled.size());
    // The corner of the plot area that hides the fewest points and line vertices.
    double best_left = 0, best_top = 0;
    // Starting from the largest size_t makes the first corner win at once. The strict comparison
    // below keeps the earlier corner on a tie, in the order top right, top left, bottom right,
    // bottom left.
    size_t fewest = static_cast<size_t>(-1);
    const double lefts[] = {frame.left + frame.width - width - 8, frame.left + 8};
    const double tops[] = {frame.top + 8, frame.top + frame.height - height - 8};
    for (double top_choice : tops) {
        for (double left_choice : lefts) {
            size_t covered = 0;
            for (const auto& series : panel.series) {
                size_t count = std::min(series.x.size(), series.y.size());
                for (size_t i = 0; i < count; ++i) {
                    // Points that are not finite fail the comparisons below and so count for no
                    // corner. The 4 pixels on each side allow for the radius of a point drawn next
                    // to the box.
                    double x = frame.sx(series.x[i]), y = frame.sy(series.y[i]);
                    if (x >= left_choice - 4 && x <= left_choice + width + 4 && y >= top_choice - 4 &&
                        y <= top_choice + height + 4) {
                        ++covered;
                    }
                }
            }
            if (covered < fewest) {
                fewest = covered;
                best_left = left_choice;
                best_top = top_choice;
            }
        }
    }
    const double left = best_left;
    const double top = best_top;
    svg << "<rect x=\"" << px(left) << "\" y=\"" << px(top) << "\" width=\"" << px(width)
        << "\" height=\"" << px(height) << "\" fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"#999999\"/>\n";
    for (size_t k = 0; k < labelled.size(); ++k) {
        const PlotSeries& series = *labelled[k];
        // Rows are 18 pixels apart and the first is centred 13 below the top of the box; the
        // text's baseline sits 4 lower to look centred on the marker.
        double y = top + 4 + 18.0 * static_cast<double>(k) + 9;
        if (series.kind == PlotSeries::Points) {
            svg << "<circle cx=\"" << px(left + 16) << "\" cy=\"" << px(y) << "\" r=\"3.2\" fill=\""
                << series.color << "\" stroke=\"#222222\" stroke-width=\"0.7\"/>\n";
        } else {
            svg << "<line x1=\"" << px(left + 6) << "\" y1=\"" << px(y) << "\" x2=\"" << px(left + 26)
                << "\" y2=\"" << px(y) << "\" stroke=\"" << series.color << "\" stroke-width=\"1.8\"/>\n";
        }
        svg << "<text x=\"" << px(left + 32) << "\" y=\"" << px(y + 4) << "\">" << escape(series.label)
            << "</text>\n";
    }
}

// The ranges a panel covers: x and y over its series, marks and map, padded unless a
// map fills the frame; `values` over the map's values.
void panel_ranges(const PlotPanel& panel, Range* xs, Range* ys, Range* values) {
    // A panel shows its first map only, here as in the drawing code.
    const ShadedMap* map = panel.maps.empty() ? nullptr : &panel.maps.front();
    for (const auto& series : panel.series) {
        for (double x : series.x) xs->add(x);
        for (double y : series.y) ys->add(y);
    }
    // Marks widen the x range, so that a chosen value outside the computed scores is still in
    // view.
    for (double x : panel.marks_x) xs->add(x);
    if (map != nullptr) {
        xs->add(map->x0);
        xs->add(map->x1);
        ys->add(map->y0);
        ys->add(map->y1);
        // The range of the values is not passed to settle: it may stay empty or have equal ends,
        // and draw_map and draw_color_bar test for that themselves.
        for (double v : map->values) values->add(v);
    }
    const double pad = map != nullptr ? 0.0 : 0.04;
    settle(xs, pad);
    settle(ys, pad);
}

// Widens one of the ranges about its centre so that a unit is as long on both axes.
void equalise_scales(const Frame& frame, Range* xs, Range* ys) {
    // The axis with more data units to a pixel sets the scale for both. With 0 to 10 on each axis
    // of a 500 by 356 area, y needs 10 / 356 a pixel, so x is widened to about -2.02 to 12.02 and
    // y stays.
    double per_pixel = std::max((xs->high / 2 - xs->low / 2) / frame.width, (ys->high / 2 - ys->low / 2) / frame.height) * 2;
    double cx = xs->low / 2 + xs->high / 2, cy = ys->low / 2 + ys->high / 2;
    xs->low = cx - per_pixel * frame.width / 2;
    xs->high = cx + per_pixel * frame.width / 2;
    ys->low = cy - per_pixel * frame.height / 2;
    ys->high = cy + per_pixel * frame.height / 2;
    // Widening about the centre can pass the largest double, and an infinite end would spoil each
    // coordinate computed from it.
    xs->low = std::max(-DBL_MAX, xs->low);
    xs->high = std::min(DBL_MAX, xs->high);
    ys->low = std::max(-DBL_MAX, ys->low);
    ys->high = std::min(DBL_MAX, ys->high);
}

// The plot area of a panel and the data ranges its edges stand for.
Frame panel_frame(const PlotPanel& panel, Range xs, Range ys) {
    Frame frame;
    frame.left = kLeft;
    frame.top = kTop;
    frame.width = kPanelWidth - kLeft - kRight - (panel.maps.empty() ? 0 : kColorBarRoom);
    frame.height = kPanelHeight - kTop - kBottom;
    // Needs the pixel sizes set above. The ranges are copies, so the widening reaches the caller
    // only through the Frame.
    if (panel.equal_aspect) equalise_scales(frame, &xs, &ys);
    frame.x_low = xs.low;
    frame.x_high = xs.high;
    frame.y_low = ys.low;
    frame.y_high = ys.high;
    return frame;
}

void draw_grid(std::ostringstream& svg, const Frame& frame, const std::vector<double>& x_ticks,
               const std::vector<double>& y_ticks) {
    svg << "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
    for (double tick : x_ticks) {
        svg << "<line x1=\"" << px(frame.sx(tick)) << "\" y1=\"" << px(frame.top) << "\" x2=\""
            << px(frame.sx(tick)) << "\" y2=\"" << px(frame.top + frame.height) << "\"/>\n";
    }
    for (double tick : y_ticks) {
        svg << "<line x1=\"" << px(frame.left) << "\" y1=\"" << px(frame.sy(tick)) << "\" x2=\""
            << px(frame.left + frame.width) << "\" y2=\"" << px(frame.sy(tick)) << "\"/>\n";
    }
    svg << "</g>\n";
}

// The map and the marks, clipped to the plot area; then the points, which stay whole at
// its edges; then the lines, clipped again, over the points (a curve stays visible on
// dense data).
void draw_contents(std::ostringstream& svg, const Frame& frame, const PlotPanel& panel, const Range& values,
                   const std::string& clip) {
    // Clipping cuts off the overlap of the map's outer cells, which would otherwise stick out of
    // the frame.
    svg << "<g clip-path=\"url(#" << clip << ")\">\n";
    if (!panel.maps.empty()) draw_map(svg, frame, panel.maps.front(), values.low, values.high);
    for (double mark : panel.marks_x) {
        svg << "<line x1=\"" << px(frame.sx(mark)) << "\" y1=\"" << px(frame.top) << "\" x2=\""
            << px(frame.sx(mark)) << "\" y2=\"" << px(frame.top + frame.height)
            << "\" stroke=\"#b03030\" stroke-width=\"1.2\" stroke-dasharray=\"5,4\"/>\n";
    }
    svg << "</g>\n";
    for (const auto& series : panel.series) {
        if (series.kind == PlotSeries::Points) draw_series(svg, frame, series);
    }
    svg << "<g clip-path=\"url(#" << clip << ")\">\n";
    for (const auto& series : panel.series) {
        if (series.kind != PlotSeries::Points) draw_series(svg, frame, series);
    }
    svg << "</g>\n";
}

// The frame's border, the ticks with their labels and the axis labels.
void draw_axes(std::ostringstream& svg, const Frame& frame, const PlotPanel& panel, const std::vector<double>& x_ticks,
               const std::vector<double>& y_ticks) {
    svg << "<rect x=\"" << px(frame.left) << "\" y=\"" << px(frame.top) << "\" width=\"" << px(frame.width)
        << "\" height=\"" << px(frame.height) << "\" fill=\"none\" stroke=\"#444444\"/>\n";
    for (double tick : x_ticks) {
        double x = frame.sx(tick);
        double y = frame.top + frame.height;
        svg << "<line x1=\"" << px(x) << "\" y1=\"" << px(y) << "\" x2=\"" << px(x) << "\" y2=\""
            << px(y + 5) << "\" stroke=\"#444444\"/>\n";
        svg << "<text x=\"" << px(x) << "\" y=\"" << px(y + 19) << "\" text-anchor=\"middle\">"
            << escape(tick_label(tick, tick_step(x_ticks))) << "</text>\n";
    }
    for (double tick : y_ticks) {
        double y = frame.sy(tick);
        svg << "<line x1=\"" << px(frame.left - 5) << "\" y1=\"" << px(y) << "\" x2=\"" << px(frame.left)
            << "\" y2=\"" << px(y) << "\" stroke=\"#444444\"/>\n";
        svg << "<text x=\"" << px(frame.left - 8) << "\" y=\"" << px(y + 4) << "\" text-anchor=\"end\">"
            << escape(tick_label(tick, tick_step(y_ticks))) << "</text>\n";
    }
    if (!panel.x_label.empty()) {
        svg << "<text x=\"" << px(frame.left + frame.width / 2) << "\" y=\""
            << px(frame.top + frame.height + 44) << "\" text-anchor=\"middle\">" << escape(panel.x_label)
            << "</text>\n";
    }
    if (!panel.y_label.empty()) {
        double x = 18, y = frame.top + frame.height / 2;
        // The label turns about its own anchor point, so it reads upwards and stays centred on the
        // plot area's height.
        svg << "<text x=\"" << px(x) << "\" y=\"" << px(y) << "\" text-anchor=\"middle\" transform=\"rotate(-90 "
            << px(x) << " " << px(y) << ")\">" << escape(panel.y_label) << "</text>\n";
    }
}

// One panel at `offset` from the left: frame, grid, series and map, axes, colour bar
// and legend.
void draw_panel(std::ostringstream& svg, const PlotPanel& panel, double offset, int index) {
    Range xs, ys, values;
    panel_ranges(panel, &xs, &ys, &values);
    const Frame frame = panel_frame(panel, xs, ys);
    // The panels share one document, in which an id must be unique; with the same name twice, a
    // panel could be clipped to another's area.
    const std::string clip = "plot-area-" + std::to_string(index);
    svg << "<g transform=\"translate(" << px(offset) << ",0)\">\n";
    svg << "<clipPath id=\"" << clip << "\"><rect x=\"" << px(frame.left) << "\" y=\"" << px(frame.top)
        << "\" width=\"" << px(frame.width) << "\" height=\"" << px(frame.height) << "\"/></clipPath>\n";
    svg << "<text x=\"" << px(kPanelWidth / 2) << "\" y=\"28\" text-anchor=\"middle\" font-size=\"15\" "
        << "font-weight=\"bold\">" << escape(panel.title) << "</text>\n";
    // Ticks come from the frame's ranges, not from xs and ys, because equal scales may have
    // widened them. The same lists go to the grid and the axes, so lines and labels agree.
    const std::vector<double> x_ticks = nice_ticks(frame.x_low, frame.x_high, 6);
    const std::vector<double> y_ticks = nice_ticks(frame.y_low, frame.y_high, 6);
    draw_grid(svg, frame, x_ticks, y_ticks);
    draw_contents(svg, frame, panel, values, clip);
    draw_axes(svg, frame, panel, x_ticks, y_ticks);
    if (!panel.maps.empty()) draw_color_bar(svg, frame, panel.maps.front(), values.low, values.high);
    // The legend comes last, so that its nearly opaque box lies over the curves and points it
    // could not avoid.
    draw_legend(svg, frame, panel);
    svg << "</g>\n";
}

}  // namespace

// Ticks at multiples of 1, 2, 5 or 10 times a power of ten, about target of them. From -0.4 to
// 10.4 with target 6 the raw step is 1.8, which becomes 2 and gives 0, 2, 4, 6, 8, 10. An unusable
// range gives no ticks, and the panel is drawn without them.
std::vector<double> nice_ticks(double low, double high, int target) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || target < 1) return ticks;
    double raw = (high / 2 - low / 2) / target * 2;
    if (!std::isfinite(raw) || raw <= 0) return ticks;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double normal = raw / magnitude;
    double step = (normal < 1.5 ? 1 : normal < 3 ? 2 : normal < 7 ? 5 : 10) * magnitude;
    // The slack keeps a first tick that rounding has put a hair below low; without it the tick on
    // the edge could be lost.
    double first = std::ceil(low / step - 1e-9);
    // Each tick is computed from its number rather than by adding steps, so rounding errors do not
    // build up. The count is capped, so the loop ends even where a step is too small to change the
    // value.
    for (int k = 0; k < 100; ++k) {
        double value = (first + k) * step;
        // Near the largest double, high plus the slack is infinite: stop at the first
        // tick beyond high itself or beyond the doubles.
        if (!std::isfinite(value) || value > high + step * 1e-9) break;
        // Rounding can leave something like 1e-17 where zero is meant; setting it to zero keeps
        // the label plain.
        if (std::fabs(value) < step * 1e-9) value = 0.0;
        ticks.push_back(value);
    }
    return ticks;
}

// Blends linearly between five evenly spaced colours. A fraction of 0.5 gives position 2, exactly
// the third colour, #21918c.
std::string map_color(double fraction) {
    static const double anchors[5][3] = {
        {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    if (!std::isfinite(fraction)) fraction = 0.5;
    fraction = std::min(1.0, std::max(0.0, fraction));
    double position = fraction * 4;
    // At fraction 1 the position is 4, and the limit of 3 keeps k + 1 inside the table; t is then
    // 1, which gives the last colour exactly.
    int k = std::min(3, static_cast<int>(position));
    double t = position - k;
    // Room for the seven characters of #rrggbb and the closing zero.
    char buffer[8];
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
        rgb[c] = static_cast<int>(std::lround(anchors[k][c] + (anchors[k + 1][c] - anchors[k][c]) * t));
    }
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buffer;
}

// Compares the first and last finite points, with a tolerance relative to the larger extent of the
// curve: for a curve 10 units across, they may differ by 1e-8 in each coordinate.
bool curve_is_closed(const std::vector<double>& x, const std::vector<double>& y) {
    size_t count = std::min(x.size(), y.size());
    Range xs, ys;
    // The value count means that no finite point has been seen yet, as no index reaches it.
    size_t first = count, last = count, finite = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        if (first == count) first = i;
        last = i;
        ++finite;
        xs.add(x[i]);
        ys.add(y[i]);
    }
    // Two points make a line there and back at most, and a curve with no extent is a single spot;
    // neither counts as closed.
    if (finite < 3) return false;
    double size = std::max(xs.high - xs.low, ys.high - ys.low);
    if (!(size > 0)) return false;
    return std::fabs(x[first] - x[last]) <= 1e-9 * size && std::fabs(y[first] - y[last]) <= 1e-9 * size;
}

// The viewBox equals the size in pixels, so one unit is one pixel. An empty list still gives a
// blank page one panel wide.
std::string render_svg(const std::vector<PlotPanel>& panels) {
    const double width = kPanelWidth * static_cast<double>(std::max<size_t>(1, panels.size()));
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << px(width)
        << "\" height=\"" << px(kPanelHeight) << "\" viewBox=\"0 0 " << px(width) << " " << px(kPanelHeight)
        << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"12\" fill=\"#222222\">\n";
    svg << "<rect x=\"0\" y=\"0\" width=\"" << px(width) << "\" height=\"" << px(kPanelHeight)
        << "\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < panels.size(); ++k) {
        draw_panel(svg, panels[k], kPanelWidth * static_cast<double>(k), static_cast<int>(k));
    }
    svg << "</svg>\n";
    return svg.str();
}

void write_svg_file(const std::string& path, const std::vector<PlotPanel>& panels) {
    // The document is built in full before the output is opened, so a failure while drawing leaves
    // the file, or standard output, untouched.
    const std::string document = render_svg(panels);
    write_file_whole(path, [&](std::ostream& out) { out << document; });
}

}  // namespace korcmd
