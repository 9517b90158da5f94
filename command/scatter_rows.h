// The rows of a scatter fit made ready for y as a function of x, the way R users have
// their data: rows with a missing value in a used column are left out, rows out of
// order are sorted by x (equal x keep their order), and for an interpolating fit the
// rows on one x are merged into their mean.  A smoothing fit merges equal x by itself.
// Scripts call the routine directly and keep its own rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korhost/korhost.h"

namespace korcmd {

// The data matrix (x, y and optionally a weight per row) with, for every row, the
// input row it came from (the first one of a merged group).
struct ScatterRows {
    korhost::Matrix data;
    std::vector<int64_t> order;
};

// Rows left out because of a missing value: per used column, the rows whose first
// missing value lies there.
struct DroppedRows {
    std::vector<int64_t> per_column;
    int64_t total = 0;
};

// Leaves out the rows with a missing value in one of the first `columns` columns of
// `rows.data` (x and y: a missing weight is the routine's to leave out).
DroppedRows drop_missing_rows(ScatterRows* rows, size_t columns);

// True when x (the first column) does not increase from row to row (a fall or, with
// `strictly`, a repeat).
bool x_out_of_order(const korhost::Matrix& data, bool strictly);

// Sorts the rows by x, keeping the order of equal values.
void sort_rows_by_x(ScatterRows* rows);

struct TiedRows {
    int64_t merged = 0;  // rows merged into the row before them
    int64_t values = 0;  // the x values shared by more than one row
};

// Merges the consecutive rows on one x into one row: y their mean, weighted by the
// weight column when there is one (its rows of weight 0 or less count for nothing
// unless the whole group has no weight), the weight their sum.
TiedRows merge_tied_rows(ScatterRows* rows);


// Gives rows of x and y a weight column of ones.
void add_unit_weights(ScatterRows* rows);

// The first and the last row (in x order) that the fit uses: the first and the last
// with a positive weight (a missing or negative weight counts as 0); without weights the
// first and the last row, with none positive the last row.
size_t first_fitted_row(const korhost::Matrix& data);
size_t last_fitted_row(const korhost::Matrix& data);

// The first row (in x order) a period or more after the first fitted row's x, beyond
// the closing point x0 + period; -1 when every row lies within one period.
int64_t first_row_beyond_period(const korhost::Matrix& data, double period);

// Closes the period of rows sorted by x: the closing point x0 + period repeats the
// first fitted row (x0 its x), which an interpolating fit needs unmerged.  Rows that
// already end at x0 + period are left as they are.
void append_closing_row(ScatterRows* rows, double period);

// The same for a smoothing fit, which merges the rows on x0 into their weighted mean
// and folds a closing point that repeats that mean exactly into it with the mean of
// the two weights: the closing point carries the mean, formed as the fit forms it, and
// the group's total weight, so that the first point stays whole (rows after the first
// keep their own order and weights).  Needs a weight column (add_unit_weights).
void append_closing_mean(ScatterRows* rows, double period);

}  // namespace korcmd
