#include "tpspline/tpspline.h"

int32_t KORCALL tpspline_entry(MatrixArg* const*, const int32_t*) { return 11; }
int32_t KORCALL tpsplnev_entry(MatrixArg* const*, const int32_t*) { return 11; }
