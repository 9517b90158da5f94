/*
 * Subtracts the fitted column of a value table from its observed column, row by row, and passes
 * the differences on as a new table column or as plot data. Both uses go through table_residuals,
 * so the column and the plot hold the same numbers.
 */
#include "command/fit_residuals.h"

namespace korcmd {

std::vector<double> table_residuals(const ValueTable& table) {
    const ValueColumn* observed = table.find(ValueRole::Observed);
    const ValueColumn* fitted = table.find(ValueRole::Value);
    // Each row starts as missing, so a table without one of the columns still yields one entry per
    // row.
    std::vector<double> residual(table.rows(), korhost::missing_value());
    if (observed == nullptr || fitted == nullptr) return residual;
    for (size_t i = 0; i < residual.size(); ++i) {
        const double y = observed->values[i];
        const double f = fitted->values[i];
        if (!korhost::is_missing_value(y) && !korhost::is_missing_value(f)) residual[i] = y - f;
    }
    return residual;
}

void append_residual_column(ValueTable* table) {
    table->append("residual", ValueRole::Extra, table_residuals(*table));
}

ResidualData residual_data(const ValueTable& table, const std::string& title, const std::string& y_name) {
    ResidualData data;
    data.title = title;
    data.y_name = y_name;
    data.residual = table_residuals(table);
    if (const ValueColumn* x = table.find(ValueRole::Point)) data.against.push_back({x->name, x->values});
    if (const ValueColumn* fitted = table.find(ValueRole::Value)) {
        data.against.push_back({"fitted " + y_name, fitted->values});
    }
    return data;
}

}  // namespace korcmd
