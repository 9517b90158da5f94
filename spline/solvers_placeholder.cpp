// Placeholder until the solvers land: interp.cpp, smooth_open.cpp, smooth_periodic.cpp
// replace these definitions (delete this file when they do).
#include "spline/spline_solvers.h"

void interp_spline(const double*, const double*, int32_t, int32_t, const double*, double*, double*, int32_t) {}
void second_differences(double*, int32_t, const double*, const double*) {}
void build_tridiagonal(int32_t, BandMatrix*, const double*, int32_t) {}
void smooth_spline_open(const double*, const double*, int32_t, const double*, const double*, double*, double*, double*, int32_t) {}
void smooth_spline_periodic(const double*, const double*, int32_t, const double*, double*, double*, double*, int32_t) {}
