/* Two powers at once, one in each lane of an SSE2 register: newlib's pow
   (common/pow.c, Arm's optimized-routines: the table-driven log_inline and
   exp_inline, in their form without fused multiply-add) on its main path,
   with the per-lane table entries loaded lane by lane. Lane for lane the
   bits are those of kx_newlib_pow; every lane the main path does not cover
   goes to it: bases that are not positive normal numbers, exponents whose
   magnitude is below 2^-65 or from 2^63 on, and results whose exponent
   y * log(x) is below 2^-54 in magnitude (a base within about 2^-54 of 1)
   or from 512 on (overflow, underflow and the scaled special case).

   Inline, so that the estimator's step compiles it into its own code;
   kx_newlib_pow_pair (newlib_glue/newlib_pow_pair.c) is the same as a
   function. The library's tables are reached through lane_constants.h. */
#ifndef KX_TWO_LANE_POW_H
#define KX_TWO_LANE_POW_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"

#define KX_POW_OFF 0x3fe6955500000000ull
#define KX_POW_LOG_N (1 << KX_POW_LOG_TABLE_BITS)
#define KX_EXP_N (1 << KX_EXP_TABLE_BITS)

static inline __m128d kx_as_double(__m128i bits)
{
    return _mm_castsi128_pd(bits);
}

static inline __m128i kx_as_bits(__m128d v)
{
    return _mm_castpd_si128(v);
}

/* log_inline: hi + lo = log(x) for the bits ix of a positive normal x. */
static inline void kx_log_pair(const struct KxLaneConstants* K, __m128i ix, __m128d* log_hi, __m128d* log_lo)
{
    const __m128i tmp = _mm_sub_epi64(ix, _mm_set1_epi64x((long long)KX_POW_OFF));
    const __m128i i = _mm_and_si128(_mm_srli_epi64(tmp, 52 - KX_POW_LOG_TABLE_BITS), _mm_set1_epi64x(KX_POW_LOG_N - 1));
    /* k = tmp >> 52, arithmetic: the high word's top 12 bits, sign kept. */
    const __m128i k = _mm_srai_epi32(_mm_shuffle_epi32(tmp, _MM_SHUFFLE(3, 1, 3, 1)), 20);
    const __m128i iz = _mm_sub_epi64(ix, _mm_and_si128(tmp, _mm_set1_epi64x((long long)(0xfffull << 52))));
    const __m128d z = kx_as_double(iz);
    const __m128d kd = _mm_cvtepi32_pd(k);

    const uint32_t i0 = kx_word_lane0(i), i1 = kx_word_lane1(i);
    /* logc and logctail sit side by side in an entry: one load a lane. */
    const double* entries = K->pow_log_table;
    const __m128d entry0 = _mm_loadu_pd(entries + 4 * i0 + 2);
    const __m128d entry1 = _mm_loadu_pd(entries + 4 * i1 + 2);
    const __m128d invc = _mm_loadh_pd(_mm_load_sd(entries + 4 * i0), entries + 4 * i1);
    const __m128d logc = _mm_unpacklo_pd(entry0, entry1);
    const __m128d logctail = _mm_unpackhi_pd(entry0, entry1);

    /* Split z so that rhi, rlo and rhi*rhi are exact and |rlo| <= |r|. */
    const __m128d zhi = kx_as_double(_mm_and_si128(_mm_add_epi64(iz, _mm_set1_epi64x(1ll << 31)),
                                                _mm_set1_epi64x((long long)(~0ull << 32))));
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

/* exp_inline with no sign: exp(x + xtail), for 2^-54 <= |x| < 512. */
static inline __m128d kx_exp_pair(const struct KxLaneConstants* K, __m128d x, __m128d xtail)
{
    const __m128d shift = K->exp_shift;
    const __m128d z = _mm_mul_pd(K->exp_invln2N, x);
    __m128d kd = _mm_add_pd(z, shift);
    const __m128i ki = kx_as_bits(kd);
    kd = _mm_sub_pd(kd, shift);
    __m128d r = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(kd, K->exp_negln2hiN)),
                           _mm_mul_pd(kd, K->exp_negln2loN));
    r = _mm_add_pd(r, xtail);

    const uint32_t idx0 = 2 * (kx_word_lane0(ki) % KX_EXP_N), idx1 = 2 * (kx_word_lane1(ki) % KX_EXP_N);
    const __m128i top = _mm_slli_epi64(ki, 52 - KX_EXP_TABLE_BITS);
    /* The table's tail and scale bits sit side by side: one load a lane. */
    const __m128i entry0 = _mm_loadu_si128((const __m128i*)(K->exp_table + idx0));
    const __m128i entry1 = _mm_loadu_si128((const __m128i*)(K->exp_table + idx1));
    const __m128d tail = kx_as_double(_mm_unpacklo_epi64(entry0, entry1));
    const __m128i sbits = _mm_add_epi64(_mm_unpackhi_epi64(entry0, entry1), top);

    /* tail + r + r2*(C2 + r*C3) + r2*r2*(C4 + r*C5) */
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d tmp =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(tail, r), _mm_mul_pd(r2, _mm_add_pd(K->exp_poly[0], _mm_mul_pd(r, K->exp_poly[1])))),
                   _mm_mul_pd(_mm_mul_pd(r2, r2), _mm_add_pd(K->exp_poly[2], _mm_mul_pd(r, K->exp_poly[3]))));
    const __m128d scale = kx_as_double(sbits);
    return _mm_add_pd(scale, _mm_mul_pd(scale, tmp));
}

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
    const __m128i topy = _mm_and_si128(kx_top12(iy), _mm_set1_epi64x(0x7ff));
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

    /* kx_top12(0x1p-54) = 0x3c9, kx_top12(512.0) = 0x408. */
    covered = _mm_and_si128(covered, kx_lanes_within(_mm_and_si128(kx_top12(kx_as_bits(ehi)), _mm_set1_epi64x(0x7ff)), 0x3c9, 0x408));
    __m128d result = kx_exp_pair(K, ehi, elo);

    const int fallback = _mm_movemask_pd(kx_as_double(covered)) ^ 3;
    if (fallback) {
        result = kx_pow_by_scalar(fallback, x, y, result);
    }
    return result;
}

#endif
