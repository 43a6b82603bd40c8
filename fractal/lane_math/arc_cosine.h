/* Arc cosine of our own, within 0.55 ulp, with no branch on the argument.

   kx_arc_cosine(x): every x. At most 0.55 ulp (0.545 measured); about
   99.7 % of the results correctly rounded. The bound: the result is a
   double-double sum whose tail carries the rounding errors of the
   polynomial (about 2^-59 of the result) and of the square root's
   correction (2^-70), and one final rounding. No argument takes another
   path: |x| > 1, infinities and not a number give not a number through the
   square root, x = +-1 gives 0 and the double nearest pi, tiny x the
   double nearest pi/2.

   The algorithm: |x| < 1/2 as pi/2 - asin(x) with z = x*x; otherwise
   2*asin(s) or pi - 2*asin(s) with z = (1 - |x|)/2 (exact) and s = sqrt(z)
   carried as a 21-bit head df and the correction c = (z - df*df)/(s + df).
   asin(y) = y + y*z*P(z) with P of degree 13 on [0, 1/4], its term y*z*P0
   formed exactly (products split into halves), the rest in double.

   Every operation is an IEEE 754 double operation of SSE2 rounded on its
   own (the build has no contraction), so the bits are the same in every
   build and on every x86-64 processor. Inline, for the estimator's step. */
#ifndef KX_ARC_COSINE_H
#define KX_ARC_COSINE_H

#include <emmintrin.h>

#include "arc_constants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* arc cosine of lane 0 of x; the result in lane 0. */
static inline __m128d kx_arc_cosine_lane(const struct KxArcConstants* K, __m128d x)
{
    const __m128d sign = _mm_and_pd(x, K->sign_bit);
    const __m128d ax = _mm_xor_pd(x, sign);
    const __m128d small = _mm_cmplt_sd(ax, K->half); /* |x| < 1/2 */

    /* The longest chain first: z = 1/2 - |x|/2 and z/4 = 1/8 - |x|/8
       (exact for |x| >= 1/2), then s and s/2 from one square root
       instruction. */
    const __m128d z_outer_pair =
        _mm_sub_pd(K->half_and_eighth, _mm_mul_pd(K->half_and_eighth, _mm_unpacklo_pd(ax, ax)));
    const __m128d z_outer = z_outer_pair;
    const __m128d roots = _mm_sqrt_pd(z_outer_pair);            /* s, s/2 */
    const __m128d heads = kx_arc_clear(roots, K->clear_low_32); /* df, df/2 */
    const __m128d s = roots;
    const __m128d df = heads;
    /* c = (z - df*df)/(s + df), s + df kept from 0 (x = +-1) by `tiny`;
       2c with the sign of x from (z - df*df)/(+-(s/2 + df/2)). Zero for the
       inner case, which has no correction. */
    const __m128d numerator = _mm_andnot_pd(small, _mm_sub_sd(z_outer, _mm_mul_sd(df, df)));
    const __m128d half_denominators = _mm_add_pd(_mm_max_pd(roots, K->tiny), heads);
    const __m128d half_denominator = _mm_xor_pd(_mm_unpackhi_pd(half_denominators, half_denominators), sign);
    const __m128d correction = _mm_div_sd(numerator, half_denominator); /* M*c */

    /* The inner case works on x itself: z = x*x, y = x; the outer on z and
       y = s. */
    const __m128d z = kx_choose(small, _mm_mul_sd(x, x), z_outer);
    const __m128d y = kx_choose(small, x, s);

    /* P = P0 + z*R(z), R = lane0 + z^7*lane1, both lanes of degree 6 by
       Estrin's scheme. */
    const __m128d zz = _mm_unpacklo_pd(z, z);
    const __m128d z2 = _mm_mul_pd(zz, zz);
    const __m128d z4 = _mm_mul_pd(z2, z2);
    const __m128d z7 = _mm_mul_sd(_mm_mul_sd(z4, z2), z);
    const __m128d r01 = _mm_add_pd(K->asin_rest[0], _mm_mul_pd(zz, K->asin_rest[1]));
    const __m128d r23 = _mm_add_pd(K->asin_rest[2], _mm_mul_pd(zz, K->asin_rest[3]));
    const __m128d r45 = _mm_add_pd(K->asin_rest[4], _mm_mul_pd(zz, K->asin_rest[5]));
    const __m128d r03 = _mm_add_pd(r01, _mm_mul_pd(z2, r23));
    const __m128d r46 = _mm_add_pd(r45, _mm_mul_pd(z2, K->asin_rest[6]));
    const __m128d r06 = _mm_add_pd(r03, _mm_mul_pd(z4, r46));
    const __m128d rest = _mm_add_sd(r06, _mm_mul_sd(z7, _mm_unpackhi_pd(r06, r06)));

    /* y*z*P = head + tail: y*z exactly (yz + yz_tail), its head times P0
       exactly, the rest in double. */
    const __m128d yz = _mm_mul_sd(y, z);
    const __m128d yz_tail = kx_arc_product_tail(K, y, z, yz);
    const __m128d yz_head = kx_arc_clear(yz, K->clear_low_27);
    const __m128d term = _mm_mul_sd(yz, K->asin_p0);
    const __m128d term_tail =
        _mm_add_sd(_mm_add_sd(_mm_add_sd(_mm_sub_sd(_mm_mul_sd(yz_head, K->asin_p0_head), term),
                                         _mm_mul_sd(yz_head, K->asin_p0_tail)),
                              _mm_mul_sd(_mm_sub_sd(yz, yz_head), K->asin_p0)),
                   _mm_add_sd(_mm_mul_sd(yz_tail, K->asin_p0), _mm_mul_sd(yz, _mm_mul_sd(z, rest))));

    /* The result is A + B + M*(term + term_tail) + K + M*c:
       inner: pi/2_hi - x + (pi/2_lo - ...), M = -1;
       outer, x > 0: 2*df + 2*(...), M = 2;
       outer, x < 0: pi_hi - 2*df + (pi_lo - 2*(...)), M = -2. */
    const __m128d negative = kx_arc_negative(x);
    const __m128d two_df = _mm_add_sd(df, df);
    const __m128d a = kx_choose(small, K->pio2_hi, kx_choose(negative, K->pi_hi, two_df));
    const __m128d b =
        kx_choose(small, _mm_xor_pd(x, K->sign_bit), _mm_and_pd(negative, _mm_xor_pd(two_df, K->sign_bit)));
    const __m128d k = kx_choose(small, K->pio2_lo, _mm_and_pd(negative, K->pi_lo));
    /* M: -1 inner; +-2 with the sign of x outer. The products by M are
       exact. */
    const __m128d m = kx_choose(small, K->minus_one, _mm_or_pd(K->two, sign));

    const __m128d hi = _mm_add_sd(a, b);
    const __m128d e = _mm_add_sd(_mm_sub_sd(a, hi), b);
    const __m128d b2 = _mm_mul_sd(m, term);
    const __m128d hi2 = _mm_add_sd(hi, b2);
    const __m128d e2 = _mm_add_sd(_mm_sub_sd(hi, hi2), b2);
    const __m128d low = _mm_add_sd(_mm_add_sd(e, e2), _mm_add_sd(k, _mm_mul_sd(m, term_tail)));
    return _mm_add_sd(hi2, _mm_add_sd(low, correction));
}

static inline double kx_arc_cosine(double x)
{
    return _mm_cvtsd_f64(kx_arc_cosine_lane(kx_arc_constants(), _mm_set_sd(x)));
}

#ifdef __cplusplus
}
#endif

#endif
