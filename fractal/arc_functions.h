/* Arc cosine and two-argument arc tangent of our own, written for the
   latency of the orbit step: no branch on the argument on the common path,
   the longest chain (the arc cosine's square root and its one division)
   started first, and the arc tangent's two divisions independent of
   everything the arc cosine waits for.

   Accuracy, measured against mpmath (scripts/arcs/measure_arc_accuracy.py,
   docs/arithmetic.md has the figures):
   - kx_arc_cosine(x): every x. At most 0.55 ulp (0.545 measured); about
     99.7 % of the results correctly rounded. The bound: the result is a double-double
     sum whose tail carries the rounding errors of the polynomial (about
     2^-59 of the result) and of the square root's correction (2^-70), and
     one final rounding. No argument takes another path: |x| > 1, infinities
     and not a number give not a number through the square root, x = +-1
     gives 0 and the double nearest pi, tiny x the double nearest pi/2.
   - kx_arc_tangent2(y, x): every pair. At most 0.51 ulp (0.502 measured);
     over 99.99 % correctly rounded. The reduced argument v = n/d is formed
     as a double-double (its division's remainder recovered exactly), so
     that its rounding does not reach the result where atan(i/16) and
     atan(v) nearly cancel. The common path takes both arguments finite and
     nonzero with binary exponents in [-700, 600]; every
     other pair goes to kx_arc_tangent2_outside (arc_functions.c): not a
     number, infinities and zeros by the usual conventions, a quotient below
     2^-60 by that quotient (within 1 ulp, and correctly rounded but for
     quotients within 2^-120 of a rounding boundary), and large or tiny
     arguments scaled by 2^-700 or 2^700 (exact) onto the common path.

   The algorithms:
   - arc cosine: |x| < 1/2 as pi/2 - asin(x) with z = x*x; otherwise
     2*asin(s) or pi - 2*asin(s) with z = (1 - |x|)/2 (exact) and
     s = sqrt(z) carried as a 21-bit head df and the correction
     c = (z - df*df)/(s + df). asin(y) = y + y*z*P(z) with P of degree 13
     on [0, 1/4] (scripts/arcs/fit_arc_polynomials.py), its term y*z*P0
     formed exactly (products split into halves), the rest in double.
   - arc tangent: u = min(|x|,|y|)/max(|x|,|y|) picks i = round(16u); with
     c = i/16, atan(u) = atan(c) + atan(v), v = (16*min - i*max) /
     (16*max + i*min): the numerator is exact (max split so that i*max is
     two exact products), the denominator a double-double. atan(c) comes
     from a table of 17 double-doubles; atan(v) = v + v*w*Q(w), w = v*v,
     Q of degree 3 on [0, 2^-10]. The octant (max is |y|; x negative) and
     the sign of y are applied as double-double sums and a sign mask.

   Every operation is an IEEE 754 double operation of SSE2 rounded on its
   own (the build has no contraction), so the bits are the same in every
   build and on every x86-64 processor. Inline, for the estimator's step;
   arc_functions.c holds the table, the out-of-range path and the functions
   as plain calls. */
#ifndef KX_ARC_FUNCTIONS_H
#define KX_ARC_FUNCTIONS_H

#include <emmintrin.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The constants, each in both lanes where a packed operation reads it.
   Reached through a pointer the compiler cannot see through, so that each
   use is one memory operand rather than a constant rebuilt on every call. */
struct KxArcConstants {
    __m128d sign_bit, one, minus_one, two, half, half_and_eighth, tiny, sixteen, round_to_integer;
    /* Masks that clear a double's low 4, 26, 27 or 32 bits. */
    __m128i clear_low_4, clear_low_26, clear_low_27, clear_low_32;
    __m128d pio2_hi, pio2_lo, pi_hi, pi_lo;
    /* asin's P0 (and its halves: high 26 bits, the rest), then the rest of
       P as two polynomials of degree 6 in the two lanes: lane 0 P1..P7,
       lane 1 P8..P13 and 0, so that P = P0 + z*(lane0 + z^7*lane1). */
    __m128d asin_p0, asin_p0_head, asin_p0_tail;
    __m128d asin_rest[7];
    /* atan's Q: (Q0, Q2) and (Q1, Q3). */
    __m128d atan_q_even, atan_q_odd;
    /* atan(i/16) as head and tail, i = 0..16; the rest zero, so that a
       table index masked to 5 bits never reads outside. */
    double atan_table[32][2];
};

#if defined(__ELF__)
__attribute__((visibility("hidden")))
#endif
extern const struct KxArcConstants kx_arc_constants_table;

static inline const struct KxArcConstants* kx_arc_constants(void)
{
    const struct KxArcConstants* table = &kx_arc_constants_table;
    __asm__("" : "+r"(table));
    return table;
}

/* The pairs the common path of kx_arc_tangent2 does not take (see above). */
double kx_arc_tangent2_outside(double y, double x);

/* The functions as plain calls (arc_functions.c). */
double kx_arc_cosine_call(double x);
double kx_arc_tangent2_call(double y, double x);

static inline __m128d kx_arc_clear(__m128d v, __m128i mask)
{
    return _mm_and_pd(v, _mm_castsi128_pd(mask));
}

/* A mask over lane 0 where its sign bit is set. */
static inline __m128d kx_arc_negative(__m128d v)
{
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_srai_epi32(_mm_castpd_si128(v), 31), _MM_SHUFFLE(1, 1, 1, 1)));
}

static inline __m128d kx_arc_choose(__m128d mask, __m128d if_set, __m128d if_clear)
{
    return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
}

/* a*b as head + tail in lane 0: the head the rounded product, the tail its
   error from the products of halves (26-bit heads; the tails' product is
   rounded, at 2^-106 of a*b). */
static inline __m128d kx_arc_product_tail(const struct KxArcConstants* K, __m128d a, __m128d b, __m128d head)
{
    const __m128d ah = kx_arc_clear(a, K->clear_low_27);
    const __m128d al = _mm_sub_sd(a, ah);
    const __m128d bh = kx_arc_clear(b, K->clear_low_27);
    const __m128d bl = _mm_sub_sd(b, bh);
    return _mm_add_sd(_mm_add_sd(_mm_add_sd(_mm_sub_sd(_mm_mul_sd(ah, bh), head), _mm_mul_sd(ah, bl)),
                                 _mm_mul_sd(al, bh)),
                      _mm_mul_sd(al, bl));
}

/* arc cosine of lane 0 of x; the result in lane 0. */
static inline __m128d kx_arc_cosine_lane(const struct KxArcConstants* K, __m128d x)
{
    const __m128d sign = _mm_and_pd(x, K->sign_bit);
    const __m128d ax = _mm_xor_pd(x, sign);
    const __m128d small = _mm_cmplt_sd(ax, K->half); /* |x| < 1/2 */

    /* The longest chain first: z = 1/2 - |x|/2 and z/4 = 1/8 - |x|/8
       (exact for |x| >= 1/2), then s and s/2 from one square root
       instruction. */
    const __m128d z_outer_pair = _mm_sub_pd(K->half_and_eighth, _mm_mul_pd(K->half_and_eighth, _mm_unpacklo_pd(ax, ax)));
    const __m128d z_outer = z_outer_pair;
    const __m128d roots = _mm_sqrt_pd(z_outer_pair);     /* s, s/2 */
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
    const __m128d z = kx_arc_choose(small, _mm_mul_sd(x, x), z_outer);
    const __m128d y = kx_arc_choose(small, x, s);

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
    const __m128d term_tail = _mm_add_sd(
        _mm_add_sd(_mm_add_sd(_mm_sub_sd(_mm_mul_sd(yz_head, K->asin_p0_head), term),
                              _mm_mul_sd(yz_head, K->asin_p0_tail)),
                   _mm_mul_sd(_mm_sub_sd(yz, yz_head), K->asin_p0)),
        _mm_add_sd(_mm_mul_sd(yz_tail, K->asin_p0), _mm_mul_sd(yz, _mm_mul_sd(z, rest))));

    /* The result is A + B + M*(term + term_tail) + K + M*c:
       inner: pi/2_hi - x + (pi/2_lo - ...), M = -1;
       outer, x > 0: 2*df + 2*(...), M = 2;
       outer, x < 0: pi_hi - 2*df + (pi_lo - 2*(...)), M = -2. */
    const __m128d negative = kx_arc_negative(x);
    const __m128d two_df = _mm_add_sd(df, df);
    const __m128d a = kx_arc_choose(small, K->pio2_hi, kx_arc_choose(negative, K->pi_hi, two_df));
    const __m128d b = kx_arc_choose(small, _mm_xor_pd(x, K->sign_bit),
                                    _mm_and_pd(negative, _mm_xor_pd(two_df, K->sign_bit)));
    const __m128d k = kx_arc_choose(small, K->pio2_lo, _mm_and_pd(negative, K->pi_lo));
    /* M: -1 inner; +-2 with the sign of x outer. The products by M are
       exact. */
    const __m128d m = kx_arc_choose(small, K->minus_one, _mm_or_pd(K->two, sign));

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

/* The biased exponent of lane 0's double (its sign ignored). */
static inline uint32_t kx_arc_exponent(__m128d v)
{
    return ((uint32_t)_mm_cvtsi128_si32(_mm_srli_epi64(_mm_castpd_si128(v), 52))) & 0x7ffu;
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
    /* Numerator 16*min - i*max, exact (see arc_functions.c). */
    const __m128d n = _mm_sub_sd(_mm_sub_sd(scaled, by_i_heads), by_i_tails);
    /* Denominator 16*max + i*min as dh + dl. */
    const __m128d sixteen_max = _mm_unpackhi_pd(scaled, scaled);
    const __m128d i_min_head = _mm_unpackhi_pd(by_i_heads, by_i_heads);
    const __m128d dh = _mm_add_sd(sixteen_max, i_min_head);
    const __m128d dl = _mm_add_sd(_mm_add_sd(_mm_sub_sd(sixteen_max, dh), i_min_head),
                                  _mm_unpackhi_pd(by_i_tails, by_i_tails));

    /* v = n/dh and 1/dh from one division instruction; v's tail from the
       remainder n - v*(dh + dl). */
    const __m128d quotients = _mm_div_pd(_mm_unpacklo_pd(n, K->one), _mm_unpacklo_pd(dh, dh));
    const __m128d v = quotients;
    const __m128d reciprocal = _mm_unpackhi_pd(quotients, quotients);
    const __m128d vh = kx_arc_clear(v, K->clear_low_27);
    const __m128d vl = _mm_sub_sd(v, vh);
    const __m128d dhh = kx_arc_clear(dh, K->clear_low_26);
    const __m128d dhl = _mm_sub_sd(dh, dhh);
    const __m128d remainder = _mm_sub_sd(
        _mm_sub_sd(n, _mm_mul_sd(vh, dhh)),
        _mm_add_sd(_mm_add_sd(_mm_mul_sd(vh, dhl), _mm_mul_sd(vl, dhh)),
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
    const __m128d kh = kx_arc_choose(swap, K->pio2_hi, _mm_and_pd(negative, K->pi_hi));
    const __m128d kl = kx_arc_choose(swap, K->pio2_lo, _mm_and_pd(negative, K->pi_lo));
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

/* acos(numerator / denominator) and atan2(y, x) of one orbit step. The
   arc cosine's quotient and the arc tangent's divisions are separate
   instructions: the arc tangent needs nothing the quotient waits for. */
static inline void kx_arc_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                               double* arc_tangent)
{
    const struct KxArcConstants* K = kx_arc_constants();
    int outside;
    const __m128d tangent = kx_arc_tangent2_lane(K, _mm_set_sd(y), _mm_set_sd(x), &outside);
    const __m128d cosine = kx_arc_cosine_lane(K, _mm_div_sd(_mm_set_sd(numerator), _mm_set_sd(denominator)));
    *arc_cosine = _mm_cvtsd_f64(cosine);
    *arc_tangent = outside ? kx_arc_tangent2_outside(y, x) : _mm_cvtsd_f64(tangent);
}

#ifdef __cplusplus
}
#endif

#endif
