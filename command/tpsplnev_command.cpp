// The tpsplnev subcommand: evaluates a thin-plate fit at new points through TPSPLNEV
// and writes each point's coordinates beside its value.
#include <algorithm>
#include <iostream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/option_words.h"
#include "command/output_files.h"
#include "command/routine_arguments.h"
#include "command/thin_plate_bands.h"
#include "command/value_points.h"
#include "command/value_table.h"

namespace korcmd {
namespace {

// The columns of `table` headed by the design's names, in the design's order; empty
// unless both files have headers and every design name heads a column of `table`.
std::vector<int> columns_named_as_design(const CsvTable& table, const CsvTable& design) {
    std::vector<int> columns;
    if (table.header.empty() || design.header.empty()) return columns;
    for (int k = 0; k < design.matrix.columns; ++k) {
        const auto at = std::find(table.header.begin(), table.header.end(), design.header[static_cast<size_t>(k)]);
        if (at == table.header.end() || design.header[static_cast<size_t>(k)].empty()) return {};
        columns.push_back(static_cast<int>(at - table.header.begin()));
    }
    return columns;
}

// The new points: with --x, the named columns of NEW.csv; else, where both files have
// headers, its columns named as the design's, in the design's order (a file with the
// same names in another order gives the same points); else all of its columns.  Columns
// it does not use may hold text.  Their names head the output's columns.
korhost::Matrix read_new_points(const Subcommand& command, const ParsedWords& parsed, const CsvTable& design,
                                std::vector<std::string>* names) {
    const std::string* choice = parsed.value("--x");
    CsvReading reading;
    reading.text_columns = true;
    const CsvTable table = read_csv_file(parsed.operands[kTpsplnevPoints], reading);
    std::vector<int> columns;
    if (choice != nullptr) {
        columns = find_columns(table, *choice, "--x", command.usage);
    } else {
        columns = columns_named_as_design(table, design);
        if (columns.empty()) {
            for (int k = 0; k < table.matrix.columns; ++k) columns.push_back(k);
        }
    }
    check_point_columns(command, choice != nullptr ? "--x" : "NEW.csv", table, columns);
    const size_t d = columns.size();
    for (size_t k = 0; k < d; ++k) {
        names->push_back(column_name(table, columns[k], d == 1 ? "x" : "x" + std::to_string(k + 1)));
    }
    return take_columns(table, columns);
}

// The new points' coordinates and the value at each.
void write_values(const ParsedWords& parsed, const korhost::Matrix& points, const std::vector<std::string>& names,
                  const korhost::Matrix& result) {
    std::vector<ValueRole> roles(names.size(), ValueRole::Point);
    ValueTable table = table_of_matrix(points, names, roles);
    ValueTable values = table_of_matrix(result, {"value"}, {ValueRole::Value});
    if (table.rows() != values.rows()) table = ValueTable();  // the routine answers one value per point
    table.append("value", ValueRole::Value, std::move(values.columns.front().values));
    write_value_table(parsed.value("--out"), table);
}

int run_tpsplnev(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    refuse_new_point_bands(command, parsed, "tpsplnev");
    read_band_request(command, parsed);  // --level alone is refused too
    OutputBatch outputs;
    Inputs inputs(command.operands.size());
    std::vector<std::string> names;
    const CsvTable design = read_whole_table(parsed.operands[kTpsplnevDesign], "the design", std::cerr);
    inputs[kTpsplnevPoints] = read_new_points(command, parsed, design, &names);
    inputs[kTpsplnevDesign] = design.matrix;
    inputs[kTpsplnevCoefficients] = read_csv_file(parsed.operands[kTpsplnevCoefficients]).matrix;
    for (size_t k = 0; k < inputs.size(); ++k) inputs[k]->name = matrix_name_for(parsed.operands[k]);
    korhost::CallOutcome outcome = session.call(command.routine, inputs, std::cerr, std::cerr);
    write_values(parsed, *inputs[kTpsplnevPoints], names, outcome.results.at(kTpsplnevValues));
    outputs.commit();
    return 0;
}

std::string tpsplnev_help(const Subcommand& command) {
    return help_page(command,
                     "Evaluates a thin-plate fit at new points.\n\n"
                     "  NEW.csv              the points, with as many columns as the design.\n"
                     "  --x COLS             the columns of NEW.csv that hold the points (names or 1-based\n"
                     "                       numbers separated by commas, as tpspline --x takes them); the\n"
                     "                       others may hold anything.  Default: where NEW.csv and X.csv\n"
                     "                       have headers, the columns of NEW.csv named as the design's, in\n"
                     "                       the design's order; else all of its columns.\n"
                     "  X.csv COEF.csv       the design and the coefficients of the fit (tpspline --coef).\n"
                     "  --out FILE.csv       the new points' coordinates and the value at each.  Default:\n"
                     "                       standard output.\n"
                     "  --se, --level P      refused: the coefficients hold neither the responses (for\n"
                     "                       sigma) nor lambda; tpspline DATA --se --at NEW.csv gives\n"
                     "                       standard errors at new points.\n");
}

}  // namespace

const Subcommand& tpsplnev_subcommand() {
    static const Subcommand row = {
        "tpsplnev", "TPSPLNEV", {"NEW.csv", "X.csv", "COEF.csv"}, {{"--x", kNoArgument, ValueKind::Special}, {"--level", kNoArgument, ValueKind::Special}},
        {{"--out", kTpsplnevValues}}, {"--se"}, {}, "",
        "korcurve tpsplnev NEW.csv X.csv COEF.csv [--x COLS] [--out VALUES.csv]", tpsplnev_help, run_tpsplnev,
    };
    return row;
}

}  // namespace korcmd
