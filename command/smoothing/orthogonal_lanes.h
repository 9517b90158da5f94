// The orthogonal evaluation of the criterion (SPLINE's reduction, open ends) at several
// smooth values in one pass over the knots, each value's reduction run from both ends.
#pragma once

#include <cstdint>

#include "command/smoothing/smoothing_criterion.h"
#include "spline/spline_solvers.h"

namespace korcmd {

// Smooth values that share one pass, each in an SSE2 register of its own whose halves
// hold its two halves of the knots: side by side, their chains of dependent rotations
// overlap (at 10^6 knots a pair takes about 0.8 of the time of two passes).
constexpr int32_t kOrthogonalLanes = 2;

// Below korcurve::kTwoEndedKnots knots (where SPLINE's own reduction runs from one end),
// each value takes SPLINE's reduction from the first knot to the last, one at a time.

// tr A, the weighted residuals and V at count smooth values (open ends), values[k] at
// smooth[k], each exactly what evaluate_orthogonal_criterion gives for it alone (the
// same operations on the same numbers).  Up to kOrthogonalLanes values share a pass.
// In:  a system with natural or given-slope ends; smooth[k] > 0.
// Out: values[k]: smooth, df, residual_df, rss, gcv (trace_error 0).
// Work: work->lane_slots, reserved for kOrthogonalLanes values (11 doubles per knot
//       each) on first use and kept between calls; a pass writes its values' share.
void evaluate_orthogonal_lanes(const SmoothingSystem& system, const double* smooth,
                               int32_t count, CriterionWork* work, CriterionValue* values);

}  // namespace korcmd
