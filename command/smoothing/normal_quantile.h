// The quantile of the standard normal distribution, for the level of a band.
#pragma once

namespace korcmd {

// In: p in (0, 1).  Out: z with Phi(z) = p, to a relative error below 1.2e-9
// (Acklam's rational approximation; only the arithmetic and the module's own logarithm,
// so every build gives the same bits).
double normal_quantile(double p);

}  // namespace korcmd
