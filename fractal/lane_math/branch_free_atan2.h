/* atan2 without a branch on the argument on its common path: newlib's
   atan2 with atan (e_atan2.c, s_atan.c), each case computed and the result
   chosen by mask, every operation the library's own in the library's
   order, so that each result has exactly the bits of kx_newlib_atan2. The
   arguments named below go to that scalar function instead.

   Why: the estimator's arguments fall in every case of the function at
   random, and the scalar code's branches on them were mispredicted (with
   acos's, about two and a half times an orbit step).

   Inline, for an estimator's step; in two stages, so that
   kx_acos_atan2_pair (branch_free_acos_atan2_pair.h) shares its
   divisions with acos's. The single values sit in lane 0. */
#ifndef KX_BRANCH_FREE_ATAN2_H
#define KX_BRANCH_FREE_ATAN2_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"

/* s_atan.c's argument reduction and result, by range index: the reduced
   argument is (a*t - b) / (c + d*t), which gives the library's t,
   (2t-1)/(2+t), (t-1)/(t+1), (t-1.5)/(1+1.5t) and -1/t exactly (a product
   by 1 or 0 and a sum with 0 are exact), and the result
   hi - ((x*(s1+s2) - lo) - x), which with hi = lo = 0 is the library's
   x - x*(s1+s2) for the first range. */
struct KxAtanRange {
    double a, b, c, d, hi, lo;
};
static const struct KxAtanRange kx_atan_ranges[5] = {
    {1.0, 0.0, 1.0, 0.0, 0.0, 0.0},                                               /* |t| < 7/16 */
    {2.0, 1.0, 2.0, 1.0, 4.63647609000806093515e-01, 2.26987774529616870924e-17}, /* atan(0.5) */
    {1.0, 1.0, 1.0, 1.0, 7.85398163397448278999e-01, 3.06161699786838301793e-17}, /* atan(1) */
    {1.0, 1.5, 1.0, 1.5, 9.82793723247329054082e-01, 1.39033110312309984516e-17}, /* atan(1.5) */
    {0.0, 1.0, 0.0, 1.0, 1.57079632679489655800e+00, 6.12323399573676603587e-17}, /* atan(inf) */
};

/* atan2 in two stages around the reduction's division. */
struct KxAtan2Parts {
    __m128d yv, xv;
    __m128d numerator, denominator; /* of the reduced argument, in lane 0 */
    const struct KxAtanRange* range;
    int rare; /* (y, x) goes to kx_newlib_atan2 */
};

/* atan2(y, x) from y/x (in lane 0 of `quotient`) where y/x is safe to
   form and its atan takes the main path: both finite and not zero, x not
   1, and 2^-29 <= |y/x| < 2^66 with the exponents of y and x at most 60
   apart. Every other pair is rare and goes to kx_newlib_atan2. */
static inline struct KxAtan2Parts kx_atan2_begin(const struct KxLaneConstants* K, double y, double x, __m128d quotient)
{
    struct KxAtan2Parts p;
    p.yv = _mm_set_sd(y);
    p.xv = _mm_set_sd(x);
    const uint32_t iy = kx_high_word(_mm_andnot_pd(K->sign_bit, p.yv));
    const uint32_t ix = kx_high_word(_mm_andnot_pd(K->sign_bit, p.xv));
    const __m128d t = _mm_andnot_pd(K->sign_bit, quotient);
    const uint32_t it = kx_high_word(t);
    /* k = (iy - ix) >> 20 within [-60, 60], |y/x| within [2^-29, 2^66);
       either zero, infinite or not a number gives a |y/x| or an exponent
       outside those. One test for all: each term is 0 or 1. */
    const int32_t k = ((int32_t)iy - (int32_t)ix) >> 20;
    p.rare = (iy - 0x00100000u >= 0x7ff00000u - 0x00100000u) | (ix - 0x00100000u >= 0x7ff00000u - 0x00100000u) |
             (it - 0x3e200000u >= 0x44100000u - 0x3e200000u) | ((uint32_t)(k + 60) > 120u) | (x == 1.0);

    const int range = (it >= 0x3fdc0000u) + (it >= 0x3fe60000u) + (it >= 0x3ff30000u) + (it >= 0x40038000u);
    p.range = &kx_atan_ranges[range];
    p.numerator = _mm_sub_sd(_mm_mul_sd(_mm_load_sd(&p.range->a), t), _mm_load_sd(&p.range->b));
    p.denominator = _mm_add_sd(_mm_load_sd(&p.range->c), _mm_mul_sd(_mm_load_sd(&p.range->d), t));
    return p;
}

/* The result from the reduced argument in lane 0. */
static inline double kx_atan2_end(const struct KxLaneConstants* K, const struct KxAtan2Parts* p, __m128d reduced)
{
    const __m128d z = _mm_mul_sd(reduced, reduced);
    const __m128d w = _mm_mul_sd(z, z);
    const __m128d ww = _mm_unpacklo_pd(w, w);
    /* s1 = z*(aT0+w*(aT2+w*(aT4+w*(aT6+w*(aT8+w*aT10))))) in lane 0 and
       s2 = w*(aT1+w*(aT3+w*(aT5+w*(aT7+w*aT9)))) in lane 1, the same
       steps: lane 1 starts from 0, so that its first step gives aT9
       exactly. */
    __m128d s = K->atan_s1s2[0];
    for (int i = 1; i < 6; ++i) s = _mm_add_pd(K->atan_s1s2[i], _mm_mul_pd(ww, s));
    s = _mm_mul_pd(_mm_unpacklo_pd(z, w), s);
    const __m128d s1_plus_s2 = _mm_add_sd(s, _mm_unpackhi_pd(s, s));

    const __m128d atan_t =
        _mm_sub_sd(_mm_load_sd(&p->range->hi),
                   _mm_sub_sd(_mm_sub_sd(_mm_mul_sd(reduced, s1_plus_s2), _mm_load_sd(&p->range->lo)), reduced));

    /* x < 0: pi - (z - pi_lo), where the library's (z - pi_lo) - pi for a
       negative y is its negation; then the sign of y. */
    const __m128d left = kx_sign_mask(p->xv);
    const __m128d folded = kx_choose(left, _mm_sub_sd(K->atan2_pi, _mm_sub_sd(atan_t, K->atan2_pi_lo)), atan_t);
    return _mm_cvtsd_f64(_mm_xor_pd(folded, _mm_and_pd(p->yv, K->sign_bit)));
}

/* atan2(y, x) by itself. */
static inline double kx_atan2_branch_free(double y, double x)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const struct KxAtan2Parts p = kx_atan2_begin(K, y, x, _mm_div_sd(_mm_set_sd(y), _mm_set_sd(x)));
    if (p.rare) {
        return kx_newlib_atan2(y, x);
    }
    return kx_atan2_end(K, &p, _mm_div_sd(p.numerator, p.denominator));
}

#endif
