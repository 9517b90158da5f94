/*
 * Runs three worked fits on sample CSV data, prints a few numbers from each and draws each one as
 * an SVG plot. run_demo creates the plots folder, then calls the parts in order through a table of
 * function pointers. Each part reads its data, calls a routine through the shared session, picks
 * its results by position, and adds its plot's path to the shared list once the plot has been
 * written. A RoutineError or CommandError from a part is printed and the next part still runs, so
 * the closing line lists the plots of the parts that got that far.
 */
#include "command/demo.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "command/csv.h"
#include "command/errors.h"
#include "command/plot/routine_plots.h"

namespace korcmd {
namespace {

namespace fs = std::filesystem;

// The settings the demo shows off; the same calls can be made with the subcommands.
constexpr double kSmoothing = 0.3;        // smoothing parameter for noisy.csv
constexpr int kCurvePoints = 101;         // points of the smoothed curve
constexpr int kClosedCurvePoints = 200;   // points of the closed curve
// The grid of log10(n*lambda) at which GCV is shown for the surface.
const std::vector<double> kLogNLambda = {-4.0, -3.5, -3.0, -2.5, -2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0};

// The matrix takes the file's stem as its name, so "noisy.csv" becomes "noisy".
korhost::Matrix read_example(const std::string& folder, const std::string& file) {
    korhost::Matrix m = read_csv_file((fs::path(folder) / file).string()).matrix;
    m.name = fs::path(file).stem().string();
    return m;
}

std::string row_text(const korhost::Matrix& m, int32_t row) {
    std::string text = "(";
    for (int32_t j = 0; j < m.columns; ++j) text += (j ? ", " : "") + format_short(m.at(row, j), 6);
    return text + ")";
}

void smoothing_part(ModuleSession& session, const DemoSettings& settings, std::ostream& out,
                    std::ostream& err, std::vector<std::string>* plots) {
    out << "1. Smoothing spline of noisy data (noisy.csv)\n";
    korhost::Matrix data = read_example(settings.examples_dir, "noisy.csv");
    // Arguments go by position: the empty third slot keeps the point count in fourth place, as in
    // the call printed below.
    auto outcome = session.call("SPLINE",
                                {data, korhost::Matrix::scalar(kSmoothing), std::nullopt,
                                 korhost::Matrix::scalar(kCurvePoints)},
                                err, out);
    const korhost::Matrix& fitted = outcome.results.at(0);
    out << "   SPLINE(fitted, data, " << format_short(kSmoothing) << ", , " << kCurvePoints << "): " << data.rows
        << " points in, " << fitted.rows << " curve points out\n";
    out << "   curve at";
    // Shows about five points spread over the curve: 101 rows give a step of 25 and rows 0, 25,
    // 50, 75 and 100. With fewer than four rows the division gives 0, and the max keeps the loop
    // moving.
    for (int32_t row = 0; row < fitted.rows; row += std::max(1, fitted.rows / 4)) out << " " << row_text(fitted, row);
    out << "\n";
    std::string plot = (fs::path(settings.plots_dir) / "smoothing.svg").string();
    write_svg_file(plot, {spline_panel("Smoothing spline, smooth = " + format_short(kSmoothing), data, fitted)});
    plots->push_back(plot);
}

void closed_curve_part(ModuleSession& session, const DemoSettings& settings, std::ostream& out,
                       std::ostream& err, std::vector<std::string>* plots) {
    out << "2. Closed periodic parametric curve (closed_curve.csv)\n";
    korhost::Matrix data = read_example(settings.examples_dir, "closed_curve.csv");
    korhost::Matrix type = korhost::Matrix::text(1, 2, {"periodic", "parametric"});
    // The smooth value and the slot after it are left empty, so the point count stays fourth and
    // the type options fifth.
    auto outcome = session.call("SPLINEC",
                                {data, std::nullopt, std::nullopt, korhost::Matrix::scalar(kClosedCurvePoints), type},
                                err, out);
    const korhost::Matrix& curve = outcome.results.at(0);
    const korhost::Matrix& coeff = outcome.results.at(1);
    const korhost::Matrix& ends = outcome.results.at(2);
    out << "   SPLINEC(curve, coeff, ends, data, , , " << kClosedCurvePoints << ", {\"periodic\" \"parametric\"}): "
        << data.rows << " points in (the last repeats the first)\n";
    // The first and last rows are printed side by side so that the reader can see the curve return
    // to its start. Both need at least one row.
    out << "   " << curve.rows << " curve points from " << row_text(curve, 0) << " back to "
        << row_text(curve, curve.rows - 1) << "\n";
    out << "   coefficient matrix " << coeff.rows << " x " << coeff.columns << ", end angles "
        << format_short(ends.numbers.at(0), 6) << " and " << format_short(ends.numbers.at(1), 6) << " degrees\n";
    std::string plot = (fs::path(settings.plots_dir) / "closed_curve.svg").string();
    write_svg_file(plot, {spline_panel("Periodic parametric interpolating spline", data, curve)});
    plots->push_back(plot);
}

void surface_part(ModuleSession& session, const DemoSettings& settings, std::ostream& out,
                  std::ostream& err, std::vector<std::string>* plots) {
    out << "3. Thin-plate surface with GCV (surface_x.csv, surface_y.csv)\n";
    korhost::Matrix x = read_example(settings.examples_dir, "surface_x.csv");
    korhost::Matrix y = read_example(settings.examples_dir, "surface_y.csv");
    korhost::Matrix grid = korhost::Matrix::column(kLogNLambda);
    // The routine's printed output is caught here instead of going straight to out, so that each
    // of its lines can be indented before it is shown.
    std::ostringstream summary;
    auto outcome = session.call("TPSPLINE", {x, y, grid}, err, summary);
    // Results follow the order in the printed call: fitted, coef, leverage, gcv. Leverage, at
    // position 2, is not used, which is why gcv is at 3.
    const korhost::Matrix& fitted = outcome.results.at(0);
    const korhost::Matrix& coef = outcome.results.at(1);
    const korhost::Matrix& gcv = outcome.results.at(3);
    out << "   TPSPLINE(fitted, coef, leverage, gcv, x, y, grid): " << x.rows << " points in " << x.columns
        << " variables, " << coef.rows << " coefficients\n";
    std::istringstream summary_lines(summary.str());
    for (std::string line; std::getline(summary_lines, line);) out << "   " << line << "\n";
    out << "   GCV at log10(n lambda) =";
    // Stops at the shorter of the two lists, so a gcv result with fewer values than the grid is
    // not read past its end.
    for (size_t k = 0; k < kLogNLambda.size() && k < gcv.numbers.size(); ++k) {
        out << " " << format_short(kLogNLambda[k], 3) << ":" << format_short(gcv.numbers[k], 5);
    }
    out << "\n";
    if (auto chosen = chosen_log_n_lambda(outcome)) {
        out << "   chosen log10(n lambda) = " << format_short(*chosen, 5) << "\n";
    }
    out << "   first fitted values";
    // Shows four values at most. Indexing numbers by the row alone relies on fitted having a
    // single column.
    for (int32_t row = 0; row < std::min<int32_t>(fitted.rows, 4); ++row) out << " " << format_short(fitted.numbers[row], 6);
    out << "\n";
    std::string plot = (fs::path(settings.plots_dir) / "surface.svg").string();
    write_svg_file(plot, {thin_plate_panel(session, "Thin-plate smoothing spline", x, y, coef, err),
                          gcv_panel(grid, gcv, chosen_log_n_lambda(outcome))});
    plots->push_back(plot);
}

}  // namespace

int run_demo(ModuleSession& session, const DemoSettings& settings, std::ostream& out, std::ostream& err) {
    out << "korcurve demo: module " << session.module_path() << ", sample data from " << settings.examples_dir
        << "\n\n";
    std::error_code error;
    // With the error_code form a failure arrives as a code, and an existing folder is no error.
    // The CommandError below is thrown outside the loop's try, so it ends the demo instead of
    // being counted as a failed part.
    fs::create_directories(settings.plots_dir, error);
    if (error) throw CommandError("cannot create the folder " + settings.plots_dir + ": " + error.message());
    // Called before the loop for its effect alone; an exception from it leaves run_demo before any
    // part starts.
    session.host();

    typedef void (*Part)(ModuleSession&, const DemoSettings&, std::ostream&, std::ostream&, std::vector<std::string>*);
    // The order here must match the numbers 1 to 3 that the parts print in their headings.
    const Part parts[] = {smoothing_part, closed_curve_part, surface_part};
    std::vector<std::string> plots;
    int status = 0;
    for (Part part : parts) {
        try {
            part(session, settings, out, err, &plots);
        } catch (const RoutineError& failure) {
            // Flushing first puts the part's buffered output ahead of the error message when both
            // streams go to one terminal.
            out.flush();
            err << "korcurve: " << failure.what() << "\n";
            // Once set, the failure status stays, even when later parts succeed.
            status = kExitFailure;
        } catch (const CommandError& failure) {
            out.flush();
            err << "korcurve: " << failure.what() << "\n";
            status = kExitFailure;
        }
        out << "\n";
    }
    out << "Plots written to " << settings.plots_dir << ":";
    for (const auto& plot : plots) out << " " << fs::path(plot).filename().string();
    out << (plots.empty() ? " none" : "") << "\n";
    return status;
}

}  // namespace korcmd
