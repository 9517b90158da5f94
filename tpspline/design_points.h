// Ordering and merging of thin-plate design points.  Rows of a design matrix are put
// in ascending lexicographic order; a row equal to its predecessor, or within a
// relative squared distance tol of it (relative to the squared diagonal of the
// bounding box), repeats that point.  A group is a first row with flag 0 and the
// flagged rows after it; its first row represents it.  None of these allocate.
#pragma once

#include <cstdint>

namespace korcurve {

// Sorts x (n x d, row-major) in place into the order a stable bubble sort gives (by a
// stable merge sort on perm, with flags as its buffer, when every value is finite) and
// flags replicates.
// Out: perm[i] = 1-based input row of sorted row i; flags[i] = 1 when sorted row i
// repeats row i - 1 (flags[0] = 0); *unique_count = n - number of flags.
// Returns 1 if any replicate was found, plus 2 if any rows were exchanged.
int32_t find_design_points(double* x, int32_t n, int32_t d, int32_t* perm,
                           int32_t* unique_count, int32_t* flags, double tol);

// Copies the rows whose flag is 0, in order, to the first rows of out (which may be x).
void compact_unique_rows(const double* x, int32_t n, int32_t d, const int32_t* flags,
                         double* out);

// w[j] = sqrt(number of rows in group j) for the unique_count groups of the n rows.
void replicate_weights(const int32_t* flags, double* w, int32_t unique_count, int32_t n);

// y holds n responses in sorted row order.  Writes y[j] = (sum of group j) / w[j] over
// the first entries of y, one per group, and *ss_replication = sum over groups of the
// squared deviations from the group mean.
void average_replicates(double* y, int32_t n, const double* w, const int32_t* flags,
                        double* ss_replication);

}  // namespace korcurve
