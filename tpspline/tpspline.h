// The thin-plate routines registered in the routine table.
#pragma once

#include <cstdint>

#include "host/host_types.h"

int32_t KORCALL tpspline_entry(MatrixArg* const* inputs, const int32_t* count);
int32_t KORCALL tpsplnev_entry(MatrixArg* const* inputs, const int32_t* count);
