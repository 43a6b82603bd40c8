/* Two powers at once, one in each lane of an SSE2 register: newlib's pow
   (common/pow.c, Arm's optimized-routines: the table-driven log_inline and
   exp_inline, in their form without fused multiply-add) on its main path,
   with the per-lane table entries loaded lane by lane. Lane for lane the
   bits are those of kx_newlib_pow; every lane the main path does not cover
   goes to it: bases that are not positive normal numbers, exponents whose
   magnitude is below 2^-65 or from 2^63 on, and results whose exponent
   y * log(x) is below 2^-54 in magnitude (a base within about 2^-54 of 1)
   or from 512 on (overflow, underflow and the scaled special case).

   Inline, so that the estimator's step compiles it into its own code. Its
   two halves are kx_log_pair (two_lane_log.h) and kx_exp_pair
   (two_lane_exp.h). */
#ifndef KX_TWO_LANE_POW_H
#define KX_TWO_LANE_POW_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"
#include "two_lane_exp.h"
#include "two_lane_log.h"

/* The lanes the main path does not cover, by the scalar function. */
static __attribute__((noinline, cold, unused)) __m128d kx_pow_by_scalar(int lanes, __m128d x, __m128d y, __m128d result)
{
    double base[2], exponent[2], value[2];
    _mm_storeu_pd(base, x);
    _mm_storeu_pd(exponent, y);
    _mm_storeu_pd(value, result);
    for (int lane = 0; lane < 2; ++lane) {
        if (lanes & (1 << lane)) value[lane] = kx_newlib_pow(base[lane], exponent[lane]);
    }
    return _mm_loadu_pd(value);
}

static inline __m128d kx_pow_pair(__m128d x, __m128d y)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const __m128i ix = kx_as_bits(x);
    const __m128i iy = kx_as_bits(y);
    const __m128i topx = kx_top12(ix);
    const __m128i topy = kx_biased_exponents(y);
    __m128i covered = _mm_and_si128(kx_lanes_within(topx, 0x001, 0x7ff), kx_lanes_within(topy, 0x3be, 0x43e));

    __m128d log_hi, log_lo;
    kx_log_pair(K, ix, &log_hi, &log_lo);

    /* ehi + elo = y * log(x), split so that the products are exact. */
    const __m128i high27 = _mm_set1_epi64x((long long)(~0ull << 27));
    const __m128d yhi = kx_as_double(_mm_and_si128(iy, high27));
    const __m128d ylo = _mm_sub_pd(y, yhi);
    const __m128d lhi = kx_as_double(_mm_and_si128(kx_as_bits(log_hi), high27));
    const __m128d llo = _mm_add_pd(_mm_sub_pd(log_hi, lhi), log_lo);
    const __m128d ehi = _mm_mul_pd(yhi, lhi);
    const __m128d elo = _mm_add_pd(_mm_mul_pd(ylo, lhi), _mm_mul_pd(y, llo));

    /* The biased exponents of 0x1p-54 and 512.0: 0x3c9 and 0x408. */
    covered = _mm_and_si128(covered, kx_lanes_within(kx_biased_exponents(ehi), 0x3c9, 0x408));
    __m128d result = kx_exp_pair(K, ehi, elo);

    const int fallback = _mm_movemask_pd(kx_as_double(covered)) ^ 3;
    if (fallback) {
        result = kx_pow_by_scalar(fallback, x, y, result);
    }
    return result;
}

#endif
