// What the command notes about a thin-plate design before the fit.
//
// TPSPLINE takes the kernel between two design points as 0 when their squared distance
// is below 1e-8, a cut-off in the design's own units (it keeps the logarithm of 0 out of
// coincident points).  Distinct points that close give a system that is not the
// thin-plate spline's: in small units (degrees over a few hundred metres) or with
// jittered repeats, the fit departs from it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "korhost/korhost.h"

namespace korcmd {

// The squared distance below which TPSPLINE's kernel is 0.
constexpr double kThinPlateKernelCutoff = 1e-8;

// Pairs of distinct rows of the design (n x d) whose squared distance is below the
// cut-off; rows that TPSPLINE takes as one design point (closer than 100 epsilon of the
// squared diagonal of the design's box, exact repeats among them) do not count.
// O(n^2 d).
int64_t close_design_pairs(const korhost::Matrix& design);

// The note when there are such pairs.
void note_close_design_points(const korhost::Matrix& design, const std::string& source, std::ostream& notes);

}  // namespace korcmd
