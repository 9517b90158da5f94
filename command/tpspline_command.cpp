// The tpspline subcommand: a thin-plate smoothing spline through TPSPLINE, of a design
// and responses from two files or from columns of one table.  The run reads the
// options, loads the data, calls the routine (with a status line for long fits),
// explains a failure, and writes the results, the plot and the summary.
#include <iostream>
#include <memory>

#include "command/note_log.h"
#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/fit_report.h"
#include "command/option_words.h"
#include "command/output_files.h"
#include "command/plot/residual_plot.h"
#include "command/plot/routine_plots.h"
#include "command/routine_arguments.h"
#include "command/routine_errors.h"
#include "command/status_line.h"
#include "command/thin_plate_bands.h"
#include "command/thin_plate_design.h"
#include "command/thin_plate_edge.h"
#include "command/value_points.h"
#include "command/value_table.h"

namespace korcmd {
namespace {

// Where each element of the design and the response came from, for names and messages.
struct ThinPlateData {
    // One name per design column, in the column order of the design matrix. They match the columns
    // of --at and label the plots.
    std::vector<std::string> x_names;
    std::string y_name = "y";
    std::string source;        // the file named in the plot's title
    CsvTable x_table, y_table;  // their matrices are gone into the routine's arguments
    // Entry k is the table column that column k of the matrix came from, so that a missing value
    // in a matrix can be reported by its place in the file.
    std::vector<int> x_columns, y_columns;
};

// DATA.csv --x COLS --y COL: both matrices from one table.
ThinPlateData load_from_table(const Subcommand& command, const ParsedWords& parsed, Inputs* inputs,
                              std::ostream& notes) {
    // The run comes here when either option is present, so a lone --x or --y is refused here and
    // is not mistaken for the two-file form.
    const std::string* x_choice = parsed.value("--x");
    const std::string* y_choice = parsed.value("--y");
    if (x_choice == nullptr || y_choice == nullptr) {
        throw UsageError("options --x and --y go together: the design columns and the response column",
                         command.usage);
    }
    ThinPlateData data;
    // Columns the fit does not use may hold text (a group, a label).
    CsvReading reading;
    reading.text_columns = true;
    CsvTable table = read_csv_file(parsed.operands[0], reading);
    note_row_names(table, notes);
    // Columns are looked up by the user's words before anything is taken from the table, so a
    // wrong name or number is reported against the option it came with.
    data.x_columns = find_columns(table, *x_choice, "--x", command.usage);
    std::vector<int> y_column = find_columns(table, *y_choice, "--y", command.usage);
    if (y_column.size() != 1) throw UsageError("option --y takes one column", command.usage);
    data.y_columns = y_column;
    // The checks that follow cover the design and response columns together and no others; a text
    // column elsewhere in the table does not stop the fit.
    std::vector<int> used = data.x_columns;
    used.push_back(y_column[0]);
    refuse_row_names(table, used, "--x and --y", command.usage);
    check_numeric_columns(table, used, "the design and the response");
    for (size_t k = 0; k < data.x_columns.size(); ++k) {
        data.x_names.push_back(column_name(table, data.x_columns[k], "x" + std::to_string(k + 1)));
    }
    data.y_name = column_name(table, y_column[0], "y");
    (*inputs)[kTpsplineDesign] = take_columns(table, data.x_columns);
    (*inputs)[kTpsplineResponse] = take_columns(table, y_column);
    (*inputs)[kTpsplineDesign]->name = "X";
    (*inputs)[kTpsplineResponse]->name = "Y";
    data.source = file_name(parsed.operands[0]);
    // Both columns sets have been taken by now, so the full matrix is dropped before the table is
    // duplicated. The two tables kept in data then carry no second and third copy of the numbers,
    // just what messages need.
    table.matrix = korhost::Matrix();
    data.x_table = table;
    data.y_table = std::move(table);
    return data;
}

// X.csv Y.csv: the design and the responses from a file each.
ThinPlateData load_from_files(const ParsedWords& parsed, Inputs* inputs, std::ostream& notes) {
    ThinPlateData data;
    // The kTpspline constants do double duty here: they index the operands on the command line and
    // the slots of the routine's arguments, so X.csv has to come before Y.csv.
    data.x_table = read_whole_table(parsed.operands[kTpsplineDesign], "the design", notes);
    data.y_table = read_whole_table(parsed.operands[kTpsplineResponse], "the response", notes);
    // Taken before the matrix is moved into the arguments below, after which the table's own
    // matrix can no longer be relied on.
    const int width = data.x_table.matrix.columns;
    for (int k = 0; k < width; ++k) data.x_columns.push_back(k);
    data.y_columns = {0};
    for (int k = 0; k < width; ++k) {
        // A single design column is offered the plain name x; several are numbered from 1 as x1,
        // x2 and so on.
        data.x_names.push_back(column_name(data.x_table, k, width == 1 ? "x" : "x" + std::to_string(k + 1)));
    }
    data.y_name = column_name(data.y_table, 0, "y");
    (*inputs)[kTpsplineDesign] = std::move(data.x_table.matrix);
    (*inputs)[kTpsplineResponse] = std::move(data.y_table.matrix);
    (*inputs)[kTpsplineDesign]->name = matrix_name_for(parsed.operands[kTpsplineDesign]);
    (*inputs)[kTpsplineResponse]->name = matrix_name_for(parsed.operands[kTpsplineResponse]);
    // The plot titles name the response's file, not the design's.
    data.source = file_name(parsed.operands[kTpsplineResponse]);
    return data;
}

// With --at NEW.csv: the new points, their columns named as the design's (or all of
// them, when there are as many); an empty matrix without --at.
korhost::Matrix read_new_points(const Subcommand& command, const ParsedWords& parsed, const ThinPlateData& data) {
    const std::string* at = parsed.value("--at");
    if (at == nullptr) {
        // Without --at there is nothing for --out to write, so the option is an error here and not
        // silently ignored.
        if (parsed.value("--out") != nullptr) {
            throw UsageError("option --out writes the values at the points of --at; give --at NEW.csv", command.usage);
        }
        return korhost::Matrix();
    }
    CsvReading reading;
    // The new points' file may hold text in columns that the design does not use, as the data
    // table may.
    reading.text_columns = true;
    return read_design_points(command, "--at", read_csv_file(*at, reading), data.x_names);
}

// The surface at the new points through TPSPLNEV: their coordinates, then the value
// (and with --se its standard error and band), to --out or standard output.
void write_new_point_values(ModuleSession& session, const ParsedWords& parsed, const Inputs& inputs,
                            const korhost::CallOutcome& outcome, const ThinPlateData& data,
                            const korhost::Matrix& points, const BandRequest& band, std::ostream& notes) {
    // No rows stands for no --at, the empty matrix that read_new_points returns.
    if (points.rows == 0) return;
    // TPSPLNEV takes its arguments by position: the new points, the design, the coefficients. The
    // design must be the very one that was fitted, because the coefficients belong to its unique
    // points.
    const Inputs evaluation = {points, *inputs[kTpsplineDesign], outcome.results.at(kTpsplineCoefficients)};
    const korhost::CallOutcome values = session.call("TPSPLNEV", evaluation, notes, std::cerr);
    std::vector<ValueRole> roles(data.x_names.size(), ValueRole::Point);
    ValueTable table = table_of_matrix(points, data.x_names, roles);
    // The routine's result is a one-column matrix; it passes through a temporary table to become a
    // plain list of values, which then stands under the response's name beside the coordinates.
    table.append(data.y_name, ValueRole::Value,
                 table_of_matrix(values.results.at(kTpsplnevValues), {"value"}, {ValueRole::Value})
                     .columns.front()
                     .values);
    // The bands take the outcome of the TPSPLINE call, not that of TPSPLNEV: the summary with RSS,
    // trace and lambda belongs to the fit.
    if (band.se) append_new_point_thin_plate_bands(outcome, *inputs[kTpsplineDesign], points, band, &table, notes);
    write_value_table(parsed.value("--out"), table);
}

// Called before the fit, so that a design of three variables with --plot fails at once and not
// after a long computation.
void check_plot_dimension(const ParsedWords& parsed, const korhost::Matrix& x) {
    if (parsed.value("--plot") != nullptr && x.columns != 1 && x.columns != 2) {
        throw CommandError("--plot draws fits of one or two variables; the design has " +
                           std::to_string(x.columns) + " columns");
    }
}

// True when a fit of `x` is long enough to show a status line while it runs (more than
// 1000 points, standard error a terminal).
bool long_fit(const korhost::Matrix& x) { return x.rows > 1000 && StatusLine::wanted(); }

// The option and the code, when --lambda held a missing value.
void explain_lambda_failure(const RoutineError& error, const ParsedWords& parsed, const Inputs& inputs) {
    // The slot for --lambda may not exist at all, or may exist and be empty; the size is tested
    // first because indexing past the end is undefined.
    if (inputs.size() <= kTpsplineLogNLambda || !inputs[kTpsplineLogNLambda]) return;
    for (double value : inputs[kTpsplineLogNLambda]->numbers) {
        if (!korhost::is_missing_value(value)) continue;
        std::cerr << "korcurve: option --lambda " << printable(*parsed.value("--lambda"))
                  << ": the values of log10(n*lambda) must be numbers; TPSPLINE return code " << error.code << '\n';
        // One message covers the option, however many of its values are missing.
        break;
    }
}

// Wraps the routine's call with a status line for long fits and, on failure, with messages that
// trace the error back to the user's files and options. The error itself is passed on, so the
// caller still decides the exit status.
korhost::CallOutcome call_thin_plate(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed,
                                     const Inputs& inputs, const ThinPlateData& data, std::ostream& notes) {
    const korhost::Matrix& x = *inputs[kTpsplineDesign];
    // Held by pointer because it exists for long fits alone and has to be ended early when the
    // routine fails.
    std::unique_ptr<StatusLine> status;
    if (long_fit(x)) {
        status = std::make_unique<StatusLine>(command.routine + ": " + std::to_string(x.rows) + " points, " +
                                              std::to_string(x.columns) +
                                              (x.columns == 1 ? " variable" : " variables"));
    }
    try {
        return session.call(command.routine, inputs, notes, std::cerr);
    } catch (const RoutineError& error) {
        // Ends the status line before the explanations go to the same stream; for a short fit the
        // pointer is null and this does nothing.
        status.reset();
        // Each entry ties an argument to the table and columns it was taken from, which is what
        // lets a missing value be named by its place in the input.
        explain_missing_value(error, {{&x, &data.x_table, &data.x_columns},
                                      {&*inputs[kTpsplineResponse], &data.y_table, &data.y_columns}});
        explain_lambda_failure(error, parsed, inputs);
        // Rethrows the same exception with its return code unchanged.
        throw;
    }
}

// The GCV scores beside the log10(n*lambda) values they were computed for.
korhost::Matrix gcv_table(const korhost::Matrix& scores, const Inputs& inputs, const korhost::CallOutcome& outcome) {
    // Filled row by row with two numbers each, the order Matrix::numeric gets below with
    // scores.rows by 2.
    std::vector<double> table;
    const korhost::Matrix* grid =
        inputs.size() > kTpsplineLogNLambda && inputs[kTpsplineLogNLambda] ? &*inputs[kTpsplineLogNLambda] : nullptr;
    std::optional<double> chosen = chosen_log_n_lambda(outcome);
    for (int32_t i = 0; i < scores.rows; ++i) {
        // The value comes from --lambda where it gave one for this row, else from the lambda of
        // the fit, else it is missing. With --lambda -3,-2 and scores 0.4 and 0.3 the rows are
        // (-3, 0.4) and (-2, 0.3).
        double at = grid != nullptr && i < grid->rows ? grid->numbers[i] : (chosen ? *chosen : korhost::missing_value());
        table.push_back(at);
        table.push_back(scores.numbers[i]);
    }
    return korhost::Matrix::numeric(scores.rows, 2, std::move(table));
}

// The fitted values (to standard output without --fitted, unless the values at the
// points of --at go there; with --se, their bands and leverages beside them) and every
// result an option names a file for.
void write_fit_results(const Subcommand& command, const ParsedWords& parsed, const Inputs& inputs,
                       const korhost::CallOutcome& outcome, const BandRequest& band, bool at_points) {
    // Indexed by the result constants (kTpsplineFitted, kTpsplineGcv and so on), not by the
    // position of the option, so the order of the entries has to follow the constants. A new
    // result needs its header here as well.
    const std::vector<std::string> headers[] = {{"fitted"}, {"coef"}, {"leverage"}, {"log10_n_lambda", "gcv"}};
    for (size_t k = 0; k < command.results.size(); ++k) {
        const ResultOption& option = command.results[k];
        const std::string* path = parsed.value(option.flag);
        // The first result option is written even without a path, which is how the fitted values
        // reach standard output; the others are skipped unless their option names a file.
        if (path == nullptr && k != 0) continue;
        const korhost::Matrix& result = outcome.results.at(option.result);
        if (option.result == kTpsplineGcv) {
            write_result(path, gcv_table(result, inputs, outcome), headers[kTpsplineGcv]);
        } else if (option.result == kTpsplineFitted) {
            if (path == nullptr && at_points) continue;  // standard output holds the values at the new points
            ValueTable fitted = table_of_matrix(result, headers[kTpsplineFitted], {ValueRole::Value});
            // Reached after the skip above, so with --at and no --fitted the bands at the data
            // rows are not computed.
            if (band.se) append_thin_plate_bands(outcome, band, &fitted);
            write_value_table(path, fitted);
        } else {
            write_result(path, result, headers[option.result]);
        }
    }
}

void draw_fit(ModuleSession& session, const ParsedWords& parsed, const Inputs& inputs,
              const korhost::CallOutcome& outcome, const ThinPlateData& data, std::ostream& notes) {
    // Builds one panel for the fit and, when --lambda gave a range, a second for the scores. The
    // session is needed because the panel is drawn from the coefficients, which takes further work
    // with the module.
    const std::string* plot_path = parsed.value("--plot");
    if (plot_path == nullptr) return;
    const korhost::Matrix& x = *inputs[kTpsplineDesign];
    std::vector<PlotPanel> panels;
    panels.push_back(thin_plate_panel(session, "TPSPLINE fit of " + data.source, x, *inputs[kTpsplineResponse],
                                      outcome.results.at(kTpsplineCoefficients), notes));
    // This reference is good until the next push_back, which may move the panels in memory. The
    // title and labels are therefore finished before the GCV panel is added.
    PlotPanel& fit = panels.back();
    if (std::optional<double> chosen = chosen_log_n_lambda(outcome)) {
        fit.title += ", log10(n lambda) = " + format_short(*chosen, 4);
    }
    fit.x_label = data.x_names.at(0);
    // With one variable the vertical axis is the response. With two it is the second variable, and
    // the response's name goes to the map instead.
    if (x.columns == 1) {
        fit.y_label = data.y_name;
    } else {
        fit.y_label = data.x_names.at(1);
        if (!fit.maps.empty()) fit.maps.front().label = data.y_name;
    }
    // A single value gives one score and no curve, so the panel needs at least two.
    if (inputs.size() > kTpsplineLogNLambda && inputs[kTpsplineLogNLambda] && inputs[kTpsplineLogNLambda]->rows > 1) {
        panels.push_back(gcv_panel(*inputs[kTpsplineLogNLambda], outcome.results.at(kTpsplineGcv),
                                   chosen_log_n_lambda(outcome)));
    }
    write_svg_file(*plot_path, panels);
}

// --residual-plot FILE.svg: y - fitted against each design variable and against the
// fitted values.
void draw_residuals(const ParsedWords& parsed, const Inputs& inputs, const korhost::CallOutcome& outcome,
                    const ThinPlateData& data) {
    const std::string* path = parsed.value("--residual-plot");
    if (path == nullptr) return;
    const korhost::Matrix& x = *inputs[kTpsplineDesign];
    const korhost::Matrix& y = *inputs[kTpsplineResponse];
    const korhost::Matrix& fitted = outcome.results.at(kTpsplineFitted);
    ResidualData residuals;
    residuals.title = "TPSPLINE fit of " + data.source;
    residuals.y_name = data.y_name;
    const size_t rows = static_cast<size_t>(y.rows);
    // Responses and fitted values are paired by row, both in the order of the input: a response of
    // 3.2 fitted as 3.0 leaves 0.2.
    for (size_t i = 0; i < rows; ++i) residuals.residual.push_back(y.numbers[i] - fitted.numbers[i]);
    for (int32_t k = 0; k < x.columns; ++k) {
        ResidualAxis axis{data.x_names.at(static_cast<size_t>(k)), {}};
        // The design is stored by rows, so variable k of row i is at i * columns + k: with two
        // columns, row 3 of variable 1 is element 7, counting from 0.
        for (size_t i = 0; i < rows; ++i) axis.values.push_back(x.numbers[i * static_cast<size_t>(x.columns) + k]);
        residuals.against.push_back(std::move(axis));
    }
    // Added after the design variables, so the panel against the fitted values comes last.
    residuals.against.push_back({"fitted " + data.y_name, fitted.numbers});
    write_residual_plot(*path, residuals);
}

// The number of log10(n*lambda) values --lambda gave (0 without it).
int32_t lambda_count(const Inputs& inputs) {
    // The arguments start as two slots, and the one for --lambda is there when the option was
    // read; the size test guards the index.
    const bool given = inputs.size() > kTpsplineLogNLambda && inputs[kTpsplineLogNLambda];
    return given ? inputs[kTpsplineLogNLambda]->rows : 0;
}

// Notes when GCV's choice lies at an end of its search.
void note_search_end(const Inputs& inputs, const korhost::CallOutcome& outcome, std::ostream& notes) {
    note_thin_plate_edge(outcome, lambda_count(inputs), notes);
}

// --report FILE.json: every summary row, the effective df, the GCV score and sigma.
void write_fit_report(const ParsedWords& parsed, const Inputs& inputs, const korhost::CallOutcome& outcome,
                      const NoteLog& notes) {
    const std::string* path = parsed.value("--report");
    if (path == nullptr) return;
    if (outcome.tables.empty()) throw CommandError("TPSPLINE wrote no summary table; " + *path + " was not written");
    // The last operand is the response's file in the two-file form and DATA.csv in the other, so
    // the report names the same file as the plot title. The notes are taken as they stand at this
    // moment; one written later would not be in the report.
    write_report_file(*path, thin_plate_report_text(outcome, parsed.operands.back(), inputs[kTpsplineDesign]->columns,
                                                    lambda_count(inputs), notes.lines()));
}

void write_summary(const ParsedWords& parsed, const korhost::CallOutcome& outcome) {
    const std::string* path = parsed.value("--summary");
    if (path == nullptr) return;
    // A summary that was asked for but cannot be written is an error, so the run does not end with
    // status 0 and a file absent.
    if (outcome.tables.empty()) throw CommandError("TPSPLINE wrote no summary table; " + *path + " was not written");
    write_summary_csv(*path, outcome.tables.front());
}

// The order is deliberate: options, then data, then checks on the data, then the fit, then the
// outputs. What can be refused without the routine is refused before it runs, since the fit may
// take long. Errors leave as exceptions from any step.
int run_tpspline(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    const BandRequest band = read_band_request(command, parsed);
    // Stands before the first write and is committed after the last. An exception in between
    // leaves the function without reaching commit().
    OutputBatch outputs;
    // The two slots are the design and the response; the loaders assign to them by index and do
    // not grow the list, so they have to exist beforehand.
    Inputs inputs(2);
    set_number_arguments(command, parsed, &inputs);
    // The path of the report is checked up front although the report is written last, so a bad one
    // does not cost a finished fit.
    if (const std::string* report = parsed.value("--report")) check_report_path("--report", *report, command.usage);
    NoteLog notes(std::cerr);
    // Either option alone selects the one-table form, whose loader then asks for the missing one.
    const bool one_table = parsed.value("--x") != nullptr || parsed.value("--y") != nullptr;
    const ThinPlateData data = one_table ? load_from_table(command, parsed, &inputs, notes.stream())
                                         : load_from_files(parsed, &inputs, notes.stream());
    check_plot_dimension(parsed, *inputs[kTpsplineDesign]);
    // The loaders give the matrix away but keep the rest of the table, so the source name is still
    // there for the note.
    note_close_design_points(*inputs[kTpsplineDesign], data.x_table.source, notes.stream());
    // Read before the fit, though used after it, so that a fault in NEW.csv shows before the long
    // computation.
    const korhost::Matrix new_points = read_new_points(command, parsed, data);
    const korhost::CallOutcome outcome = call_thin_plate(session, command, parsed, inputs, data, notes.stream());
    note_search_end(inputs, outcome, notes.stream());
    // The last argument tells whether values at new points follow; those then take standard
    // output, and the two tables do not mix there.
    write_fit_results(command, parsed, inputs, outcome, band, new_points.rows > 0);
    write_new_point_values(session, parsed, inputs, outcome, data, new_points, band, notes.stream());
    draw_fit(session, parsed, inputs, outcome, data, notes.stream());
    draw_residuals(parsed, inputs, outcome, data);
    write_summary(parsed, outcome);
    // Comes after the steps that may still write notes, because the report includes the notes
    // collected so far.
    write_fit_report(parsed, inputs, outcome, notes);
    outputs.commit();
    // Failures are thrown, so a normal return has the one status 0.
    return 0;
}

// The text is kept by hand beside the option table in tpspline_subcommand, and nothing here ties
// the two together: a change to an option, a default or the 1000-point limit of long_fit has to be
// made in both places.
std::string tpspline_help(const Subcommand& command) {
    return help_page(
        command,
        "Fits a thin-plate smoothing spline of one to three variables, choosing the smoothing by\n"
        "generalized cross-validation (GCV).\n\n"
        "  X.csv Y.csv          the design (one column per variable) and the responses (one\n"
        "                       column), row by row; a first column with an empty header (R's\n"
        "                       write.csv row names) is never data.\n"
        "  DATA.csv --x COLS --y COL\n"
        "                       both from one table: COLS names the design columns (names or\n"
        "                       1-based numbers separated by commas), COL the response.\n"
        "  --lambda V1,V2,...   values of log10(n * lambda), n the number of rows and lambda the\n"
        "                       weight of the roughness penalty against the mean squared\n"
        "                       residual.  One value fixes lambda; several give the GCV score at\n"
        "                       each (--gcv) while the search still chooses.  Default: the\n"
        "                       search chooses.\n"
        "  --fitted FILE.csv    the fitted values, in row order.  Default: standard output.\n"
        "  --coef FILE.csv      the coefficients: the polynomial terms, then one per unique\n"
        "                       design point; tpsplnev reads it.\n"
        "  --leverage FILE.csv  the diagonal of the influence matrix.\n"
        "  --gcv FILE.csv       log10(n * lambda) and the GCV score at each --lambda value.\n"
        "  --summary FILE.csv   the summary table (label, value).\n"
        "  --se                 add to the fitted values the columns se, lower and upper (a\n"
        "                       pointwise Bayesian band: se^2 = sigma^2 * leverage, sigma^2 =\n"
        "                       RSS / tr(I - A) from the summary) and leverage; with --at, se,\n"
        "                       lower and upper beside the values at the new points too (se^2 =\n"
        "                       sigma^2 * a(x), the posterior variance factor, the leverage at\n"
        "                       a design point).  --plot draws no band.\n"
        "  --level P            the level of the bands, between 0 and 1.  Default: 0.95.\n"
        "  --at NEW.csv         the surface at new points: the columns of NEW.csv named as the\n"
        "                       design's (or all of them, when it has as many).  Their\n"
        "                       coordinates and the value at each go to standard output (the\n"
        "                       fitted values then only to --fitted's file).\n"
        "  --out FILE.csv       with --at: where the values at the new points go.\n"
        "  --plot FILE.svg      the fit of one or two variables, and the GCV scores.\n"
        "  --residual-plot FILE.svg\n"
        "                       the residuals y - fitted against each design variable and\n"
        "                       against the fitted values, a panel each.\n"
        "  --report FILE.json   the fit as data: every summary row, the effective degrees of\n"
        "                       freedom (df = n - trace of (I-A)), the GCV score at the chosen\n"
        "                       lambda, sigma, and whether GCV's choice lies at an end of its\n"
        "                       search (edge).\n"
        "On a terminal, a fit of more than 1000 points shows its progress on standard error.\n");
}

}  // namespace

const Subcommand& tpspline_subcommand() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The fields are given by position. Among the result options --fitted must stay first,
    // because write_fit_results sends the first one to standard output when it has no path. An
    // option missing from these lists is unknown to the table even if the code above asks for it.
    static const Subcommand row = {
        "tpspline", "TPSPLINE", {"X.csv", "Y.csv"},
        {{"--x", kNoArgument, ValueKind::Special}, {"--y", kNoArgument, ValueKind::Special},
         {"--lambda", kTpsplineLogNLambda, ValueKind::NumberColumn}, {"--at", kNoArgument, ValueKind::PointsOrFile},
         {"--level", kNoArgument, ValueKind::Special}},
        {{"--fitted", kTpsplineFitted}, {"--coef", kTpsplineCoefficients}, {"--leverage", kTpsplineLeverage},
         {"--gcv", kTpsplineGcv}},
        {"--se"}, {"--plot", "--summary", "--out", "--residual-plot", "--report"}, "DATA.csv",
        "korcurve tpspline (X.csv Y.csv | DATA.csv --x COLS --y COL) [--lambda V1,V2,...] [--fitted F.csv] "
        "[--coef C.csv] [--leverage L.csv] [--gcv G.csv] [--summary S.csv] [--plot FILE.svg] "
        "[--se [--level P]] [--at NEW.csv [--out VALUES.csv]] [--residual-plot FILE.svg] [--report FILE.json]",
        tpspline_help, run_tpspline,
    };
    return row;
}

}  // namespace korcmd
