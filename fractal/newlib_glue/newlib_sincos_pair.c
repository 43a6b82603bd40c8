/* kx_newlib_sincos_pair: the two-lane sine and cosine of two_lane_sincos.h
   as a function. */
#include "two_lane_sincos.h"

void kx_newlib_sincos_pair(__m128d x, __m128d* sines, __m128d* cosines)
{
    kx_sincos_pair(x, sines, cosines);
}
