// The orthogonal evaluation of the criterion (SPLINE's reduction, open ends) at several
// smooth values in one pass over the knots.
#pragma once

#include <cstdint>

#include "command/smoothing/smoothing_criterion.h"

namespace korcmd {

// Smooth values that share one pass: one pair, both halves of SSE2 registers.  Two pairs
// side by side (4) overlap their chains of dependent rotations and save another tenth of
// the time, but take twice the memory (at 10^6 knots 288 MB instead of 144); a lone
// value runs in scalar registers.
constexpr int32_t kOrthogonalLanes = 2;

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
