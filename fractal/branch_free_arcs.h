/* acos and atan2 without a branch on the argument on their common path:
   newlib's acos (e_acos.c) and atan2 with atan (e_atan2.c, s_atan.c), each
   case computed and the result chosen by mask, every operation the
   library's own in the library's order, so that each result has exactly
   the bits of kx_newlib_acos and kx_newlib_atan2. The arguments named at
   each function go to those scalar functions instead.

   Why: the estimator's arguments fall in every case of these functions at
   random, and the scalar code's branches on them were mispredicted about
   two and a half times an orbit step.

   Inline, so that the estimator's step compiles them into its own code;
   kx_newlib_acos_branch_free and kx_newlib_atan2_branch_free
   (newlib_glue/newlib_arc_branch_free.c) are the same as functions. The
   single values sit in lane 0. */
#ifndef KX_BRANCH_FREE_ARCS_H
#define KX_BRANCH_FREE_ARCS_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"

/* Set where the sign bit of lane 0 is. */
static inline __m128d kx_sign_mask(__m128d v)
{
    return kx_lane_mask(_mm_srai_epi32(kx_high_words(v), 31));
}

static inline uint32_t kx_high_word(__m128d v)
{
    return kx_word_lane0(kx_high_words(v));
}

/* Where the high word of lane 0 is below `limit`, as a mask. */
static inline __m128d kx_high_word_below(__m128d v, uint32_t limit)
{
    return kx_lane_mask(_mm_cmplt_epi32(kx_high_words(v), kx_splat_words((int32_t)limit)));
}

/* acos in two stages around its divisions, so that they can share
   division instructions with another function's (kx_acos_atan2_pair). */
struct KxAcosParts {
    __m128d xv, small, negative, s, df;
    __m128d pq;                         /* p in lane 0, q in lane 1 */
    __m128d c_numerator, c_denominator; /* in lane 0 */
    int rare;                           /* x goes to kx_newlib_acos */
};

/* acos(x) for 2^-57 < |x| < 1; every other x (|x| >= 1, not a number, and
   the tiny |x| that the library answers with pi/2 at once) is rare and
   goes to kx_newlib_acos.

   The library's three cases: |x| < 0.5 from z = x*x; x <= -0.5 and
   x >= 0.5 from z = (1 - |x|) * 0.5, which is the library's (1 + x) * 0.5
   for a negative x. The rational function p/q of z is the same in all
   three, evaluated with p and q in the two lanes of one register; the
   correction c of the case x >= 0.5 is computed for every x. */
static inline struct KxAcosParts kx_acos_begin(const struct KxLaneConstants* K, double x)
{
    struct KxAcosParts a;
    a.xv = _mm_set_sd(x);
    const __m128d ax = _mm_andnot_pd(K->sign_bit, a.xv);
    a.rare = kx_high_word(ax) - 0x3c600001u >= 0x3ff00000u - 0x3c600001u;
    a.small = kx_high_word_below(ax, 0x3fe00000); /* |x| < 0.5 */
    a.negative = kx_sign_mask(a.xv);

    const __m128d z = kx_choose(a.small, _mm_mul_sd(a.xv, a.xv), _mm_mul_sd(_mm_sub_sd(K->one, ax), K->half));
    const __m128d zz = _mm_unpacklo_pd(z, z);

    /* p = z*(pS0+z*(pS1+z*(pS2+z*(pS3+z*(pS4+z*pS5))))) in lane 0 and
       q = one+z*(qS1+z*(qS2+z*(qS3+z*qS4))) in lane 1, the same steps:
       lane 1 starts from 0, so that its first step gives qS4 exactly, and
       its last product is by 1. */
    __m128d pq = K->acos_pq[0];
    for (int i = 1; i < 6; ++i) pq = _mm_add_pd(K->acos_pq[i], _mm_mul_pd(zz, pq));
    a.pq = _mm_mul_pd(_mm_unpacklo_pd(z, K->one), pq);

    /* x >= 0.5: s = sqrt(z), df = s with its low word cleared,
       c = (z - df*df) / (s + df). */
    a.s = _mm_sqrt_sd(z, z);
    a.df = _mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(_mm_castpd_si128(a.s), 32), 32));
    a.c_numerator = _mm_sub_sd(z, _mm_mul_sd(a.df, a.df));
    a.c_denominator = _mm_add_sd(a.s, a.df);
    return a;
}

/* The result from r = p/q and c in lane 0. */
static inline double kx_acos_end(const struct KxLaneConstants* K, const struct KxAcosParts* a, __m128d r, __m128d c)
{
    /* |x| < 0.5: pio2_hi - (x - (pio2_lo - x*r)) */
    const __m128d small_result =
        _mm_sub_sd(K->acos_pio2_hi, _mm_sub_sd(a->xv, _mm_sub_sd(K->acos_pio2_lo, _mm_mul_sd(a->xv, r))));
    /* x <= -0.5: w = r*s - pio2_lo, pi - 2.0*(s+w) */
    const __m128d rs = _mm_mul_sd(r, a->s);
    const __m128d negative_result =
        _mm_sub_sd(K->acos_pi, _mm_mul_sd(K->two, _mm_add_sd(a->s, _mm_sub_sd(rs, K->acos_pio2_lo))));
    /* x >= 0.5: w = r*s + c, 2.0*(df+w) */
    const __m128d positive_result = _mm_mul_sd(K->two, _mm_add_sd(a->df, _mm_add_sd(rs, c)));
    return _mm_cvtsd_f64(kx_choose(a->small, small_result, kx_choose(a->negative, negative_result, positive_result)));
}

/* acos(x) by itself: p/q and c in one division instruction. */
static inline double kx_acos_branch_free(double x)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const struct KxAcosParts a = kx_acos_begin(K, x);
    if (a.rare) {
        return kx_newlib_acos(x);
    }
    const __m128d quotients =
        _mm_div_pd(_mm_unpacklo_pd(a.pq, a.c_numerator), _mm_shuffle_pd(a.pq, a.c_denominator, 1));
    return kx_acos_end(K, &a, quotients, _mm_unpackhi_pd(quotients, quotients));
}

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
    {1.0, 0.0, 1.0, 0.0, 0.0, 0.0},  /* |t| < 7/16 */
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

    const __m128d atan_t = _mm_sub_sd(
        _mm_load_sd(&p->range->hi),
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

/* The rare arguments of kx_acos_atan2_pair, by the scalar functions. */
static __attribute__((noinline, cold, unused)) void kx_arcs_by_scalar(int acos_rare, double cosine, int atan2_rare,
                                                                     double y, double x, double* arc_cosine,
                                                                     double* arc_tangent)
{
    if (acos_rare) *arc_cosine = kx_newlib_acos(cosine);
    if (atan2_rare) *arc_tangent = kx_newlib_atan2(y, x);
}

/* An orbit step's two angles: acos(numerator / denominator) and
   atan2(y, x), with the same bits as kx_newlib_acos of that quotient and
   kx_newlib_atan2. Their five divisions take three instructions: the
   quotient beside y/x, acos's correction c beside atan's reduced
   argument, then acos's p/q. */
static inline void kx_acos_atan2_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                                      double* arc_tangent)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const __m128d quotients = _mm_div_pd(_mm_set_pd(y, numerator), _mm_set_pd(x, denominator));
    const double cosine = _mm_cvtsd_f64(quotients);
    const struct KxAcosParts a = kx_acos_begin(K, cosine);
    const struct KxAtan2Parts p = kx_atan2_begin(K, y, x, _mm_unpackhi_pd(quotients, quotients));

    const __m128d shared = _mm_div_pd(_mm_unpacklo_pd(a.c_numerator, p.numerator),
                                      _mm_unpacklo_pd(a.c_denominator, p.denominator));
    const __m128d r = _mm_div_sd(a.pq, _mm_unpackhi_pd(a.pq, a.pq));
    *arc_cosine = kx_acos_end(K, &a, r, shared);
    *arc_tangent = kx_atan2_end(K, &p, _mm_unpackhi_pd(shared, shared));
    if (a.rare | p.rare) {
        kx_arcs_by_scalar(a.rare, cosine, p.rare, y, x, arc_cosine, arc_tangent);
    }
}

#endif
