/* The sine and cosine of two angles at once, one in each lane of an SSE2
   register: newlib's sin and cos (s_sin.c, s_cos.c with e_rem_pio2.c,
   k_sin.c and k_cos.c), with every branch of theirs that depends on the
   argument turned into a computation of both sides and a choice by mask.
   Lane for lane the bits are those of kx_newlib_sincos; arguments that
   the reduction below does not cover go to it.

   Why: the estimator's two angles land in any quadrant, so the scalar
   functions' switch on the quadrant is mispredicted about every other
   call, and each call waits for the one before. Here both run together
   with no argument-dependent branch on the common path.

   Inline, so that an estimator's step compiles it into its own code (the
   plug-in's computes its sines and cosines correctly rounded instead:
   two_lane_sincos_rounded.h). */
#ifndef KX_TWO_LANE_SINCOS_H
#define KX_TWO_LANE_SINCOS_H

#include <emmintrin.h>

#include "lane_constants.h"
#include "lanes.h"
#include "portable_math.h"

/* One further step of the medium-range reduction (e_rem_pio2.c's second
   and third iterations): r and w improved with the next 33 bits of pi/2. */
static inline void kx_refine_reduction(__m128d fn, __m128d pio2_next, __m128d pio2_next_tail, __m128d* r, __m128d* w,
                                       __m128d* y0)
{
    const __m128d t = *r;
    __m128d w_next = _mm_mul_pd(fn, pio2_next);
    const __m128d r_next = _mm_sub_pd(t, w_next);
    w_next = _mm_sub_pd(_mm_mul_pd(fn, pio2_next_tail), _mm_sub_pd(_mm_sub_pd(t, r_next), w_next));
    *r = r_next;
    *w = w_next;
    *y0 = _mm_sub_pd(r_next, w_next);
}

/* The second step for the lanes in `second`, and the third where that
   leaves more than 49 bits cancelled. Rare on the estimator's angles (it
   takes an angle within about 2^-16 of its own size from a multiple of
   pi/2), so out of line, where it costs the common path nothing. */
static __attribute__((noinline, cold, unused)) void kx_reduce_further(__m128d fn, __m128i j, __m128i second, __m128d* r,
                                                                      __m128d* w, __m128d* y0)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    __m128d r2 = *r, w2 = *w, y0_2 = *y0;
    kx_refine_reduction(fn, K->pio2_2, K->pio2_2t, &r2, &w2, &y0_2);
    __m128d r3 = r2, w3 = w2, y0_3 = y0_2;
    kx_refine_reduction(fn, K->pio2_3, K->pio2_3t, &r3, &w3, &y0_3);
    const __m128i third =
        _mm_and_si128(second, _mm_cmpgt_epi32(_mm_sub_epi32(j, kx_biased_exponents(y0_2)), kx_splat_words(49)));

    const __m128d use_second = kx_lane_mask(second);
    const __m128d use_third = kx_lane_mask(third);
    *r = kx_choose(use_third, r3, kx_choose(use_second, r2, *r));
    *w = kx_choose(use_third, w3, kx_choose(use_second, w2, *w));
    *y0 = kx_choose(use_third, y0_3, kx_choose(use_second, y0_2, *y0));
}

/* The lanes the reduction does not cover, by the scalar function. */
static __attribute__((noinline, cold, unused)) void kx_sincos_by_scalar(int lanes, __m128d x, __m128d* sines,
                                                                        __m128d* cosines)
{
    double angle[2], s[2], c[2];
    _mm_storeu_pd(angle, x);
    _mm_storeu_pd(s, *sines);
    _mm_storeu_pd(c, *cosines);
    for (int lane = 0; lane < 2; ++lane) {
        if (lanes & (1 << lane)) kx_newlib_sincos(angle[lane], &s[lane], &c[lane]);
    }
    *sines = _mm_loadu_pd(s);
    *cosines = _mm_loadu_pd(c);
}

static inline void kx_sincos_pair(__m128d x, __m128d* sines, __m128d* cosines)
{
    const struct KxLaneConstants* K = kx_lane_constants();
    const __m128d sign_bit = K->sign_bit;
    const __m128d sign = _mm_and_pd(x, sign_bit);
    const __m128d t = _mm_andnot_pd(sign_bit, x);
    const __m128i ix = kx_high_words(t);

    /* |x| ~<= pi/4: no reduction, the kernels take (x, 0) and sine's
       kernel its shorter form. */
    const __m128d unreduced = kx_lane_mask(_mm_cmplt_epi32(ix, kx_splat_words(0x3fe921fc)));
    /* Left to the scalar functions: infinities, not a number and |x|
       beyond the medium range (the table-driven reduction), and the high
       word of pi/2 itself, which the library reduces with a special case
       of its own. */
    const __m128d outside = kx_lane_mask(
        _mm_or_si128(_mm_cmpgt_epi32(ix, kx_splat_words(0x413921fb)), _mm_cmpeq_epi32(ix, kx_splat_words(0x3ff921fb))));

    /* The medium-range reduction of |x|: n = nearest integer to
       |x| * 2/pi, y0 + y1 = |x| - n * pi/2. */
    const __m128i n_packed = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(t, K->invpio2), K->half));
    const __m128d fn = _mm_cvtepi32_pd(n_packed);
    const __m128i n = _mm_shuffle_epi32(n_packed, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128d n_pio2_1 = _mm_mul_pd(fn, K->pio2_1);
    __m128d r = _mm_sub_pd(t, n_pio2_1);
    __m128d w = _mm_mul_pd(fn, K->pio2_1t);
    __m128d y0 = _mm_sub_pd(r, w);

    /* The short path: n < 32 and |x|'s high word not that of n * pi/2, so
       that no bits cancel. The library looks that high word up in a table
       (npio2_hw); for every n from 1 to 32 it is the high word of the
       exact product n * pio2_1, at hand here. The other lanes (every angle
       from about 16 pi on, which the estimator's angles reach at powers
       above 16) test how many bits cancelled, and only where more than 16
       did is the reduction refined: rare, and out of line. */
    const __m128i short_path =
        _mm_andnot_si128(_mm_cmpeq_epi32(ix, kx_high_words(n_pio2_1)), _mm_cmplt_epi32(n, kx_splat_words(32)));
    const __m128i j = _mm_srli_epi32(ix, 20);
    const __m128i second =
        _mm_andnot_si128(short_path, _mm_cmpgt_epi32(_mm_sub_epi32(j, kx_biased_exponents(y0)), kx_splat_words(16)));
    if (_mm_movemask_pd(kx_lane_mask(second))) {
        kx_reduce_further(fn, j, second, &r, &w, &y0);
    }
    __m128d y1 = _mm_sub_pd(_mm_sub_pd(r, y0), w);

    /* A negative x reduces as -|x|: both parts and n change sign. */
    y0 = kx_choose(unreduced, x, _mm_xor_pd(y0, sign));
    y1 = _mm_andnot_pd(unreduced, _mm_xor_pd(y1, sign));
    const __m128i negative = _mm_castpd_si128(kx_lane_mask(_mm_srai_epi32(kx_high_words(x), 31)));
    const __m128i signed_n = _mm_sub_epi32(_mm_xor_si128(n, negative), negative);
    const __m128i quadrant = _mm_andnot_si128(_mm_castpd_si128(unreduced), _mm_and_si128(signed_n, _mm_set1_epi64x(3)));

    /* The kernels, on y0 + y1 in [-pi/4, pi/4]. */
    const __m128i iy0 = kx_high_words(_mm_andnot_pd(sign_bit, y0));
    const __m128d tiny = kx_lane_mask(_mm_cmplt_epi32(iy0, kx_splat_words(0x3e400000)));
    const __m128d z = _mm_mul_pd(y0, y0);

    const __m128d v = _mm_mul_pd(z, y0);
    const __m128d rs = _mm_add_pd(
        K->S2,
        _mm_mul_pd(
            z, _mm_add_pd(K->S3,
                          _mm_mul_pd(z, _mm_add_pd(K->S4, _mm_mul_pd(z, _mm_add_pd(K->S5, _mm_mul_pd(z, K->S6))))))));
    /* iy == 0: x + v*(S1 + z*r); otherwise x - ((z*(half*y - v*r) - y) - v*S1). */
    const __m128d sin_of_unreduced = _mm_add_pd(y0, _mm_mul_pd(v, _mm_add_pd(K->S1, _mm_mul_pd(z, rs))));
    const __m128d sin_of_reduced =
        _mm_sub_pd(y0, _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(z, _mm_sub_pd(_mm_mul_pd(K->half, y1), _mm_mul_pd(v, rs))), y1),
                                  _mm_mul_pd(v, K->S1)));
    const __m128d kernel_sin = kx_choose(tiny, y0, kx_choose(unreduced, sin_of_unreduced, sin_of_reduced));

    const __m128d rc = _mm_mul_pd(
        z,
        _mm_add_pd(
            K->C1,
            _mm_mul_pd(
                z,
                _mm_add_pd(
                    K->C2,
                    _mm_mul_pd(
                        z, _mm_add_pd(
                               K->C3,
                               _mm_mul_pd(
                                   z, _mm_add_pd(K->C4, _mm_mul_pd(z, _mm_add_pd(K->C5, _mm_mul_pd(z, K->C6)))))))))));
    /* qx is 0 below 0.3 (where the library's shorter formula gives the
       same bits: 1 - 0 and h - 0 are exact), 0.28125 above 0.78125, and
       |x|/4 with its low word cleared between. */
    const __m128d quarter = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi32(iy0, kx_splat_words(0x00200000)), 32));
    const __m128d above = kx_lane_mask(_mm_cmpgt_epi32(iy0, kx_splat_words(0x3fe90000)));
    const __m128d below = kx_lane_mask(_mm_cmplt_epi32(iy0, kx_splat_words(0x3FD33333)));
    const __m128d qx = _mm_andnot_pd(below, kx_choose(above, K->cos_qx_above_078125, quarter));
    const __m128d hz = _mm_sub_pd(_mm_mul_pd(K->half, z), qx);
    const __m128d a = _mm_sub_pd(K->one, qx);
    const __m128d cos_of_any = _mm_sub_pd(a, _mm_sub_pd(hz, _mm_sub_pd(_mm_mul_pd(z, rc), _mm_mul_pd(y0, y1))));
    const __m128d kernel_cos = kx_choose(tiny, K->one, cos_of_any);

    /* Quadrant n & 3: sine is sin, cos, -sin, -cos of the reduced
       argument, cosine is cos, -sin, -cos, sin. */
    const __m128d odd = kx_lane_mask(_mm_cmpeq_epi32(_mm_and_si128(quadrant, _mm_set1_epi64x(1)), _mm_set1_epi64x(1)));
    const __m128d sine_sign = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(quadrant, _mm_set1_epi64x(2)), 62));
    const __m128d cosine_sign = _mm_castsi128_pd(
        _mm_slli_epi64(_mm_and_si128(_mm_add_epi32(quadrant, _mm_set1_epi64x(1)), _mm_set1_epi64x(2)), 62));
    __m128d sine = _mm_xor_pd(kx_choose(odd, kernel_cos, kernel_sin), sine_sign);
    __m128d cosine = _mm_xor_pd(kx_choose(odd, kernel_sin, kernel_cos), cosine_sign);

    const int fallback = _mm_movemask_pd(outside);
    if (fallback) {
        kx_sincos_by_scalar(fallback, x, &sine, &cosine);
    }
    *sines = sine;
    *cosines = cosine;
}

#endif
