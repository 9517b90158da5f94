// The spline and splinec subcommands: a cubic spline fit of a table's columns through
// SPLINE (or SPLINEC, which also gives the coefficients and end directions).  The run
// reads the options, loads the data (CSV, columns, sort), chooses the smoothing value
// when asked to, calls the routine, explains a failure, and writes the outputs.
#include <algorithm>
#include <iostream>
#include <memory>

#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/fit_report.h"
#include "command/fit_residuals.h"
#include "command/note_log.h"
#include "command/output_files.h"
#include "command/plot/routine_plots.h"
#include "command/routine_arguments.h"
#include "command/routine_errors.h"
#include "command/scatter_rows.h"
#include "command/smoothing_line.h"
#include "command/spline_bands.h"
#include "command/spline_options.h"
#include "command/spline_values.h"
#include "command/text.h"
#include "numeric/precision.h"

namespace korcmd {
namespace {

// The data of a fit and where they came from, for the outputs and for messages.
struct SplineData {
    std::string path;
    CsvTable table;             // its matrix is moved into the routine's data
    std::vector<int> columns;   // the table's columns that became x, y and weight
    std::string x_name, y_name;
    std::vector<int64_t> order;  // the input row of each data row
    ScatterRows kept;  // with --at-data: the rows used, in input order, before sorting and merging
    std::vector<double> at;  // the points of --at
    int64_t rows_used = 0;  // rows with a usable x and y, before an interpolating fit merges ties
    bool keep_rows = false;  // keep the rows used (kept): --at-data or --residual-plot
    std::ostream* notes = nullptr;  // the run's notes (a NoteLog's stream)
};

std::vector<int> choose_fit_columns(const Subcommand& command, const SplineOptions& options, const CsvTable& table,
                                    const std::string& path, std::ostream& notes) {
    std::vector<int> columns;
    if (options.x_choice != nullptr) {
        columns = find_columns(table, *options.x_choice, "--x", command.usage);
        std::vector<int> y = find_columns(table, *options.y_choice, "--y", command.usage);
        if (columns.size() != 1 || y.size() != 1) {
            throw UsageError("options --x and --y take one column each", command.usage);
        }
        columns.push_back(y[0]);
        if (options.w_choice != nullptr) {
            std::vector<int> w = find_columns(table, *options.w_choice, "--w", command.usage);
            if (w.size() != 1) throw UsageError("option --w takes one column", command.usage);
            columns.push_back(w[0]);
        }
    } else if (table.matrix.columns - first_data_column(table) >= (table.header.empty() ? 4 : 3)) {
        // A table with a header, or one without and more columns than a fit takes.
        const int first = first_data_column(table);
        columns = {first, first + 1, first + 2};
        notes << "korcurve: note: " << path << " has " << table.matrix.columns - first
              << (first > 0 ? " columns after its row names" : " columns") << "; taking x = " << printable(column_name(table, first, "column 1"))
              << ", y = " << printable(column_name(table, first + 1, "column 2"))
              << ", weight = " << printable(column_name(table, first + 2, "column 3"))
              << " (choose others with --x, --y, --w)\n";
    } else {
        columns = data_columns(table);
    }
    refuse_row_names(table, columns, "--x, --y and --w", command.usage);
    return columns;
}

// The separator --sep gives: a character or the word tab.
char separator_option(const Subcommand& command, const ParsedWords& parsed) {
    const std::string* text = parsed.value("--sep");
    if (text == nullptr) return 0;
    const std::string word = lower(*text);
    if (word == "," || word == "comma") return ',';
    if (word == ";" || word == "semicolon") return ';';
    if (word == "\t" || word == "tab" || word == "\\t") return '\t';
    throw UsageError("option --sep " + printable(*text) + ": give , (comma), ; (semicolon, with decimal commas) or tab",
                     command.usage);
}

// Reads the data file: any separator, text in the columns the fit does not use, R's
// row names (with a note).
CsvTable read_scatter_table(const Subcommand& command, const ParsedWords& parsed, const std::string& path,
                            std::ostream& notes) {
    CsvReading reading;
    reading.separator = separator_option(command, parsed);
    reading.text_columns = true;
    CsvTable table = read_csv_file(path, reading);
    note_row_names(table, notes);
    return table;
}

// The note on rows left out for a missing value: how many, in which column.
void note_dropped_rows(const DroppedRows& dropped, const SplineData& data) {
    if (dropped.total == 0) return;
    *data.notes << "korcurve: note: left out " << dropped.total << (dropped.total == 1 ? " row" : " rows") << " of "
                << data.path << " with a missing value:";
    const char* separator = " ";
    for (size_t k = 0; k < dropped.per_column.size(); ++k) {
        if (dropped.per_column[k] == 0) continue;
        *data.notes << separator << dropped.per_column[k] << " in " << data.table.column_label(data.columns[k]);
        separator = ", ";
    }
    *data.notes << " (--na fail refuses them instead)\n";
}

bool any_missing_x_or_y(const korhost::Matrix& matrix) {
    const size_t width = static_cast<size_t>(matrix.columns);
    for (size_t i = 0; i < static_cast<size_t>(matrix.rows); ++i) {
        for (size_t k = 0; k < std::min<size_t>(width, 2); ++k) {
            if (korhost::is_missing_value(matrix.numbers[i * width + k])) return true;
        }
    }
    return false;
}

// Whether the fit smooths: a smoothing value chosen from the data, or one above the
// routine's threshold.
// The smooth value given as a number, or null.
const double* given_smooth_value(const SplineOptions& options) {
    const Inputs& inputs = options.inputs;
    if (inputs.size() <= kSplineSmooth || !inputs[kSplineSmooth]) return nullptr;
    const korhost::Matrix& smooth = *inputs[kSplineSmooth];
    return smooth.character || smooth.numbers.empty() ? nullptr : &smooth.numbers[0];
}

bool fit_smooths(const SplineOptions& options) {
    if (options.choose_smooth) return true;
    const double* smooth = given_smooth_value(options);
    return smooth != nullptr && *smooth > korcurve::kHalfEpsilon;
}

// A smooth value above 0 that SPLINE takes for interpolation: the user asked to smooth.
void note_interpolating_smooth(const SplineOptions& options, std::ostream& notes) {
    const double* smooth = given_smooth_value(options);
    if (smooth == nullptr || !(*smooth > 0.0)) return;
    notes << "korcurve: note: SPLINE smooths only with smooth values above "
          << shortest_double(korcurve::kHalfEpsilon) << "; at " << shortest_double(*smooth)
          << " the curve interpolates (the smooth value scales with the cube of x's unit: in larger units "
                 "the same fit takes a larger value)\n";
}

// y as a function of x, unless a parametric curve is asked for: rows sorted by x, and
// for interpolation the rows on one x merged into their mean (a smoothing fit merges
// them itself, as R's smooth.spline does).
void order_rows_by_x(const SplineOptions& options, SplineData* data, ScatterRows* rows) {
    if (options.type.parametric || rows->data.columns < 2) return;
    const bool smoothing = fit_smooths(options);
    if (x_out_of_order(rows->data, false)) sort_rows_by_x(rows);
    if (smoothing) return;
    const TiedRows tied = merge_tied_rows(rows);
    if (tied.merged == 0) return;
    *data->notes << "korcurve: note: " << tied.values << (tied.values == 1 ? " value" : " values") << " of "
                 << printable(data->x_name) << (tied.values == 1 ? " repeats in " : " repeat in ") << data->path
                 << "; the curve interpolates the mean " << printable(data->y_name) << " at each (" << tied.merged
                 << (tied.merged == 1 ? " row" : " rows") << " merged into the row before; --smooth keeps them apart)\n";
}

// --period P: the rows lie within one period from the first x, and the closing point
// x0 + P repeats the first point (for a smoothing fit the mean and total weight of the
// rows on x0, which the fit folds back into the first point unchanged).
void close_period(const SplineOptions& options, SplineData* data, ScatterRows* rows) {
    if (options.period == 0.0 || rows->data.rows < 1) return;
    const int64_t beyond = first_row_beyond_period(rows->data, options.period);
    if (beyond >= 0) {
        const size_t width = static_cast<size_t>(rows->data.columns);
        const double x0 = rows->data.numbers[first_fitted_row(rows->data) * width];
        throw CommandError(
            data->table.source + ":" +
            std::to_string(data->table.line_of_row(rows->order[static_cast<size_t>(beyond)])) + ": " +
            printable(data->x_name) + " = " + format_number(rows->data.numbers[static_cast<size_t>(beyond) * width]) +
            " lies beyond one period (--period " + format_number(options.period) + ") after the first " +
            printable(data->x_name) + " (" + format_number(x0) + "), at " + format_number(x0 + options.period) +
            "; the rows of a periodic fit lie within one period");
    }
    if (fit_smooths(options)) {
        add_unit_weights(rows);
        append_closing_mean(rows, options.period);
    } else {
        append_closing_row(rows, options.period);
    }
}

// The rows SPLINE leaves out of the fit for their weight, missing or negative (it counts
// both as 0), get a note: a weight of 0 says so itself, these may be slips.
void note_weightless_rows(const SplineData& data, const ScatterRows& rows) {
    const korhost::Matrix& matrix = rows.data;
    if (matrix.columns != 3) return;
    int64_t missing = 0, negative = 0;
    for (size_t i = 0; i < static_cast<size_t>(matrix.rows); ++i) {
        const double w = matrix.numbers[i * 3 + 2];
        missing += korhost::is_missing_value(w);
        negative += !korhost::is_missing_value(w) && w < 0.0;
    }
    if (missing + negative == 0) return;
    const int64_t total = missing + negative;
    *data.notes << "korcurve: note: left out of the fit " << total << (total == 1 ? " row" : " rows") << " of "
                << data.path << " for " << (total == 1 ? "its" : "their") << " weight in "
                << data.table.column_label(data.columns[2]) << ":";
    if (missing > 0) *data.notes << " " << missing << " missing";
    if (negative > 0) *data.notes << (missing > 0 ? "," : "") << " " << negative << " negative (counted as 0)";
    *data.notes << "\n";
}

// Leaves out rows with a missing value (unless --na fail), and puts the rows in the
// order of x for y as a function of x.
void prepare_rows(const SplineOptions& options, SplineData* data, ScatterRows* rows) {
    if (options.na_fail) {
        if (any_missing_x_or_y(rows->data)) return;  // the routine refuses them, naming the place
    } else {
        note_dropped_rows(drop_missing_rows(rows, 2), *data);
    }
    note_weightless_rows(*data, *rows);
    if (data->keep_rows) data->kept = *rows;
    data->rows_used = rows->data.rows;
    order_rows_by_x(options, data, rows);
    close_period(options, data, rows);
}

// Reads the data file into SPLINE's first argument: its columns chosen, rows with a
// missing value left out and, for y as a function of x, its rows in the order of x.
SplineData load_spline_data(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options,
                            std::ostream& notes) {
    SplineData data;
    data.notes = &notes;
    data.path = parsed.operands[0];
    data.table = read_scatter_table(command, parsed, data.path, notes);
    CsvTable& table = data.table;
    data.columns = choose_fit_columns(command, *options, table, table.source, notes);
    check_numeric_columns(table, data.columns, "x, y, weight");
    const std::vector<int>& columns = data.columns;
    data.x_name = column_name(table, columns.size() > 0 ? columns[0] : -1, "x");
    data.y_name = column_name(table, columns.size() > 1 ? columns[1] : -1, "y");
    const bool whole_table = columns.size() == static_cast<size_t>(table.matrix.columns) && columns.size() <= 3 &&
                             std::is_sorted(columns.begin(), columns.end());
    ScatterRows rows;
    rows.data = whole_table ? std::move(table.matrix) : take_columns(table, columns);
    table.matrix = korhost::Matrix();
    rows.data.name = matrix_name_for(data.path);
    rows.order.resize(static_cast<size_t>(rows.data.rows));
    for (size_t i = 0; i < rows.order.size(); ++i) rows.order[i] = static_cast<int64_t>(i);
    data.keep_rows = options->at_data || parsed.value("--residual-plot") != nullptr;
    prepare_rows(*options, &data, &rows);
    data.order = std::move(rows.order);
    options->inputs[kSplineData] = std::move(rows.data);
    if (options->values.at != nullptr) {
        data.at = read_value_points(command, *options->values.at, options->type.parametric ? "t" : data.x_name);
    }
    return data;
}

const korhost::Matrix* given_argument(const Inputs& inputs, size_t k) {
    return k < inputs.size() && inputs[k] ? &*inputs[k] : nullptr;
}

// The plot title's words for the fit's smoothness: S and df to 4 significant digits.
std::string smoothness_title(double smooth, const CriterionValue* value) {
    std::string title = "smooth = " + format_short(smooth, 4);
    if (value != nullptr) title += ", df = " + format_short(value->df, 4);
    return title;
}

// How the search chose: its value, and for GCV where the choice lies in its range.
void note_choice(const SmoothingOutcome& outcome, const AutomaticSmooth& how, CubicFitFacts* facts) {
    const bool by_gcv = how.kind == AutomaticSmooth::gcv;
    facts->choice = by_gcv ? SmoothChoice::gcv : SmoothChoice::df;
    facts->target_df = how.target_df;
    facts->smooth = outcome.choice.chosen.smooth;
    facts->criterion = outcome.choice.chosen;
    if (!by_gcv) return;
    const SmoothingRangeEnd end = gcv_choice_end(outcome);
    facts->edge = end == SmoothingRangeEnd::interpolating ? "interpolating"
                  : end == SmoothingRangeEnd::polynomial  ? "polynomial"
                                                          : "none";
}

// With --smooth gcv or df=K, chooses the value for the data and puts it in place; with
// a smooth value, says how smooth its fit is.  Either way one line on standard error:
// smoothing: smooth=S df=D gcv=V rss=R lambda=L (lambda where R fits the same).  Returns the
// fit's smoothness as the plot's title gives it ("interpolating" without smoothing), and
// puts what the choice found in `facts`.
std::string choose_smooth_value(const ParsedWords& parsed, SplineOptions* options, std::ostream& notes,
                                CubicFitFacts* facts) {
    Inputs& inputs = options->inputs;
    const korhost::Matrix& data = *inputs[kSplineData];
    const SmoothingRequest request =
        smoothing_request(given_argument(inputs, kSplineType), given_argument(inputs, kSplineSlope));
    if (!options->choose_smooth) {
        if (!fit_smooths(*options)) {
            note_interpolating_smooth(*options, notes);
            return "interpolating";
        }
        const double smooth = inputs[kSplineSmooth]->numbers[0];
        CriterionValue value;
        const bool reported = print_smoothing_line(data, request, smooth, std::cerr, &value);
        facts->choice = SmoothChoice::given;
        facts->smooth = smooth;
        if (reported) facts->criterion = value;
        return smoothness_title(smooth, reported ? &value : nullptr);
    }
    const SmoothingOutcome outcome = choose_smooth(data, given_argument(inputs, kSplineType),
                                                   given_argument(inputs, kSplineSlope), options->automatic);
    const bool by_gcv = options->automatic.kind == AutomaticSmooth::gcv;
    print_chosen_smoothing(data, request, outcome, by_gcv, std::cerr, notes);
    note_choice(outcome, options->automatic, facts);
    if (const std::string* plot = parsed.value("--gcv-plot")) {
        write_gcv_plot(*plot, outcome, std::string("GCV score against the smooth value (") +
                                           (by_gcv ? "GCV" : "df target") + ")");
    }
    korhost::Matrix smooth = korhost::Matrix::scalar(outcome.choice.chosen.smooth);
    smooth.name = "SMOOTH";
    set_argument(&inputs, kSplineSmooth, std::move(smooth));
    return (by_gcv ? "GCV " : "df target, ") + smoothness_title(outcome.choice.chosen.smooth, &outcome.choice.chosen);
}

// A periodic smoothing fit of y(x) whose last row used repeats the first one's y exactly
// (one row on each x): SPLINE counts the two as one observation with the mean of their
// weights, and a closing row whose y differs as a second one with its own weight.
void note_closing_row_folded(const SplineOptions& options, std::ostream& notes) {
    if (!options.type.periodic || options.type.parametric || !fit_smooths(options)) return;
    const korhost::Matrix& data = *options.inputs[kSplineData];
    const size_t first = first_fitted_row(data);
    const size_t last = last_fitted_row(data);
    const size_t width = static_cast<size_t>(data.columns);
    if (first + 1 >= last || width < 2) return;
    auto x = [&](size_t i) { return data.numbers[i * width]; };
    auto y = [&](size_t i) { return data.numbers[i * width + 1]; };
    auto weight = [&](size_t i) { return width >= 3 ? data.numbers[i * width + 2] : 1.0; };
    const bool alone = x(first + 1) != x(first) && x(last - 1) != x(last);
    if (!alone || y(first) != y(last)) return;
    notes << "korcurve: note: the last row used (x = " << format_number(x(last)) << ") repeats the y of the first ("
          << format_number(x(first)) << ") exactly: SPLINE counts the two as one observation with the mean of "
          << "their weights (" << format_number((weight(first) + weight(last)) / 2.0)
          << "); a closing row whose y differs counts as a second observation with its own weight\n";
}

// A given smooth value whose fit SPLINE made without a smoothing line: the rows make
// fewer than 3 distinct points, and the fit does not depend on the value.
void note_line_through_few_points(const SplineOptions& options, const CubicFitFacts& facts, std::ostream& notes) {
    if (facts.choice != SmoothChoice::given || facts.criterion || !fit_smooths(options)) return;
    notes << "korcurve: note: the rows make fewer than 3 distinct points, too few for the smoothing criterion: "
             "SPLINE's fit is the same for every smooth value (their line, or with periodic ends their mean); "
             "no smoothing line (df, GCV, RSS) is printed\n";
}

korhost::CallOutcome call_spline(ModuleSession& session, const std::string& routine, const ParsedWords& parsed,
                                 const SplineOptions& options, const SplineData& data) {
    try {
        return session.call(routine, options.inputs, *data.notes, std::cerr);
    } catch (const RoutineError& error) {
        explain_spline_failure(error, routine, data.table, data.columns, data.order, parsed.values,
                               *options.inputs[kSplineData]);
        throw;
    }
}

// The column names above SPLINEC's coefficients and end angles.
std::vector<std::string> coefficient_header(int result, const korhost::Matrix& matrix) {
    if (result == kSplineEndAngles) return {"angle_first", "angle_last"};
    if (matrix.columns == 9) return {"t", "ax", "bx", "cx", "dx", "ay", "by", "cy", "dy"};
    return {"knot", "a", "b", "c", "d"};
}

// What the tables of values need to know of the fit.
SplineFitView fit_view(const korhost::CallOutcome& outcome, const SplineOptions& options, const SplineData& data) {
    const Inputs& inputs = options.inputs;
    SplineFitView fit;
    fit.fitted = &outcome.results.at(kSplineFitted);
    if (outcome.results.size() > kSplineCoefficients) fit.coeff = &outcome.results.at(kSplineCoefficients);
    fit.x_name = data.x_name;
    fit.y_name = data.y_name;
    fit.parametric = fit.coeff != nullptr ? fit.coeff->columns == 9 : options.type.parametric;
    fit.periodic = options.type.periodic && given_argument(inputs, kSplineSlope) == nullptr;
    const korhost::Matrix* step = given_argument(inputs, kSplineDelta);
    if (step != nullptr && given_argument(inputs, kSplineNout) == nullptr && !step->numbers.empty()) {
        fit.grid_step = step->numbers[0];
    }
    return fit;
}

// The curve, the values at the data or at the points of --at, as the table of values;
// the values at the data with the residuals y - fitted.
ValueTable fit_value_table(const korhost::CallOutcome& outcome, const SplineOptions& options, const SplineData& data) {
    const ValuePlace place = options.at_data           ? ValuePlace::AtData
                             : options.values.at != nullptr ? ValuePlace::AtPoints
                                                            : ValuePlace::Grid;
    ValueTable table =
        spline_value_table(fit_view(outcome, options, data), options.values, place, &data.kept, data.at, *data.notes);
    if (place == ValuePlace::AtData && options.values.deriv == 0) append_residual_column(&table);
    return table;
}

// se, lower and upper (and the leverage of each row used, with --at-data).  The grid of
// a parametric curve holds no t: its points come from the coefficients.
void append_bands(const PosteriorVariance& posterior, const korhost::CallOutcome& outcome, const SplineOptions& options,
                  const SplineData& data, ValueTable* values) {
    if (!options.at_data) {
        const SplineFitView fit = fit_view(outcome, options, data);
        std::vector<double> grid;
        const bool parametric_grid_table = fit.parametric && values->find(ValueRole::Point) == nullptr;
        if (parametric_grid_table) grid = parametric_grid(fit);
        append_band_columns(posterior, options.band, parametric_grid_table ? &grid : nullptr, nullptr, values);
        return;
    }
    const korhost::Matrix& rows = data.kept.data;
    std::vector<double> weights(static_cast<size_t>(rows.rows), 1.0);
    if (rows.columns >= 3) {
        for (size_t i = 0; i < weights.size(); ++i) weights[i] = rows.numbers[i * static_cast<size_t>(rows.columns) + 2];
    }
    append_band_columns(posterior, options.band, nullptr, &weights, values);
}

// With --se, the posterior of the fit SPLINE is about to make; null without.  Its sigma
// takes rows - df and the RSS from the smoothing line (`facts`), as the report does.
std::unique_ptr<PosteriorVariance> band_posterior(const Subcommand& command, const SplineOptions& options,
                                                  const CubicFitFacts& facts) {
    if (!options.band.se) return nullptr;
    if (!fit_smooths(options)) {
        throw UsageError("option --se needs a smoothing fit (--smooth S with S above " +
                             shortest_double(korcurve::kHalfEpsilon) +
                             ", at or below which SPLINE interpolates, gcv or df=K): an interpolating curve leaves no "
                             "residuals to estimate sigma from",
                         command.usage);
    }
    const Inputs& inputs = options.inputs;
    const SmoothingRequest request =
        smoothing_request(given_argument(inputs, kSplineType), given_argument(inputs, kSplineSlope));
    return std::make_unique<PosteriorVariance>(fit_posterior(*inputs[kSplineData], request,
                                                             inputs[kSplineSmooth]->numbers[0],
                                                             facts.criterion ? &*facts.criterion : nullptr));
}

// The table of values, then every further result that an option names a file for.
void write_fit_results(const Subcommand& command, const ParsedWords& parsed, const korhost::CallOutcome& outcome,
                       const SplineOptions& options, const SplineData& data, const PosteriorVariance* posterior) {
    if (options.at_data && outcome.results.at(kSplineCoefficients).columns != 5) {
        throw CommandError("--at-data needs y as a function of x, but the fit of " + data.path +
                           " is a parametric curve");
    }
    ValueTable values = fit_value_table(outcome, options, data);
    if (posterior != nullptr) append_bands(*posterior, outcome, options, data, &values);
    write_value_table(parsed.value(command.results.front().flag), values);
    for (size_t k = 1; k < command.results.size(); ++k) {
        const ResultOption& option = command.results[k];
        const std::string* path = parsed.value(option.flag);
        if (path == nullptr) continue;
        const korhost::Matrix& matrix = outcome.results.at(option.result);
        write_csv_file(*path, matrix, coefficient_header(option.result, matrix));
    }
}

// The band's two edges as lines under the curve, on the curve's grid.
void add_band_series(const PosteriorVariance& posterior, const BandRequest& band, const korhost::Matrix& fitted,
                     PlotPanel* panel) {
    PlotSeries lower;
    PlotSeries upper;
    for (int64_t i = 0; i < fitted.rows; ++i) {
        lower.x.push_back(fitted.numbers[static_cast<size_t>(i) * 2]);
        lower.y.push_back(fitted.numbers[static_cast<size_t>(i) * 2 + 1]);
    }
    upper.x = lower.x;
    const std::vector<double> values = lower.y;
    band_edges(posterior, band, lower.x, values, &lower.y, &upper.y);
    lower.color = upper.color = "#8fb3e8";
    lower.label = format_short(100.0 * band.level, 4) + "% band";
    panel->series.insert(panel->series.begin(), {lower, upper});
}

// --report FILE.json: the fit's counts, smoothness and choice.
void write_fit_report(const ParsedWords& parsed, const SplineOptions& options, const SplineData& data,
                      const std::string& routine, const NoteLog& notes, CubicFitFacts* facts) {
    const std::string* path = parsed.value("--report");
    if (path == nullptr) return;
    const Inputs& inputs = options.inputs;
    const korhost::Matrix& fitted_data = *inputs[kSplineData];
    facts->routine = routine;
    facts->data = data.path;
    facts->request = smoothing_request(given_argument(inputs, kSplineType), given_argument(inputs, kSplineSlope));
    complete_cubic_facts(fitted_data, fit_smooths(options), data.rows_used, facts);
    facts->notes = notes.lines();
    write_report_file(*path, cubic_report_text(*facts));
}

// --residual-plot FILE.svg: y - fitted at the rows used, against x and against the
// fitted values (the value of the fit whatever --deriv asks the table for).
void draw_residuals(const Subcommand& command, const ParsedWords& parsed, const korhost::CallOutcome& outcome,
                    const SplineOptions& options, const SplineData& data, const std::string& smooth_title) {
    const std::string* path = parsed.value("--residual-plot");
    if (path == nullptr) return;
    if (outcome.results.at(kSplineCoefficients).columns != 5) {
        throw CommandError("--residual-plot needs y as a function of x, but the fit of " + data.path +
                           " is a parametric curve");
    }
    // Rows outside the fitted range are noted with the table of --at-data, not again here.
    std::ostream unnoted(nullptr);
    const ValueTable values =
        spline_value_table(fit_view(outcome, options, data), ValueRequest(), ValuePlace::AtData, &data.kept, {},
                           unnoted);
    const std::string title = command.routine + " fit of " + file_name(data.path) + ", " + smooth_title;
    write_residual_plot(*path, residual_data(values, title, data.y_name));
}

void draw_fit(const Subcommand& command, const ParsedWords& parsed, const korhost::CallOutcome& outcome,
              const SplineOptions& options, const SplineData& data, const std::string& smooth_title,
              const PosteriorVariance* posterior) {
    const std::string* plot_path = parsed.value("--plot");
    if (plot_path == nullptr) return;
    std::string title = command.routine + " fit of " + file_name(data.path);
    title += ", " + smooth_title;
    PlotPanel panel = spline_panel(title, *options.inputs[kSplineData], outcome.results.at(kSplineFitted));
    panel.x_label = data.x_name;
    panel.y_label = data.y_name;
    // A curve's bands are per coordinate, not a band about the curve: none is drawn.
    if (posterior != nullptr && posterior->coordinates == 1) {
        add_band_series(*posterior, options.band, outcome.results.at(kSplineFitted), &panel);
    }
    write_svg_file(*plot_path, {panel});
}

// A parametric curve's points are not values of a function of x: it has no residuals.
void refuse_parametric_residuals(const Subcommand& command, const ParsedWords& parsed, const SplineOptions& options) {
    if (parsed.value("--residual-plot") == nullptr || !options.type.parametric) return;
    throw UsageError("option --residual-plot draws the residuals y - f(x) of y as a function of x; a parametric curve "
                     "(--type ...,parametric) has none",
                     command.usage);
}

int run_spline(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    OutputBatch outputs;
    SplineOptions options = read_spline_options(command, parsed);
    refuse_parametric_residuals(command, parsed, options);
    if (const std::string* report = parsed.value("--report")) check_report_path("--report", *report, command.usage);
    NoteLog notes(std::cerr);
    SplineData data = load_spline_data(command, parsed, &options, notes.stream());
    CubicFitFacts facts;
    const std::string smooth_title = choose_smooth_value(parsed, &options, notes.stream(), &facts);
    note_closing_row_folded(options, notes.stream());
    // SPLINEC gives the coefficients that values away from the grid, derivatives,
    // residuals and the t of a curve's grid (for its bands) need.
    const bool coefficients = options.at_data || options.values.at != nullptr || options.values.deriv != 0 ||
                              parsed.value("--residual-plot") != nullptr ||
                              (options.band.se && options.type.parametric);
    const std::string routine = coefficients ? "SPLINEC" : command.routine;
    const korhost::CallOutcome outcome = call_spline(session, routine, parsed, options, data);
    note_line_through_few_points(options, facts, notes.stream());
    const std::unique_ptr<PosteriorVariance> posterior = band_posterior(command, options, facts);
    write_fit_results(command, parsed, outcome, options, data, posterior.get());
    draw_fit(command, parsed, outcome, options, data, smooth_title, posterior.get());
    draw_residuals(command, parsed, outcome, options, data, smooth_title);
    write_fit_report(parsed, options, data, command.routine, notes, &facts);
    outputs.commit();
    return 0;
}

const char kDataHelp[] =
    "DATA.csv holds one row per observation.  A first line that is not all numbers is a\n"
    "header; its names are kept in the outputs and on the plot's axes.  Fields may be quoted;\n"
    "an empty field, \".\" and NA are missing values.  Columns the fit does not use may hold\n"
    "text.  A first column whose header is empty (R's write.csv row names) is never data.\n"
    "Rows with a missing value in a column the fit uses are left out, with a note giving\n"
    "their count and column.\n"
    "\n"
    "  --x COL, --y COL     the columns of x and y, each a header name or a 1-based number.\n"
    "                       Default: columns 1 and 2.\n"
    "  --w COL              a column of weights (0 or more; a larger weight pulls the curve\n"
    "                       closer; 0, missing or negative leaves the row out, the last two\n"
    "                       with a note).  Default, without --x/--y: column 3 of a file with\n"
    "                       three columns, else all weights 1.  A file with a header and\n"
    "                       three or more columns, or without one and four or more, is read\n"
    "                       as x, y, weight from its first three columns, with a note\n"
    "                       naming them.\n"
    "  --sep SEP            the field separator: , (comma), ; (semicolon: decimal commas are\n"
    "                       read too, as R's write.csv2 writes them) or tab.  Default: the\n"
    "                       one the header line holds most often.  DATA.csv - reads\n"
    "                       standard input.\n"
    "  --na omit|fail       omit (the default): leave out the rows with a missing x or y,\n"
    "                       with a note; fail: refuse them, naming the line.  A missing\n"
    "                       weight leaves its row out either way.\n";

const char kSmoothHelp[] =
    "  --smooth S           the smoothing value, 0 or more.  Default 0: the curve interpolates\n"
    "                       (passes through every point).  Above 1.1102230246251570e-16 the\n"
    "                       fit is the cubic spline f that minimises\n"
    "                           sum of w_i * (y_i - f(x_i))^2  +  (S/2) * integral of f''(x)^2 dx\n"
    "                       over the data's range (w_i the weights, 1 without --w); S carries\n"
    "                       the unit of x^3 (times the weights').  Larger values give smoother\n"
    "                       curves, tending to the weighted least-squares line (natural ends)\n"
    "                       or the weighted mean (periodic ends).  A parametric curve smooths\n"
    "                       x(t) and y(t) alike, t the chord length.  On the scale of R's\n"
    "                       smooth.spline, lambda = S / (2 r^3) with r the range of x (times\n"
    "                       n / sum of the weights with --w, n the rows of positive weight):\n"
    "                       smooth.spline(x, y, lambda = L, all.knots = TRUE) is the fit of\n"
    "                       S = 2 L r^3.  Every smoothing fit prints on standard error\n"
    "                           smoothing: smooth=S df=D gcv=V rss=R lambda=L\n"
    "                       (no lambda for periodic, given-slope or parametric fits).\n"
    "  --smooth gcv         choose S from the data: the S that minimises the generalized\n"
    "                       cross-validation score V(S) = n * RSS / (n - df)^2 (n the rows\n"
    "                       used, RSS their weighted residual sum of squares, df the trace of\n"
    "                       the fit's influence matrix), over the whole useful range of S.\n"
    "  --smooth df=K        choose S so that the fit has K degrees of freedom (df = K),\n"
    "                       K strictly between 2 (1 for periodic or given-slope ends) and\n"
    "                       the number of distinct points.  A GCV choice at an end of its\n"
    "                       range (interpolation, or the least-squares line) gets a note.\n"
    "  --gcv-plot FILE.svg  with gcv or df=K: V against log10(S), the chosen S marked.\n";

const char kCurveHelp[] =
    "  --nout N             the number of output points, 1 to 2147483647 (a fraction is cut\n"
    "                       off).  Default 200.  Overrides --delta.\n"
    "  --delta D            the spacing of the output points along x (along the chord length\n"
    "                       for a parametric curve), above 0.  Default: the range over N - 1.\n"
    "  --type ENDS[,KIND]   ENDS: natural (the same as zero: zero second derivative at both\n"
    "                       ends; the default) or periodic (the curve closes with matching\n"
    "                       value, slope and curvature; the last point stands for the first).\n"
    "                       KIND: ordinary (or function; the default: y as a function of x,\n"
    "                       the rows sorted by x) or parametric (a curve x(t), y(t) through\n"
    "                       the rows in file order).\n"
    "                       A KIND alone keeps natural ends.  Other words are refused.\n"
    "  --period P           the period of a periodic fit, in the unit of x (12 for months):\n"
    "                       the rows lie within one period from the first x, and the curve\n"
    "                       closes at x0 + P, where a closing point repeats the first point\n"
    "                       (its y and weight).  Without it the period is the data's range:\n"
    "                       the last row is the closing point and stands for the first.\n"
    "  --slope A0,A1        the tangent's direction at the first and at the last point, in\n"
    "                       degrees from the x axis.  Overrides periodic ends.\n"
    "  --end-derivatives D0,D1\n"
    "                       the same for an ordinary fit, given as dy/dx at the two ends.\n"
    "  --sort               sort the rows by x (equal x keep their order); the default for\n"
    "                       y as a function of x, kept for older command lines.  An\n"
    "                       interpolating fit merges the rows on one x into their mean y (a\n"
    "                       note gives the count); a smoothing fit merges them into their\n"
    "                       weighted mean with their summed weight, as R's smooth.spline.\n"
    "  --at-data            write x, y, the fitted value and the residual y - fitted at\n"
    "                       every row with an x and a y, in input order, instead of the\n"
    "                       curve (ordinary fits; with --deriv 1 or 2 the derivative and no\n"
    "                       residual).  Rows a weight of 0 or a missing weight leaves out of\n"
    "                       the fit are listed too: their residual is one of prediction.\n"
    "  --at NEW.csv|X1,X2,...\n"
    "                       write the curve at these points instead, in the order given,\n"
    "                       repeats kept: numbers separated by commas, or a file whose\n"
    "                       column named as x (or its only column) holds them.  A\n"
    "                       parametric curve takes its parameter t (the chord length); a\n"
    "                       periodic one takes the points modulo its period.\n"
    "  --extrapolate linear|missing\n"
    "                       beyond the data's range: linear (the default) continues the\n"
    "                       curve as the straight line with the end's value and slope (for\n"
    "                       natural ends, where the second derivative is 0, the curve's\n"
    "                       own continuation); missing writes \".\".  A note counts them.\n"
    "                       With --at-data: rows left out for their weight beyond the\n"
    "                       rows the fit uses.\n"
    "  --deriv 0|1|2        write the value (0, the default), the slope dy/dx (1) or the\n"
    "                       second derivative (2) of the curve, on the grid, with --at-data\n"
    "                       or with --at (dx/dt and dy/dt for a parametric curve).\n"
    "  --se                 add se, lower and upper to the table of a smoothing fit of y(x)\n"
    "                       (and leverage with --at-data): the pointwise Bayesian bands of\n"
    "                       Wahba and Nychka, sigma^2 a(x) with sigma^2 = RSS / (n - df);\n"
    "                       --plot draws the band.  Any ends; a periodic fit takes x modulo\n"
    "                       its period.  A parametric curve gets se_X, lower_X, upper_X for\n"
    "                       each coordinate column X, sigma per coordinate, t taken as given\n"
    "                       (no band on its plot).\n"
    "  --level L            the bands' level, between 0 and 1.  Default 0.95.\n"
    "  --out FILE.csv       where the curve (or --at-data table) goes.  Default: standard\n"
    "                       output.\n"
    "  --plot FILE.svg      draw the data and the curve; the axes carry the column names.\n"
    "  --residual-plot FILE.svg\n"
    "                       the residuals y - fitted of the rows used against x and against\n"
    "                       the fitted values, two panels (ordinary fits: a parametric\n"
    "                       curve's points are no values of a function of x).\n"
    "  --report FILE.json   the fit as data: rows used (n), distinct points, ends and kind,\n"
    "                       smooth (S), lambda (R's, where smooth.spline makes the same fit),\n"
    "                       df, gcv, rss and sigma = sqrt(rss / (n - df)) (null where the fit\n"
    "                       has none, as for interpolation), how S was chosen and whether a\n"
    "                       GCV choice lies at an end of its range (edge).\n";

const char kCoefficientHelp[] =
    "  --coeff FILE.csv     the coefficients, one row per distinct point: knot, a, b, c, d with\n"
    "                       y = a + b*s + c*s^2 + d*s^3 for s = x - knot up to the next knot\n"
    "                       (t, ax ... dx, ay ... dy for a parametric curve); splinev reads it.\n"
    "  --ends FILE.csv      the curve's direction at the first and the last point, in degrees.\n";

std::string spline_help(const Subcommand& command) {
    return help_page(command, std::string("Fits a cubic spline through planar data and writes points of the curve.\n\n") +
                                  kDataHelp + kSmoothHelp + kCurveHelp);
}

std::string splinec_help(const Subcommand& command) {
    return help_page(command,
                     std::string("Fits a cubic spline like spline, and also writes its coefficients and end "
                                 "directions.\n\n") +
                         kDataHelp + kSmoothHelp + kCurveHelp + kCoefficientHelp);
}

const std::vector<InputOption>& spline_inputs() {
    static const std::vector<InputOption> inputs = {
        {"--x", kNoArgument, ValueKind::Special},    {"--y", kNoArgument, ValueKind::Special},
        {"--w", kNoArgument, ValueKind::Special},    {"--smooth", kSplineSmooth, ValueKind::Special},
        {"--delta", kSplineDelta, ValueKind::Number}, {"--nout", kSplineNout, ValueKind::Number},
        {"--type", kSplineType, ValueKind::Special}, {"--slope", kSplineSlope, ValueKind::NumberRow},
        {"--end-derivatives", kSplineSlope, ValueKind::Special}, {"--na", kNoArgument, ValueKind::Special},
        {"--sep", kNoArgument, ValueKind::Special},   {"--period", kNoArgument, ValueKind::Special},
        {"--at", kNoArgument, ValueKind::PointsOrFile},    {"--deriv", kNoArgument, ValueKind::Special},
        {"--extrapolate", kNoArgument, ValueKind::Special}, {"--level", kNoArgument, ValueKind::Special},
    };
    return inputs;
}

// How the data file is read, at the end of the usage line.
const char kReadingUsage[] = " [--sep SEP] [--na omit|fail] [--period P]";

// The usage line of spline and splinec, up to the options that only splinec has.
std::string fit_usage(const std::string& name) {
    return "korcurve " + name + " DATA.csv [--x COL --y COL [--w COL]] " + kSmoothOptionUsage +
           " [--delta D] [--nout N] [--type ENDS[,KIND]] [--slope A0,A1 | --end-derivatives D0,D1] [--sort] "
           "[--at-data | --at NEW.csv|X1,X2,...] [--extrapolate linear|missing] [--deriv 0|1|2] [--se [--level L]] "
           "[--out FITTED.csv] [--plot FILE.svg] [--residual-plot FILE.svg] [--report FILE.json]";
}

}  // namespace

const Subcommand& spline_subcommand() {
    static const Subcommand row = {
        "spline", "SPLINE", {"DATA.csv"}, spline_inputs(), {{"--out", kSplineFitted}},
        {"--sort", "--at-data", "--se"}, {"--plot", "--gcv-plot", "--residual-plot", "--report"}, "",
        fit_usage("spline") + kReadingUsage, spline_help, run_spline,
    };
    return row;
}

const Subcommand& splinec_subcommand() {
    static const Subcommand row = {
        "splinec", "SPLINEC", {"DATA.csv"}, spline_inputs(),
        {{"--out", kSplineFitted}, {"--coeff", kSplineCoefficients}, {"--ends", kSplineEndAngles}},
        {"--sort", "--at-data", "--se"}, {"--plot", "--gcv-plot", "--residual-plot", "--report"}, "",
        fit_usage("splinec") + " [--coeff COEFF.csv] [--ends ENDS.csv]" + kReadingUsage, splinec_help,
        run_spline,
    };
    return row;
}

}  // namespace korcmd
