// The thin-plate routines registered in the routine table.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace korcurve {

// TPSPLINE: inputs x (n x d), y (n x 1) and optionally values of log10(n*lambda)
// (L x 1); results fitted values (n), coefficients (k + d + 1), leverages (n) and GCV
// scores (L, or 1).  Writes the summary table through the host's output service.
int32_t KORCALL tpspline_entry(MatrixArg* const* inputs, const int32_t* count);
// TPSPLNEV: inputs new points (N x d), the design matrix x of the fit and its
// coefficient vector; result the spline's values at the new points (N).
int32_t KORCALL tpsplnev_entry(MatrixArg* const* inputs, const int32_t* count);

}  // namespace korcurve
