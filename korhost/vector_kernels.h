// The elementwise vector kernels of the stand-in host (axpy, plane rotation, scaling,
// scaled sum), on contiguous vectors.  Each element's result is computed by the same
// operations as in the plain loop, products rounded before they are added and no
// multiply fused with an add, so that the vector code for any unit width gives the same
// bits as the plain loop: the module's results must not depend on the processor.
#pragma once

#include <cstdint>

namespace korhost {

// y[i] += a * x[i] for i < n.
void vector_axpy(double* y, const double* x, int32_t n, double a);
// t = c * x[i] + s * y[i]; y[i] = c * y[i] - s * x[i]; x[i] = t, for i < n.
void vector_rot(double* x, double* y, int32_t n, double c, double s);
// out[i] = a * in[i] for i < n; out may be in.
void vector_scale(double* out, const double* in, int32_t n, double a);
// out[i] = x[i] + a * y[i] for i < n; out may be x or y.
void vector_add_scaled(double* out, const double* x, const double* y, int32_t n, double a);

// Which code the kernels run: "avx", "sse2" or "plain".
const char* vector_kernel_width();

// Makes the kernels run the named code ("avx", "sse2" or "plain"), or the widest this
// processor can run (null); false, and no change, when the processor cannot run it.
// For tests that compare the widths.
bool use_vector_width(const char* name);

}  // namespace korhost
