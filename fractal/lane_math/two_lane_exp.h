/* exp of two double-double exponents at once, one in each lane of an SSE2
   register: newlib's exp_inline of pow (common/pow.c, Arm's
   optimized-routines, in its form without fused multiply-add) on its main
   path, with the entries of exp's own table (newlib_pow_data.h) loaded
   lane by lane. The second half of kx_pow_pair (two_lane_pow.h), which
   decides which lanes may come here. */
#ifndef KX_TWO_LANE_EXP_H
#define KX_TWO_LANE_EXP_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "newlib_pow_data.h"

#define KX_EXP_N (1 << KX_NEWLIB_EXP_TABLE_BITS)

/* exp_inline with no sign: exp(x + xtail), for 2^-54 <= |x| < 512. */
static inline __m128d kx_exp_pair(const struct KxLaneConstants* K, __m128d x, __m128d xtail)
{
    const __m128d shift = K->exp_shift;
    const __m128d z = _mm_mul_pd(K->exp_invln2N, x);
    __m128d kd = _mm_add_pd(z, shift);
    const __m128i ki = kx_as_bits(kd);
    kd = _mm_sub_pd(kd, shift);
    __m128d r = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(kd, K->exp_negln2hiN)), _mm_mul_pd(kd, K->exp_negln2loN));
    r = _mm_add_pd(r, xtail);

    const uint32_t idx0 = 2 * (kx_word_lane0(ki) % KX_EXP_N), idx1 = 2 * (kx_word_lane1(ki) % KX_EXP_N);
    const __m128i top = _mm_slli_epi64(ki, 52 - KX_NEWLIB_EXP_TABLE_BITS);
    /* The table's tail and scale bits sit side by side: one load a lane. */
    const __m128i entry0 = _mm_loadu_si128((const __m128i*)(kx_newlib_pow_data.exp_table + idx0));
    const __m128i entry1 = _mm_loadu_si128((const __m128i*)(kx_newlib_pow_data.exp_table + idx1));
    const __m128d tail = kx_as_double(_mm_unpacklo_epi64(entry0, entry1));
    const __m128i sbits = _mm_add_epi64(_mm_unpackhi_epi64(entry0, entry1), top);

    /* tail + r + r2*(C2 + r*C3) + r2*r2*(C4 + r*C5) */
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d tmp = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(tail, r), _mm_mul_pd(r2, _mm_add_pd(K->exp_poly[0], _mm_mul_pd(r, K->exp_poly[1])))),
        _mm_mul_pd(_mm_mul_pd(r2, r2), _mm_add_pd(K->exp_poly[2], _mm_mul_pd(r, K->exp_poly[3]))));
    const __m128d scale = kx_as_double(sbits);
    return _mm_add_pd(scale, _mm_mul_pd(scale, tmp));
}

#endif
