// The tpsplnev subcommand: evaluates a thin-plate fit at new points through TPSPLNEV
// and writes each point's coordinates beside its value.
#include <iostream>

#include "command/columns.h"
#include "command/csv.h"
#include "command/option_words.h"
#include "command/output_files.h"
#include "command/routine_arguments.h"

namespace korcmd {
namespace {

// The new points' coordinates (named after the points file's columns) and the value.
void write_values(const ParsedWords& parsed, const CsvTable& points, const korhost::Matrix& result) {
    const size_t d = static_cast<size_t>(points.matrix.columns);
    std::vector<std::string> header;
    for (size_t k = 0; k < d; ++k) {
        header.push_back(column_name(points, static_cast<int>(k), d == 1 ? "x" : "x" + std::to_string(k + 1)));
    }
    header.push_back("value");
    std::vector<double> table;
    table.reserve(static_cast<size_t>(result.rows) * (d + 1));
    for (int32_t i = 0; i < result.rows; ++i) {
        for (size_t k = 0; k < d; ++k) {
            table.push_back(i < points.matrix.rows ? points.matrix.numbers[static_cast<size_t>(i) * d + k]
                                                   : korhost::missing_value());
        }
        table.push_back(result.numbers[static_cast<size_t>(i) * static_cast<size_t>(result.columns)]);
    }
    write_result(parsed.value("--out"),
                 korhost::Matrix::numeric(result.rows, static_cast<int32_t>(d + 1), std::move(table)), header);
}

int run_tpsplnev(ModuleSession& session, const Subcommand& command, const ParsedWords& parsed) {
    OutputBatch outputs;
    Inputs inputs(command.operands.size());
    const CsvTable points = read_csv_file(parsed.operands[kTpsplnevPoints]);
    inputs[kTpsplnevPoints] = points.matrix;
    for (int k : {kTpsplnevDesign, kTpsplnevCoefficients}) inputs[k] = read_csv_file(parsed.operands[k]).matrix;
    for (size_t k = 0; k < inputs.size(); ++k) inputs[k]->name = matrix_name_for(parsed.operands[k]);
    korhost::CallOutcome outcome = session.call(command.routine, inputs, std::cerr, std::cerr);
    write_values(parsed, points, outcome.results.at(kTpsplnevValues));
    outputs.commit();
    return 0;
}

std::string tpsplnev_help(const Subcommand& command) {
    return help_page(command,
                     "Evaluates a thin-plate fit at new points.\n\n"
                     "  NEW.csv              the points, with as many columns as the design.\n"
                     "  X.csv COEF.csv       the design and the coefficients of the fit (tpspline --coef).\n"
                     "  --out FILE.csv       the new points' coordinates and the value at each.  Default:\n"
                     "                       standard output.\n");
}

}  // namespace

const Subcommand& tpsplnev_subcommand() {
    static const Subcommand row = {
        "tpsplnev", "TPSPLNEV", {"NEW.csv", "X.csv", "COEF.csv"}, {}, {{"--out", kTpsplnevValues}}, {}, {}, "",
        "korcurve tpsplnev NEW.csv X.csv COEF.csv [--out VALUES.csv]", tpsplnev_help, run_tpsplnev,
    };
    return row;
}

}  // namespace korcmd
