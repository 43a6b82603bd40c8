/* acos without a branch on the argument on its common path: newlib's acos
   (e_acos.c), each case computed and the result chosen by mask, every
   operation the library's own in the library's order, so that each result
   has exactly the bits of kx_newlib_acos. The arguments named below go to
   that scalar function instead.

   Why: the estimator's arguments fall in every case of the function at
   random, and the scalar code's branches on them were mispredicted (with
   atan2's, about two and a half times an orbit step).

   Inline, for an estimator's step; in two stages, so that
   kx_acos_atan2_pair (branch_free_acos_atan2_pair.h) shares its
   divisions with atan2's. The single value sits in lane 0. */
#ifndef KX_BRANCH_FREE_ACOS_H
#define KX_BRANCH_FREE_ACOS_H

#include <emmintrin.h>
#include <stdint.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"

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

#endif
