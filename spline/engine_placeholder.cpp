// Placeholder until parsing, data checks, driver and emitter land (delete it then).
#include "spline/spline.h"

int32_t parse_spline_args(MatrixArg* const*, int32_t, SplineJob*, SplineWork*, int32_t) { return 11; }
int32_t find_text(const char*, int32_t, const char*, int32_t) { return -1; }
int32_t check_spline_data(SplineJob*, SplineWork*) { return 101; }
void fit_spline(SplineJob*, SplineWork*) {}
void emit_curve(const SplineJob*, SplineWork*, int32_t) {}
