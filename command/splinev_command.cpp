// The splinev subcommand: evaluates the spline whose coefficients splinec wrote,
// through SPLINEV, on an even grid or at the points of a file.
#include <iostream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/errors.h"
#include "command/option_words.h"
#include "command/output_files.h"
#include "command/routine_arguments.h"
#include "command/routine_errors.h"
#include "command/value_points.h"

namespace korcmd {
namespace {

// The points the spline is evaluated at: --delta and --nout as numbers, or --grid as a
// table (kept for messages; empty without --grid) whose column named x, or only column,
// holds them (R's row names are not points).
CsvTable read_grid_option(const Subcommand& command, const ParsedWords& parsed, Inputs* inputs) {
    CsvTable grid;
    for (const auto& option : command.inputs) {
        const std::string* text = parsed.value(option.flag);
        if (text == nullptr || option.kind != ValueKind::CsvFile) continue;
        CsvReading reading;
        reading.text_columns = true;  // R's row names, text or numbers, are told apart
        grid = read_csv_file(*text, reading);
        const int column = points_column(command, option.flag, grid, "x");
        check_numeric_columns(grid, {column}, "the grid's points");
        if (grid.matrix.columns != 1) grid.matrix = take_columns(grid, {column});
        korhost::Matrix matrix = grid.matrix;
        matrix.name = matrix_name_for(*text);
        set_argument(inputs, option.argument, std::move(matrix));
    }
    return grid;
}

// Points of --grid outside the knots, where SPLINEV gives no value: a note counts them.
void note_grid_beyond_knots(const korhost::Matrix& coefficients, const korhost::Matrix& points,
                            const std::string* grid) {
    if (grid == nullptr || coefficients.rows < 1 || points.columns != 2) return;
    const size_t width = static_cast<size_t>(coefficients.columns);
    const double first = coefficients.numbers[0];
    const double last = coefficients.numbers[(static_cast<size_t>(coefficients.rows) - 1) * width];
    int64_t beyond = 0;
    for (size_t i = 0; i < static_cast<size_t>(points.rows); ++i) {
        const double x = points.numbers[2 * i];
        if ((x < first || x > last) && korhost::is_missing_value(points.numbers[2 * i + 1])) ++beyond;
    }
    if (beyond == 0) return;
    std::cerr << "korcurve: note: " << beyond << " of the " << points.rows << " points of --grid "
              << (beyond == 1 ? "lies" : "lie") << " outside the knots, " << format_number(first) << " to "
              << format_number(last) << ": SPLINEV gives no value there (\".\"); spline --at continues the curve "
              << "beyond the data\n";
}

// SPLINEV takes the number of points or their places (a spacing or a grid), not both.
void refuse_count_with_places(const Subcommand& command, const ParsedWords& parsed) {
    if (parsed.value("--nout") == nullptr) return;
    for (const char* places : {"--delta", "--grid"}) {
        if (parsed.value(places) == nullptr) continue;
        throw UsageError(std::string("options --nout and ") + places +
                             " cannot both be given: SPLINEV takes the number of points or where they lie",
                         command.usage);
    }
}

int run_splinev(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    refuse_count_with_places(command, parsed);
    OutputBatch outputs;
    Inputs inputs(command.operands.size());
    set_number_arguments(command, parsed, &inputs);
    const CsvTable coefficients = read_csv_file(parsed.operands[0]);
    inputs[kSplinevCoefficients] = coefficients.matrix;
    inputs[kSplinevCoefficients]->name = matrix_name_for(parsed.operands[0]);
    const CsvTable grid = read_grid_option(command, parsed, &inputs);
    korhost::CallOutcome outcome;
    try {
        outcome = session.call(command.routine, inputs, std::cerr, std::cerr);
    } catch (const RoutineError& error) {
        explain_splinev_failure(error, coefficients, grid, parsed.values);
        throw;
    }
    note_grid_beyond_knots(coefficients.matrix, outcome.results.at(kSplinevPoints), parsed.value("--grid"));
    write_result(parsed.value("--out"), outcome.results.at(kSplinevPoints), {"x", "y"});
    outputs.commit();
    return 0;
}

std::string splinev_help(const Subcommand& command) {
    return help_page(command,
                     "Evaluates the spline whose coefficients splinec --coeff wrote.\n\n"
                     "  --nout N             the number of points, evenly spaced from the first to the last\n"
                     "                       knot, 2 to 2147483647.  Default 200.\n"
                     "  --delta D            the spacing of the points instead, above 0, in the unit of x.\n"
                     "  --grid GRID.csv      the x values to evaluate at instead, ascending: the file's column\n"
                     "                       named x, or its only column (row names aside).\n"
                     "  --out FILE.csv       where the points (x, y) go.  Default: standard output.\n");
}

}  // namespace

const Subcommand& splinev_subcommand() {
    static const Subcommand row = {
        "splinev", "SPLINEV", {"COEFF.csv"},
        {{"--delta", kSplinevDeltaOrGrid, ValueKind::Number}, {"--grid", kSplinevDeltaOrGrid, ValueKind::CsvFile},
         {"--nout", kSplinevNout, ValueKind::Number}},
        {{"--out", kSplinevPoints}}, {}, {}, "",
        "korcurve splinev COEFF.csv [--nout N | --delta D | --grid GRID.csv] [--out POINTS.csv]",
        splinev_help, run_splinev,
    };
    return row;
}

}  // namespace korcmd
