#include "command/thin_plate_design.h"

#include <ostream>
#include <string>

namespace korcmd {

int64_t close_design_pairs(const korhost::Matrix& design) {
    const size_t n = static_cast<size_t>(design.rows);
    const size_t d = static_cast<size_t>(design.columns);
    const double* x = design.numbers.data();
    int64_t pairs = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            double r2 = 0.0;
            for (size_t k = 0; k < d; ++k) {
                const double diff = x[i * d + k] - x[j * d + k];
                r2 += diff * diff;
            }
            pairs += r2 > 0.0 && r2 < kThinPlateKernelCutoff;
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
