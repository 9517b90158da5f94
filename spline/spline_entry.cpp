#include "spline/spline.h"

int32_t KORCALL spline_entry(MatrixArg* const*, const int32_t*) { return 11; }
int32_t KORCALL splinec_entry(MatrixArg* const*, const int32_t*) { return 11; }
