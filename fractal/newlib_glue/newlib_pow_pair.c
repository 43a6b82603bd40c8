/* kx_newlib_pow_pair: the two-lane pow of two_lane_pow.h as a function. */
#include "two_lane_pow.h"

__m128d kx_newlib_pow_pair(__m128d x, __m128d y)
{
    return kx_pow_pair(x, y);
}
