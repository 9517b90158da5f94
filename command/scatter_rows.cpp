#include "command/scatter_rows.h"

#include <algorithm>

#include "command/stable_order.h"

namespace korcmd {
namespace {

size_t width_of(const korhost::Matrix& data) { return static_cast<size_t>(data.columns); }

double x_at(const korhost::Matrix& data, size_t row) { return data.numbers[row * width_of(data)]; }

// Keeps the rows whose `keep` flag is set, in their order.
void keep_rows(ScatterRows* rows, const std::vector<char>& keep) {
    const size_t width = width_of(rows->data);
    size_t kept = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        std::copy_n(rows->data.numbers.begin() + static_cast<long>(i * width), width,
                    rows->data.numbers.begin() + static_cast<long>(kept * width));
        rows->order[kept] = rows->order[i];
        ++kept;
    }
    rows->data.numbers.resize(kept * width);
    rows->order.resize(kept);
    rows->data.rows = static_cast<int32_t>(kept);
}

// The mean of y over rows [first, last) and their total weight.
void group_mean(const korhost::Matrix& data, size_t first, size_t last, double* mean, double* weight) {
    const size_t width = width_of(data);
    const bool weighted = width > 2;
    double sum = 0.0, total = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double w = weighted ? data.numbers[i * width + 2] : 1.0;
        if (!(w > 0.0)) continue;
        sum += w * data.numbers[i * width + 1];
        total += w;
    }
    if (total > 0.0) {
        *mean = sum / total;
        *weight = total;
    } else {
        *mean = data.numbers[first * width + 1];
        *weight = weighted ? data.numbers[first * width + 2] : 1.0;
    }
}

}  // namespace

DroppedRows drop_missing_rows(ScatterRows* rows, size_t columns) {
    const size_t width = width_of(rows->data);
    const size_t checked = std::min(columns, width);
    const size_t count = static_cast<size_t>(rows->data.rows);
    DroppedRows dropped;
    dropped.per_column.assign(width, 0);
    std::vector<char> keep(count, 1);
    for (size_t i = 0; i < count; ++i) {
        for (size_t k = 0; k < checked; ++k) {
            if (!korhost::is_missing_value(rows->data.numbers[i * width + k])) continue;
            ++dropped.per_column[k];
            ++dropped.total;
            keep[i] = 0;
            break;
        }
    }
    if (dropped.total > 0) keep_rows(rows, keep);
    return dropped;
}

bool x_out_of_order(const korhost::Matrix& data, bool strictly) {
    for (size_t i = 1; i < static_cast<size_t>(data.rows); ++i) {
        const double before = x_at(data, i - 1), x = x_at(data, i);
        if (x < before || (strictly && x == before)) return true;
    }
    return false;
}

void sort_rows_by_x(ScatterRows* rows) {
    korhost::Matrix& data = rows->data;
    const size_t width = width_of(data);
    const std::vector<uint32_t> by_x = stable_order(data.numbers.data(), width, static_cast<uint32_t>(data.rows));
    std::vector<double> sorted(data.numbers.size());
    std::vector<int64_t> order(by_x.size());
    for (size_t i = 0; i < by_x.size(); ++i) {
        std::copy_n(data.numbers.begin() + static_cast<long>(by_x[i] * width), width,
                    sorted.begin() + static_cast<long>(i * width));
        order[i] = rows->order[by_x[i]];
    }
    data.numbers = std::move(sorted);
    rows->order = std::move(order);
}

TiedRows merge_tied_rows(ScatterRows* rows) {
    korhost::Matrix& data = rows->data;
    const size_t width = width_of(data);
    const size_t count = static_cast<size_t>(data.rows);
    std::vector<char> keep(count, 1);
    TiedRows tied;
    for (size_t first = 0; first < count;) {
        size_t last = first + 1;
        while (last < count && x_at(data, last) == x_at(data, first)) keep[last++] = 0;
        if (last - first > 1) {
            double mean = 0.0, weight = 0.0;
            group_mean(data, first, last, &mean, &weight);
            data.numbers[first * width + 1] = mean;
            if (width > 2) data.numbers[first * width + 2] = weight;
            tied.merged += static_cast<int64_t>(last - first - 1);
            ++tied.values;
        }
        first = last;
    }
    if (tied.merged > 0) keep_rows(rows, keep);
    return tied;
}

void add_unit_weights(ScatterRows* rows) {
    korhost::Matrix& data = rows->data;
    if (data.columns != 2) return;
    std::vector<double> weighted(static_cast<size_t>(data.rows) * 3);
    for (size_t i = 0; i < static_cast<size_t>(data.rows); ++i) {
        weighted[i * 3] = data.numbers[i * 2];
        weighted[i * 3 + 1] = data.numbers[i * 2 + 1];
        weighted[i * 3 + 2] = 1.0;
    }
    data.numbers = std::move(weighted);
    data.columns = 3;
}

namespace {

// A missing or negative weight counts as 0, and SPLINE leaves such rows out.
bool fitted(const korhost::Matrix& data, size_t i) {
    return data.columns < 3 || data.numbers[i * width_of(data) + 2] > 0.0;
}

}  // namespace

size_t first_fitted_row(const korhost::Matrix& data) {
    size_t first = 0;
    while (first + 1 < static_cast<size_t>(data.rows) && !fitted(data, first)) ++first;
    return first;
}

size_t last_fitted_row(const korhost::Matrix& data) {
    if (data.rows < 1) return 0;
    size_t last = static_cast<size_t>(data.rows) - 1;
    while (last > 0 && !fitted(data, last)) --last;
    return fitted(data, last) ? last : static_cast<size_t>(data.rows) - 1;
}

int64_t first_row_beyond_period(const korhost::Matrix& data, double period) {
    if (data.rows < 1) return -1;
    const size_t first = first_fitted_row(data);
    const double closing = x_at(data, first) + period;
    for (size_t i = first + 1; i < static_cast<size_t>(data.rows); ++i) {
        if (x_at(data, i) > closing) return static_cast<int64_t>(i);
    }
    return -1;
}

void append_closing_row(ScatterRows* rows, double period) {
    korhost::Matrix& data = rows->data;
    if (data.rows < 1) return;
    const size_t width = width_of(data);
    const size_t first = first_fitted_row(data);
    const double closing = x_at(data, first) + period;
    if (x_at(data, static_cast<size_t>(data.rows) - 1) == closing) return;
    const auto start = data.numbers.begin() + static_cast<long>(first * width);
    std::vector<double> row(start, start + static_cast<long>(width));
    row[0] = closing;
    data.numbers.insert(data.numbers.end(), row.begin(), row.end());
    data.rows += 1;
    rows->order.push_back(rows->order[first]);
}

void append_closing_mean(ScatterRows* rows, double period) {
    korhost::Matrix& data = rows->data;
    if (data.rows < 1 || data.columns != 3) return;
    const size_t count = static_cast<size_t>(data.rows);
    auto weight = [&](size_t i) {
        const double w = data.numbers[i * 3 + 2];
        return w > 0.0 ? w : 0.0;  // a missing or negative weight counts as 0
    };
    const size_t first = first_fitted_row(data);
    if (!(weight(first) > 0.0)) return;  // no row has a usable weight
    const double x0 = x_at(data, first);
    if (x_at(data, count - 1) == x0 + period) return;
    // The group of the first usable row, summed in order as the fit sums it.
    double total = weight(first);
    double sum = total * data.numbers[first * 3 + 1];
    for (size_t i = first + 1; i < count && (x_at(data, i) == x0 || weight(i) == 0.0); ++i) {
        sum += weight(i) * data.numbers[i * 3 + 1];
        total += weight(i);
    }
    data.numbers.insert(data.numbers.end(), {x0 + period, sum / total, total});
    data.rows += 1;
    rows->order.push_back(rows->order[first]);
}

}  // namespace korcmd
