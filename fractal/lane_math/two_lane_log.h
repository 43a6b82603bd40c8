/* The logarithms of two positive normal numbers at once, one in each lane
   of an SSE2 register, as a head and a tail: newlib's log_inline of pow
   (common/pow.c, Arm's optimized-routines, in its form without fused
   multiply-add), with the per-lane entries of pow's own table
   (newlib_pow_data.h) loaded lane by lane. The first half of
   kx_pow_pair (two_lane_pow.h), which decides which lanes may come here. */
#ifndef KX_TWO_LANE_LOG_H
#define KX_TWO_LANE_LOG_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "newlib_pow_data.h"

#define KX_POW_OFF 0x3fe6955500000000ull
#define KX_POW_LOG_N (1 << KX_NEWLIB_POW_LOG_TABLE_BITS)

/* log_inline: hi + lo = log(x) for the bits ix of a positive normal x. */
static inline void kx_log_pair(const struct KxLaneConstants* K, __m128i ix, __m128d* log_hi, __m128d* log_lo)
{
    const __m128i tmp = _mm_sub_epi64(ix, _mm_set1_epi64x((long long)KX_POW_OFF));
    const __m128i i =
        _mm_and_si128(_mm_srli_epi64(tmp, 52 - KX_NEWLIB_POW_LOG_TABLE_BITS), _mm_set1_epi64x(KX_POW_LOG_N - 1));
    /* k = tmp >> 52, arithmetic: the high word's top 12 bits, sign kept. */
    const __m128i k = _mm_srai_epi32(_mm_shuffle_epi32(tmp, _MM_SHUFFLE(3, 1, 3, 1)), 20);
    const __m128i iz = _mm_sub_epi64(ix, _mm_and_si128(tmp, _mm_set1_epi64x((long long)(0xfffull << 52))));
    const __m128d z = kx_as_double(iz);
    const __m128d kd = _mm_cvtepi32_pd(k);

    const uint32_t i0 = kx_word_lane0(i), i1 = kx_word_lane1(i);
    /* logc and logctail sit side by side in an entry: one load a lane. */
    const double* entries = kx_newlib_pow_data.log_table;
    const __m128d entry0 = _mm_loadu_pd(entries + 4 * i0 + 2);
    const __m128d entry1 = _mm_loadu_pd(entries + 4 * i1 + 2);
    const __m128d invc = _mm_loadh_pd(_mm_load_sd(entries + 4 * i0), entries + 4 * i1);
    const __m128d logc = _mm_unpacklo_pd(entry0, entry1);
    const __m128d logctail = _mm_unpackhi_pd(entry0, entry1);

    /* Split z so that rhi, rlo and rhi*rhi are exact and |rlo| <= |r|. */
    const __m128d zhi = kx_as_double(
        _mm_and_si128(_mm_add_epi64(iz, _mm_set1_epi64x(1ll << 31)), _mm_set1_epi64x((long long)(~0ull << 32))));
    const __m128d zlo = _mm_sub_pd(z, zhi);
    const __m128d rhi = _mm_sub_pd(_mm_mul_pd(zhi, invc), K->one);
    const __m128d rlo = _mm_mul_pd(zlo, invc);
    const __m128d r = _mm_add_pd(rhi, rlo);

    const __m128d t1 = _mm_add_pd(_mm_mul_pd(kd, K->ln2hi), logc);
    const __m128d t2 = _mm_add_pd(t1, r);
    const __m128d lo1 = _mm_add_pd(_mm_mul_pd(kd, K->ln2lo), logctail);
    const __m128d lo2 = _mm_add_pd(_mm_sub_pd(t1, t2), r);

    const __m128d ar = _mm_mul_pd(K->log_poly[0], r);
    const __m128d ar2 = _mm_mul_pd(r, ar);
    const __m128d ar3 = _mm_mul_pd(r, ar2);
    const __m128d arhi = _mm_mul_pd(K->log_poly[0], rhi);
    const __m128d arhi2 = _mm_mul_pd(rhi, arhi);
    const __m128d hi = _mm_add_pd(t2, arhi2);
    const __m128d lo3 = _mm_mul_pd(rlo, _mm_add_pd(ar, arhi));
    const __m128d lo4 = _mm_add_pd(_mm_sub_pd(t2, hi), arhi2);

    /* ar3 * (A[1] + r*A[2] + ar2*(A[3] + r*A[4] + ar2*(A[5] + r*A[6]))) */
    const __m128d inner = _mm_add_pd(_mm_add_pd(K->log_poly[3], _mm_mul_pd(r, K->log_poly[4])),
                                     _mm_mul_pd(ar2, _mm_add_pd(K->log_poly[5], _mm_mul_pd(r, K->log_poly[6]))));
    const __m128d p =
        _mm_mul_pd(ar3, _mm_add_pd(_mm_add_pd(K->log_poly[1], _mm_mul_pd(r, K->log_poly[2])), _mm_mul_pd(ar2, inner)));
    const __m128d lo = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_add_pd(lo1, lo2), lo3), lo4), p);
    const __m128d y = _mm_add_pd(hi, lo);
    *log_hi = y;
    *log_lo = _mm_add_pd(_mm_sub_pd(hi, y), lo);
}

#endif
