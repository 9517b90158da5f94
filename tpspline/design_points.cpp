#include "tpspline/design_points.h"

#include <cmath>
#include <cstddef>

#include "tpspline/primitives.h"

namespace korcurve {

namespace {

// True when row a must come after row b: the first column in which they differ (a - b
// not zero) has a positive difference.  Equal rows never are out of order.
bool out_of_order(const double* a, const double* b, int32_t d) {
    for (int32_t j = 0; j < d; ++j) {
        const double difference = a[j] - b[j];
        if (difference == 0.0) continue;
        return difference > 0.0;
    }
    return false;
}

bool rows_equal(const double* a, const double* b, int32_t d) {
    for (int32_t j = 0; j < d; ++j) {
        if (a[j] - b[j] != 0.0) return false;
    }
    return true;
}

// Exchanges sorted rows i - 1 and i with their permutation and flag entries.
void exchange_rows(double* x, int32_t d, int32_t* perm, int32_t* flags, int32_t i) {
    double* a = x + static_cast<size_t>(i - 1) * d;
    double* b = a + d;
    for (int32_t j = 0; j < d; ++j) {
        const double t = a[j];
        a[j] = b[j];
        b[j] = t;
    }
    int32_t t = perm[i - 1];
    perm[i - 1] = perm[i];
    perm[i] = t;
    t = flags[i - 1];
    flags[i - 1] = flags[i];
    flags[i] = t;
}

// Bubble sort whose pass limit shrinks to the position of the last exchange; a pair of
// equal rows flags the later one.  Returns 1 if any rows were flagged, plus 2 if any
// were exchanged.
int32_t bubble_sort_rows(double* x, int32_t n, int32_t d, int32_t* perm, int32_t* flags) {
    bool replicates = false;
    bool reordered = false;
    int32_t limit = n - 1;
    while (limit > 0) {
        int32_t last_exchange = 0;
        for (int32_t i = 1; i <= limit; ++i) {
            const double* earlier = x + static_cast<size_t>(i - 1) * d;
            const double* later = earlier + d;
            if (out_of_order(earlier, later, d)) {
                exchange_rows(x, d, perm, flags, i);
                reordered = true;
                last_exchange = i;
            } else if (rows_equal(earlier, later, d)) {
                flags[i] = 1;
                replicates = true;
            }
        }
        limit = last_exchange;
    }
    return (replicates ? 1 : 0) + (reordered ? 2 : 0);
}

// The same order by a stable merge sort, in O(n log n) comparisons.  With finite
// values the comparison is a total preorder (a difference is zero exactly when the
// values are equal and has the sign of their order, an overflow included), so the
// bubble sort, which exchanges only rows that are out of order, ends in the unique
// stable order, and that is what a stable merge gives.  Its flags are those of the
// equal neighbours in that order: a flag set on a row is never undone and its equal
// predecessor stays before it, and every pair of neighbours in the final order is
// compared as such in some pass.  The sort works on the 1-based row numbers in perm,
// with flags as its second buffer; the rows are then gathered column by column.
int32_t merge_sort_rows(double* x, int32_t n, int32_t d, int32_t* perm, int32_t* flags) {
    int32_t* from = perm;
    int32_t* to = flags;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t low = 0; low < n; low += 2 * width) {
            const int32_t middle = n - low > width ? low + width : n;
            const int32_t high = n - middle > width ? middle + width : n;
            int32_t left = low;
            int32_t right = middle;
            int32_t out = low;
            while (left < middle && right < high) {
                const double* a = x + static_cast<size_t>(from[left] - 1) * d;
                const double* b = x + static_cast<size_t>(from[right] - 1) * d;
                to[out++] = out_of_order(a, b, d) ? from[right++] : from[left++];
            }
            while (left < middle) to[out++] = from[left++];
            while (right < high) to[out++] = from[right++];
        }
        int32_t* t = from;
        from = to;
        to = t;
    }
    if (from != perm) {
        for (int32_t i = 0; i < n; ++i) perm[i] = from[i];
    }

    bool reordered = false;
    for (int32_t i = 0; i < n; ++i) reordered = reordered || perm[i] != i + 1;
    if (reordered) {
        for (int32_t j = 0; j < d; ++j) permute_vector(x + j, n, perm, 0, d);
    }
    bool replicates = false;
    flags[0] = 0;
    for (int32_t i = 1; i < n; ++i) {
        const double* later = x + static_cast<size_t>(i) * d;
        flags[i] = rows_equal(later - d, later, d) ? 1 : 0;
        replicates = replicates || flags[i] != 0;
    }
    return (replicates ? 1 : 0) + (reordered ? 2 : 0);
}

}  // namespace

int32_t find_design_points(double* x, int32_t n, int32_t d, int32_t* perm,
                           int32_t* unique_count, int32_t* flags, double tol) {
    for (int32_t i = 0; i < n; ++i) {
        perm[i] = i + 1;
        flags[i] = 0;
    }
    // A value that is not finite makes the comparison no order at all; the bubble sort
    // then defines the outcome.
    bool finite = true;
    const size_t values = static_cast<size_t>(n > 0 ? n : 0) * static_cast<size_t>(d > 0 ? d : 0);
    for (size_t i = 0; i < values && finite; ++i) finite = std::isfinite(x[i]);
    const int32_t sorted = finite && n > 1 ? merge_sort_rows(x, n, d, perm, flags)
                                           : bubble_sort_rows(x, n, d, perm, flags);
    bool replicates = (sorted & 1) != 0;
    const bool reordered = (sorted & 2) != 0;

    // Near-equal neighbours, relative to the squared diagonal of the bounding box.
    if (n > 1) {
        double box = 0.0;
        for (int32_t j = 0; j < d; ++j) {
            double low = x[j];
            double high = x[j];
            for (int32_t i = 1; i < n; ++i) {
                const double v = x[static_cast<size_t>(i) * d + j];
                if (v < low) low = v;
                if (v > high) high = v;
            }
            box += (high - low) * (high - low);
        }
        for (int32_t i = 1; i < n; ++i) {
            if (flags[i] != 0) continue;
            const double* earlier = x + static_cast<size_t>(i - 1) * d;
            const double* later = earlier + d;
            double distance = 0.0;
            for (int32_t j = 0; j < d; ++j) {
                distance += (earlier[j] - later[j]) * (earlier[j] - later[j]);
            }
            if (std::fabs(distance) / box < tol) {
                flags[i] = 1;
                replicates = true;
            }
        }
    }

    int32_t flagged = 0;
    for (int32_t i = 0; i < n; ++i) flagged += flags[i];
    *unique_count = n - flagged;
    return (replicates ? 1 : 0) + (reordered ? 2 : 0);
}

void compact_unique_rows(const double* x, int32_t n, int32_t d, const int32_t* flags,
                         double* out) {
    int32_t next = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (flags[i] != 0) continue;
        // The output row never passes the input row, so the copy works in place.
        if (out != x || next != i) {
            const double* from = x + static_cast<size_t>(i) * d;
            double* to = out + static_cast<size_t>(next) * d;
            for (int32_t j = 0; j < d; ++j) to[j] = from[j];
        }
        ++next;
    }
}

void replicate_weights(const int32_t* flags, double* w, int32_t unique_count, int32_t n) {
    for (int32_t j = 0; j < unique_count; ++j) w[j] = 0.0;
    int32_t group = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (flags[i] == 0) {
            ++group;
            w[group] = 1.0;
        } else {
            w[group] += 1.0;
        }
    }
    for (int32_t j = 0; j < unique_count; ++j) w[j] = std::sqrt(w[j]);
}

void average_replicates(double* y, int32_t n, const double* w, const int32_t* flags,
                        double* ss_replication) {
    // Scatter of each group of two or more rows about its mean.
    double ss = 0.0;
    for (int32_t first = 0; first < n;) {
        int32_t end = first + 1;
        while (end < n && flags[end] != 0) ++end;
        if (end - first > 1) {
            double sum = 0.0;
            for (int32_t i = first; i < end; ++i) sum += y[i];
            const double mean = sum / static_cast<double>(end - first);
            for (int32_t i = first; i < end; ++i) ss += (y[i] - mean) * (y[i] - mean);
        }
        first = end;
    }
    *ss_replication = ss;

    // Group sums divided by w: w times the group mean, written over the front of y.
    int32_t group = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (flags[i] == 0) {
            if (group >= 0) y[group] /= w[group];
            ++group;
            y[group] = y[i];
        } else {
            y[group] += y[i];
        }
    }
    if (group >= 0) y[group] /= w[group];
}

}  // namespace korcurve
