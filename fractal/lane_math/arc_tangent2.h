/* Two-argument arc tangent of our own, within 0.51 ulp, with no branch on
   the arguments on its common path.

   kx_arc_tangent2(y, x): every pair. At most 0.51 ulp (0.502 measured);
   over 99.99 % correctly rounded. The reduced argument v = n/d is formed
   as a double-double (its division's remainder recovered exactly), so that
   its rounding does not reach the result where atan(i/16) and atan(v)
   nearly cancel. The common path takes both arguments finite and nonzero
   with binary exponents in [-700, 600]; every other pair goes to
   kx_arc_tangent2_outside (arc_tangent2_outside.c): not a number,
   infinities and zeros by the usual conventions, a quotient below 2^-60 by
   that quotient (within 1 ulp, and correctly rounded but for quotients
   within 2^-120 of a rounding boundary), and large or tiny arguments
   scaled by 2^-700 or 2^700 (exact) onto the common path.

   The algorithm: u = min(|x|,|y|)/max(|x|,|y|) picks i = round(16u); with
   c = i/16, atan(u) = atan(c) + atan(v), v = (16*min - i*max) /
   (16*max + i*min): the numerator is exact (max split so that i*max is two
   exact products), the denominator a double-double. atan(c) comes from a
   table of 17 double-doubles; atan(v) = v + v*w*Q(w), w = v*v, Q of degree
   3 on [0, 2^-10]. The octant (max is |y|; x negative) and the sign of y
   are applied as double-double sums and a sign mask.

   Every operation is an IEEE 754 double operation of SSE2 rounded on its
   own (the build has no contraction), so the bits are the same in every
   build and on every x86-64 processor. Inline, for the estimator's step. */
#ifndef KX_ARC_TANGENT2_H
#define KX_ARC_TANGENT2_H

#include <emmintrin.h>
#include <stdint.h>

#include "arc_constants.h"
#include "lanes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pairs the common path of kx_arc_tangent2 does not take (see above). */
double kx_arc_tangent2_outside(double y, double x);

/* The biased exponent of lane 0's double (its sign ignored), masked in a
   general register: kx_biased_exponents would mask the whole register
   with a constant loaded for it. */
static inline uint32_t kx_arc_exponent(__m128d v)
{
    return kx_word_lane0(kx_top12(kx_as_bits(v))) & 0x7ffu;
}

/* atan2(y, x) on the common path, in lane 0; *outside is set where (y, x)
   is not on it (the lane's value is then meaningless). */
static inline __m128d kx_arc_tangent2_lane(const struct KxArcConstants* K, __m128d y, __m128d x, int* outside)
{
    const __m128d ay = _mm_andnot_pd(K->sign_bit, y);
    const __m128d ax = _mm_andnot_pd(K->sign_bit, x);
    const uint32_t ey = kx_arc_exponent(ay);
    const uint32_t ex = kx_arc_exponent(ax);
    /* Both exponents within [-700, 600]: nothing below overflows, and
       what underflows (products of tails, and v itself for quotients
       below 2^-1022) is either far below the result's ulp or the
       correctly rounded result itself. */
    *outside = (ey - (1023u - 700u) > 1300u) | (ex - (1023u - 700u) > 1300u);

    const __m128d swap = _mm_cmpgt_sd(ay, ax); /* max is |y| */
    const __m128d mn = _mm_min_sd(ay, ax);
    const __m128d mx = _mm_max_sd(ay, ax);

    /* i = round(16*min/max) by adding 2^52 (ties to even: an exact
       half gives the even neighbour; every i serves, |v| <= 1/32 either
       way). */
    const __m128d q = _mm_div_sd(mn, mx);
    const __m128d rounded = _mm_add_sd(_mm_mul_sd(q, K->sixteen), K->round_to_integer);
    const int i = _mm_cvtsi128_si32(_mm_castpd_si128(rounded)) & 31;
    const __m128d ci = _mm_sub_sd(rounded, K->round_to_integer);
    const __m128d cc = _mm_unpacklo_pd(ci, ci);

    /* (16*min, 16*max) and the products by i of (max, min) split into
       heads of 49 bits (exact products by i <= 16) and tails. */
    const __m128d mnmx = _mm_unpacklo_pd(mn, mx);
    const __m128d mxmn = _mm_unpacklo_pd(mx, mn);
    const __m128d scaled = _mm_mul_pd(mnmx, K->sixteen);
    const __m128d heads = kx_arc_clear(mxmn, K->clear_low_4);
    const __m128d tails = _mm_sub_pd(mxmn, heads);
    const __m128d by_i_heads = _mm_mul_pd(cc, heads);
    const __m128d by_i_tails = _mm_mul_pd(cc, tails);
    /* Numerator 16*min - i*max, exact: for i >= 1, min > max/32, so
       16*min and both products by i of max's two parts are multiples of
       2^(E-53) (E the binary exponent of max), and so is every partial
       difference; each is below 2^E in magnitude (|16u - i| <= 1/2), so 53
       bits hold it. For i = 0 it is 16*min itself. */
    const __m128d n = _mm_sub_sd(_mm_sub_sd(scaled, by_i_heads), by_i_tails);
    /* Denominator 16*max + i*min as dh + dl. */
    const __m128d sixteen_max = _mm_unpackhi_pd(scaled, scaled);
    const __m128d i_min_head = _mm_unpackhi_pd(by_i_heads, by_i_heads);
    const __m128d dh = _mm_add_sd(sixteen_max, i_min_head);
    const __m128d dl =
        _mm_add_sd(_mm_add_sd(_mm_sub_sd(sixteen_max, dh), i_min_head), _mm_unpackhi_pd(by_i_tails, by_i_tails));

    /* v = n/dh and 1/dh from one division instruction; v's tail from the
       remainder n - v*(dh + dl). */
    const __m128d quotients = _mm_div_pd(_mm_unpacklo_pd(n, K->one), _mm_unpacklo_pd(dh, dh));
    const __m128d v = quotients;
    const __m128d reciprocal = _mm_unpackhi_pd(quotients, quotients);
    const __m128d vh = kx_arc_clear(v, K->clear_low_27);
    const __m128d vl = _mm_sub_sd(v, vh);
    const __m128d dhh = kx_arc_clear(dh, K->clear_low_26);
    const __m128d dhl = _mm_sub_sd(dh, dhh);
    const __m128d remainder =
        _mm_sub_sd(_mm_sub_sd(n, _mm_mul_sd(vh, dhh)), _mm_add_sd(_mm_add_sd(_mm_mul_sd(vh, dhl), _mm_mul_sd(vl, dhh)),
                                                                  _mm_add_sd(_mm_mul_sd(vl, dhl), _mm_mul_sd(v, dl))));
    const __m128d v_tail = _mm_mul_sd(remainder, reciprocal);

    /* atan(v) - v = v*w*Q(w). */
    const __m128d w = _mm_mul_sd(v, v);
    const __m128d ww = _mm_unpacklo_pd(w, w);
    const __m128d q_pair = _mm_add_pd(K->atan_q_even, _mm_mul_pd(ww, K->atan_q_odd));
    const __m128d q_w = _mm_add_sd(q_pair, _mm_mul_sd(_mm_mul_sd(w, w), _mm_unpackhi_pd(q_pair, q_pair)));
    const __m128d tail = _mm_add_sd(v_tail, _mm_mul_sd(_mm_mul_sd(v, w), q_w));

    /* atan(u) = atan(c) + v + tail: S + S_tail, |atan(c)| >= |v| or
       atan(c) = 0. */
    const __m128d ah = _mm_load_sd(&K->atan_table[i][0]);
    const __m128d al = _mm_load_sd(&K->atan_table[i][1]);
    const __m128d sum = _mm_add_sd(ah, v);
    const __m128d sum_tail = _mm_add_sd(_mm_add_sd(_mm_add_sd(_mm_sub_sd(ah, sum), v), al), tail);

    /* The octant: K + sigma*atan(u) with K = 0, pi/2 (max is |y|) or pi
       (x negative, max is |x|), sigma negative where exactly one of the
       two holds. */
    const __m128d negative = kx_arc_negative(x);
    const __m128d kh = kx_choose(swap, K->pio2_hi, _mm_and_pd(negative, K->pi_hi));
    const __m128d kl = kx_choose(swap, K->pio2_lo, _mm_and_pd(negative, K->pi_lo));
    const __m128d sigma = _mm_and_pd(_mm_xor_pd(swap, negative), K->sign_bit);
    const __m128d signed_sum = _mm_xor_pd(sum, sigma);
    const __m128d h = _mm_add_sd(kh, signed_sum);
    const __m128d h_tail = _mm_add_sd(_mm_sub_sd(kh, h), signed_sum);
    const __m128d result = _mm_add_sd(h, _mm_add_sd(_mm_add_sd(h_tail, kl), _mm_xor_pd(sum_tail, sigma)));
    return _mm_xor_pd(result, _mm_and_pd(y, K->sign_bit));
}

static inline double kx_arc_tangent2(double y, double x)
{
    int outside;
    const double result =
        _mm_cvtsd_f64(kx_arc_tangent2_lane(kx_arc_constants(), _mm_set_sd(y), _mm_set_sd(x), &outside));
    return outside ? kx_arc_tangent2_outside(y, x) : result;
}

#ifdef __cplusplus
}
#endif

#endif
