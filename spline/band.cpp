// Placeholder until the band kit lands.
#include "spline/band.h"

void band_ldlt(BandMatrix*, int32_t, int32_t, double) {}
void band_forward(const BandMatrix*, double*, int32_t, int32_t) {}
void band_backward(const BandMatrix*, double*, int32_t, int32_t) {}
void border_ldlt(int32_t, int32_t, int32_t, BorderRows*, const BandMatrix*) {}
void border_forward(int32_t, int32_t, double*, const BorderRows*) {}
void border_backward(const BandMatrix*, const BorderRows*, int32_t, double*, int32_t, int32_t) {}
