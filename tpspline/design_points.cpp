#include "tpspline/design_points.h"

#include <cmath>

namespace {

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

}  // namespace

int32_t find_design_points(double* x, int32_t n, int32_t d, int32_t* perm,
                           int32_t* unique_count, int32_t* flags, double tol) {
    bool replicates = false;
    bool reordered = false;
    for (int32_t i = 0; i < n; ++i) {
        perm[i] = i + 1;
        flags[i] = 0;
    }

    // Bubble sort; each pass stops at the last exchange of the one before.
    int32_t limit = n - 1;
    while (limit > 0) {
        int32_t last_exchange = 0;
        for (int32_t i = 1; i <= limit; ++i) {
            const double* earlier = x + static_cast<size_t>(i - 1) * d;
            const double* later = earlier + d;
            bool equal = true;
            for (int32_t j = 0; j < d; ++j) {
                const double difference = earlier[j] - later[j];
                if (difference == 0.0) continue;
                equal = false;
                if (difference > 0.0) {
                    exchange_rows(x, d, perm, flags, i);
                    reordered = true;
                    last_exchange = i;
                }
                break;
            }
            if (equal) {
                flags[i] = 1;
                replicates = true;
            }
        }
        limit = last_exchange;
    }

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
