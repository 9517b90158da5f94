// The spline and splinec subcommands: a cubic spline fit of a table's columns through
// SPLINE (or SPLINEC, which also gives the coefficients and end directions).  The run
// reads the options, loads the data (CSV, columns, sort), chooses the smoothing value
// when asked to, calls the routine, explains a failure, and writes the outputs.
#include <algorithm>
#include <iostream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/output_files.h"
#include "command/plot/routine_plots.h"
#include "command/routine_arguments.h"
#include "command/routine_errors.h"
#include "command/spline_options.h"
#include "command/text.h"
#include "host/status_codes.h"

namespace korcmd {
namespace {

// The data of a fit and where they came from, for the outputs and for messages.
struct SplineData {
    std::string path;
    CsvTable table;             // its matrix is moved into the routine's data
    std::vector<int> columns;   // the table's columns that became x, y and weight
    std::string x_name, y_name;
    std::vector<int64_t> order;  // the input row of each data row
};

// The columns given by --x, --y and --w, else the first three of a table with a header
// and three or more columns (with a note), else all of them.
std::vector<int> choose_fit_columns(const Subcommand& command, const SplineOptions& options, const CsvTable& table,
                                    const std::string& path) {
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
    } else if (!table.header.empty() && table.matrix.columns >= 3) {
        columns = {0, 1, 2};
        std::cerr << "korcurve: note: " << path << " has " << table.matrix.columns
                  << " columns; taking x = " << printable(column_name(table, 0, "column 1"))
                  << ", y = " << printable(column_name(table, 1, "column 2"))
                  << ", weight = " << printable(column_name(table, 2, "column 3"))
                  << " (choose others with --x, --y, --w)\n";
    } else {
        for (int k = 0; k < table.matrix.columns; ++k) columns.push_back(k);
    }
    return columns;
}

// Reads the data file into SPLINE's first argument, its columns chosen and, with
// --sort, its rows sorted by x.
SplineData load_spline_data(const Subcommand& command, const ParsedWords& parsed, SplineOptions* options) {
    SplineData data;
    data.path = parsed.operands[0];
    data.table = read_csv_file(data.path);
    CsvTable& table = data.table;
    data.columns = choose_fit_columns(command, *options, table, data.path);
    const std::vector<int>& columns = data.columns;
    data.x_name = column_name(table, columns.size() > 0 ? columns[0] : -1, "x");
    data.y_name = column_name(table, columns.size() > 1 ? columns[1] : -1, "y");
    const bool whole_table = columns.size() == static_cast<size_t>(table.matrix.columns) && columns.size() <= 3 &&
                             std::is_sorted(columns.begin(), columns.end());
    korhost::Matrix matrix = whole_table ? std::move(table.matrix) : take_columns(table, columns);
    table.matrix = korhost::Matrix();
    matrix.name = matrix_name_for(data.path);
    data.order.resize(static_cast<size_t>(matrix.rows));
    for (size_t i = 0; i < data.order.size(); ++i) data.order[i] = static_cast<int64_t>(i);
    if (options->sort) data.order = sort_rows_by_first_column(&matrix);
    options->inputs[kSplineData] = std::move(matrix);
    return data;
}

// With --smooth gcv or df=K, chooses the value for the data and puts it in place.
// Returns the smoothing value as the plot's title gives it.
std::string choose_smooth_value(const ParsedWords& parsed, SplineOptions* options) {
    const std::string* text = parsed.value("--smooth");
    std::string title = text != nullptr ? trim(*text) : "";
    if (!options->choose_smooth) return title;
    Inputs& inputs = options->inputs;
    auto given = [&](size_t k) { return k < inputs.size() && inputs[k] ? &*inputs[k] : nullptr; };
    set_argument(&inputs, kSplineSmooth,
                 automatic_smooth_input(*inputs[kSplineData], given(kSplineType), given(kSplineSlope),
                                        options->automatic, parsed.value("--gcv-plot"), std::cerr));
    return title + " " + shortest_double(inputs[kSplineSmooth]->numbers[0]);
}

korhost::CallOutcome call_spline(ModuleSession& session, const std::string& routine, const ParsedWords& parsed,
                                 const SplineOptions& options, const SplineData& data) {
    try {
        return session.call(routine, options.inputs, std::cerr, std::cerr);
    } catch (const RoutineError& error) {
        explain_spline_failure(error, routine, data.table, data.columns, data.order, parsed.values,
                               *options.inputs[kSplineData]);
        throw;
    }
}

// Where an ordinary fit turned parametric because x does not increase, and what to do.
void note_parametric_switch(const korhost::CallOutcome& outcome, const SplineOptions& options,
                            const SplineData& data) {
    for (const auto& message : outcome.messages) {
        if (message.number == korcurve::kMsgXNotIncreasing && !options.type.parametric) {
            std::cerr << "korcurve: note: "
                      << parametric_switch_note(data.table, *options.inputs[kSplineData], data.order, data.x_name)
                      << '\n';
        }
    }
}

// The fitted values at the data's own x, through SPLINEV on the fit's coefficients,
// in the order of `order` (the input row of each data row): x, y, fitted.
korhost::Matrix values_at_data(ModuleSession& session, const korhost::Matrix& data, const korhost::Matrix& coeff,
                               const std::vector<int64_t>& order) {
    const size_t rows = static_cast<size_t>(data.rows);
    const size_t width = static_cast<size_t>(data.columns);
    std::vector<double> grid(rows);
    for (size_t i = 0; i < rows; ++i) grid[i] = data.numbers[i * width];
    korhost::Matrix grid_matrix = korhost::Matrix::column(grid);
    grid_matrix.name = "X";
    korhost::CallOutcome outcome = session.call("SPLINEV", {coeff, grid_matrix}, std::cerr, std::cerr);
    const korhost::Matrix& values = outcome.results.at(kSplinevPoints);
    std::vector<double> table(rows * 3);
    for (size_t i = 0; i < rows; ++i) {
        size_t to = static_cast<size_t>(order[i]);
        table[to * 3] = data.numbers[i * width];
        table[to * 3 + 1] = data.numbers[i * width + 1];
        table[to * 3 + 2] = static_cast<int32_t>(i) < values.rows ? values.at(static_cast<int32_t>(i), 1)
                                                                   : korhost::missing_value();
    }
    return korhost::Matrix::numeric(static_cast<int32_t>(rows), 3, std::move(table));
}

// The column names above SPLINEC's coefficients and end angles.
std::vector<std::string> coefficient_header(int result, const korhost::Matrix& matrix) {
    if (result == kSplineEndAngles) return {"angle_first", "angle_last"};
    if (matrix.columns == 9) return {"t", "ax", "bx", "cx", "dx", "ay", "by", "cy", "dy"};
    return {"knot", "a", "b", "c", "d"};
}

// The curve (or, with --at-data, the values at the data), then every further result
// that an option names a file for.
void write_fit_results(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed,
                       const korhost::CallOutcome& outcome, const SplineOptions& options, const SplineData& data) {
    const korhost::Matrix& fitted_data = *options.inputs[kSplineData];
    if (options.at_data && outcome.results.at(kSplineCoefficients).columns != 5) {
        throw CommandError("--at-data needs y as a function of x, but " + data.x_name + " does not increase in " +
                           data.path + "; give --sort to sort the rows by " + data.x_name);
    }
    const std::string* out_path = parsed.value(command.results.front().flag);
    if (options.at_data) {
        korhost::Matrix values =
            values_at_data(session, fitted_data, outcome.results.at(kSplineCoefficients), data.order);
        write_result(out_path, values, {data.x_name, data.y_name, "fitted"});
    } else {
        write_result(out_path, outcome.results.at(kSplineFitted), {data.x_name, data.y_name});
    }
    for (size_t k = 1; k < command.results.size(); ++k) {
        const ResultOption& option = command.results[k];
        const std::string* path = parsed.value(option.flag);
        if (path == nullptr) continue;
        const korhost::Matrix& matrix = outcome.results.at(option.result);
        write_csv_file(*path, matrix, coefficient_header(option.result, matrix));
    }
}

void draw_fit(const Subcommand& command, const ParsedWords& parsed, const korhost::CallOutcome& outcome,
              const SplineOptions& options, const SplineData& data, const std::string& smooth_title) {
    const std::string* plot_path = parsed.value("--plot");
    if (plot_path == nullptr) return;
    std::string title = command.routine + " fit of " + file_name(data.path);
    title += parsed.value("--smooth") != nullptr ? ", smooth = " + smooth_title : ", interpolating";
    PlotPanel panel = spline_panel(title, *options.inputs[kSplineData], outcome.results.at(kSplineFitted));
    panel.x_label = data.x_name;
    panel.y_label = data.y_name;
    write_svg_file(*plot_path, {panel});
}

int run_spline(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    OutputBatch outputs;
    SplineOptions options = read_spline_options(command, parsed);
    SplineData data = load_spline_data(command, parsed, &options);
    const std::string smooth_title = choose_smooth_value(parsed, &options);
    // SPLINEC gives the coefficients that the values at the data need.
    const std::string routine = options.at_data ? "SPLINEC" : command.routine;
    const korhost::CallOutcome outcome = call_spline(session, routine, parsed, options, data);
    note_parametric_switch(outcome, options, data);
    write_fit_results(session, command, parsed, outcome, options, data);
    draw_fit(command, parsed, outcome, options, data, smooth_title);
    outputs.commit();
    return 0;
}

const char kDataHelp[] =
    "DATA.csv holds one row per observation.  A first line that is not all numbers is a\n"
    "header; its names are kept in the outputs and on the plot's axes.  Fields may be quoted;\n"
    "an empty field, \".\" and NA are missing values.\n"
    "\n"
    "  --x COL, --y COL     the columns of x and y, each a header name or a 1-based number.\n"
    "                       Default: columns 1 and 2.\n"
    "  --w COL              a column of weights (0 or more; a larger weight pulls the curve\n"
    "                       closer; 0 or missing leaves the row out).  Default, without\n"
    "                       --x/--y: column 3 of a file with three columns, else all weights\n"
    "                       1.  A file with a header and three or more columns is read as x,\n"
    "                       y, weight from its first three columns, with a note naming them.\n";

const char kSmoothHelp[] =
    "  --smooth S           the smoothing value, 0 or more.  Default 0: the curve interpolates\n"
    "                       (passes through every point).  Above 1.1102230246251570e-16 the\n"
    "                       fit is the cubic spline f that minimises\n"
    "                           sum of w_i * (y_i - f(x_i))^2  +  (S/2) * integral of f''(x)^2 dx\n"
    "                       over the data's range (w_i the weights, 1 without --w); S carries\n"
    "                       the unit of x^3 (times the weights').  Larger values give smoother\n"
    "                       curves, tending to the weighted least-squares line (natural ends)\n"
    "                       or the weighted mean (periodic ends).  A parametric curve smooths\n"
    "                       x(t) and y(t) alike, t the chord length.\n"
    "  --smooth gcv         choose S from the data: the S that minimises the generalized\n"
    "                       cross-validation score V(S) = n * RSS / (n - df)^2 (n the rows\n"
    "                       used, RSS their weighted residual sum of squares, df the trace of\n"
    "                       the fit's influence matrix), over the whole useful range of S.\n"
    "  --smooth df=K        choose S so that the fit has K degrees of freedom (df = K),\n"
    "                       K strictly between 2 (1 for periodic or given-slope ends) and\n"
    "                       the number of distinct points.  Both print one line on standard\n"
    "                       error: smoothing: smooth=S df=D gcv=V rss=R\n"
    "  --gcv-plot FILE.svg  with gcv or df=K: V against log10(S), the chosen S marked.\n";

const char kCurveHelp[] =
    "  --nout N             the number of output points, 1 to 2147483647 (a fraction is cut\n"
    "                       off).  Default 200.  Overrides --delta.\n"
    "  --delta D            the spacing of the output points along x (along the chord length\n"
    "                       for a parametric curve), above 0.  Default: the range over N - 1.\n"
    "  --type ENDS[,KIND]   ENDS: natural (the same as zero: zero second derivative at both\n"
    "                       ends; the default) or periodic (the curve closes with matching\n"
    "                       value, slope and curvature; the last point stands for the first).\n"
    "                       KIND: ordinary (or function; the default: y as a function of x)\n"
    "                       or parametric (a curve x(t), y(t) through the rows in file order).\n"
    "                       A KIND alone keeps natural ends.  Other words are refused.\n"
    "  --slope A0,A1        the tangent's direction at the first and at the last point, in\n"
    "                       degrees from the x axis.  Overrides periodic ends.\n"
    "  --end-derivatives D0,D1\n"
    "                       the same for an ordinary fit, given as dy/dx at the two ends.\n"
    "  --sort               sort the rows by x (equal x keep their order) before an ordinary\n"
    "                       fit.  Without it, x that does not increase (or repeats, when\n"
    "                       interpolating) turns the fit into a parametric curve, with a note.\n"
    "  --at-data            write x, y and the fitted value at every input row, in input\n"
    "                       order, instead of the curve (ordinary fits).\n"
    "  --out FILE.csv       where the curve (or --at-data table) goes.  Default: standard\n"
    "                       output.\n"
    "  --plot FILE.svg      draw the data and the curve; the axes carry the column names.\n";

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
        {"--end-derivatives", kSplineSlope, ValueKind::Special},
    };
    return inputs;
}

// The usage line of spline and splinec, up to the options that only splinec has.
std::string fit_usage(const std::string& name) {
    return "korcurve " + name + " DATA.csv [--x COL --y COL [--w COL]] " + kSmoothOptionUsage +
           " [--delta D] [--nout N] [--type ENDS[,KIND]] [--slope A0,A1 | --end-derivatives D0,D1] [--sort] "
           "[--at-data] [--out FITTED.csv] [--plot FILE.svg]";
}

}  // namespace

const Subcommand& spline_subcommand() {
    static const Subcommand row = {
        "spline", "SPLINE", {"DATA.csv"}, spline_inputs(), {{"--out", kSplineFitted}},
        {"--sort", "--at-data"}, {"--plot", "--gcv-plot"}, "",
        fit_usage("spline"), spline_help, run_spline,
    };
    return row;
}

const Subcommand& splinec_subcommand() {
    static const Subcommand row = {
        "splinec", "SPLINEC", {"DATA.csv"}, spline_inputs(),
        {{"--out", kSplineFitted}, {"--coeff", kSplineCoefficients}, {"--ends", kSplineEndAngles}},
        {"--sort", "--at-data"}, {"--plot", "--gcv-plot"}, "",
        fit_usage("splinec") + " [--coeff COEFF.csv] [--ends ENDS.csv]", splinec_help,
        run_spline,
    };
    return row;
}

}  // namespace korcmd
