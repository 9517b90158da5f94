/*
 * Counts the pairs of design rows that lie too close for TPSPLINE's kernel yet too far apart to be
 * merged, and writes a single note when there are some. The merging limit scales with the design's
 * bounding box, while the kernel's cut-off is fixed.
 */
#include "command/thin_plate_design.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace korcmd {

namespace {

// TPSPLINE merges points whose squared distance is below this fraction of the squared
// diagonal of the design's bounding box (100 machine epsilon) into one design point.
constexpr double kRepeatFraction = 100.0 * 2.220446049250313e-16;

// Reads row 0 unconditionally, so the design needs at least one row; the caller returns early
// below two. Ranges of 3 and 4 give 25.
double squared_diagonal(const korhost::Matrix& design) {
    const size_t n = static_cast<size_t>(design.rows);
    const size_t d = static_cast<size_t>(design.columns);
    double box = 0.0;
    for (size_t k = 0; k < d; ++k) {
        double low = design.numbers[k], high = design.numbers[k];
        for (size_t i = 1; i < n; ++i) {
            low = std::min(low, design.numbers[i * d + k]);
            high = std::max(high, design.numbers[i * d + k]);
        }
        box += (high - low) * (high - low);
    }
    return box;
}

}  // namespace

int64_t close_design_pairs(const korhost::Matrix& design) {
    const size_t n = static_cast<size_t>(design.rows);
    const size_t d = static_cast<size_t>(design.columns);
    if (n < 2 || d == 0) return 0;
    const double* x = design.numbers.data();
    const double repeat = kRepeatFraction * squared_diagonal(design);
    int64_t pairs = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            double r2 = 0.0;
            for (size_t k = 0; k < d; ++k) {
                const double diff = x[i * d + k] - x[j * d + k];
                r2 += diff * diff;
            }
            // With a squared diagonal of 25 the merging limit is about 5.6e-13: points 5e-5 apart
            // (2.5e-9) count, points 1e-7 apart (1e-14) do not. The test r2 > 0.0 keeps out exact
            // repeats when the box, and so the limit, is 0.
            pairs += r2 >= repeat && r2 > 0.0 && r2 < kThinPlateKernelCutoff;
        }
    }
    return pairs;
}

void note_close_design_points(const korhost::Matrix& design, const std::string& source, std::ostream& notes) {
    if (design.character) return;
    const int64_t pairs = close_design_pairs(design);
    if (pairs == 0) return;
    notes << "korcurve: note: " << pairs << (pairs == 1 ? " pair" : " pairs") << " of distinct design points of "
          << source << " lie within 1e-4 of each other, where TPSPLINE takes the kernel between points as 0 (a "
          << "cut-off in the design's own units), so the fit departs from the thin-plate spline near them; "
          << "measure the design in larger units\n";
}

}  // namespace korcmd
