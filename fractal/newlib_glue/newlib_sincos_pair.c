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

   Built with newlib_names.h included first, like the library's files. */
#include <emmintrin.h>

#include "portable_math.h"

/* The constants of e_rem_pio2.c, k_sin.c and k_cos.c, as literals so that
   the compiler places them as two-lane constants. */
#define invpio2 6.36619772367581382433e-01 /* 0x3FE45F30, 0x6DC9C883 */
#define pio2_1 1.57079632673412561417e+00  /* 0x3FF921FB, 0x54400000 */
#define pio2_1t 6.07710050650619224932e-11 /* 0x3DD0B461, 0x1A626331 */
#define pio2_2 6.07710050630396597660e-11  /* 0x3DD0B461, 0x1A600000 */
#define pio2_2t 2.02226624879595063154e-21 /* 0x3BA3198A, 0x2E037073 */
#define pio2_3 2.02226624871116645580e-21  /* 0x3BA3198A, 0x2E000000 */
#define pio2_3t 8.47842766036889956997e-32 /* 0x397B839A, 0x252049C1 */

#define S1 -1.66666666666666324348e-01 /* 0xBFC55555, 0x55555549 */
#define S2 8.33333333332248946124e-03  /* 0x3F811111, 0x1110F8A6 */
#define S3 -1.98412698298579493134e-04 /* 0xBF2A01A0, 0x19C161D5 */
#define S4 2.75573137070700676789e-06  /* 0x3EC71DE3, 0x57B1FE7D */
#define S5 -2.50507602534068634195e-08 /* 0xBE5AE5E6, 0x8A2B9CEB */
#define S6 1.58969099521155010221e-10  /* 0x3DE5D93A, 0x5ACFD57C */

#define C1 4.16666666666666019037e-02  /* 0x3FA55555, 0x5555554C */
#define C2 -1.38888888888741095749e-03 /* 0xBF56C16C, 0x16C15177 */
#define C3 2.48015872894767294178e-05  /* 0x3EFA01A0, 0x19CB1590 */
#define C4 -2.75573143513906633035e-07 /* 0xBE927E4F, 0x809C52AD */
#define C5 2.08757232129817482790e-09  /* 0x3E21EE9E, 0xBDB4B1C4 */
#define C6 -1.13596475577881948265e-11 /* 0xBDA8FAE9, 0xBE8838D4 */

/* Integers per lane live in the low 32 bits of each 64-bit lane; a test
   on them becomes a mask over the whole lane. */
static inline __m128d lane_mask(__m128i low_words_mask)
{
    return _mm_castsi128_pd(_mm_shuffle_epi32(low_words_mask, _MM_SHUFFLE(2, 2, 0, 0)));
}

static inline __m128d choose(__m128d mask, __m128d if_set, __m128d if_clear)
{
    return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
}

/* The high word of each lane, in its low 32 bits. */
static inline __m128i high_words(__m128d v)
{
    return _mm_srli_epi64(_mm_castpd_si128(v), 32);
}

/* The biased exponent of each lane, in its low 32 bits. */
static inline __m128i exponents(__m128d v)
{
    return _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(v), 52), _mm_set1_epi64x(0x7ff));
}

static inline __m128i splat(int v)
{
    return _mm_set1_epi32(v);
}

/* A constant in both lanes, as one 16-byte constant (_mm_set1_pd builds
   it from an 8-byte one with two instructions on every call). */
#define twice(v) ((__m128d){(v), (v)})

/* One further step of the medium-range reduction (e_rem_pio2.c's second
   and third iterations): r and w improved with the next 33 bits of pi/2. */
static inline void refine(__m128d fn, __m128d pio2_next, __m128d pio2_next_tail, __m128d* r, __m128d* w, __m128d* y0)
{
    const __m128d t = *r;
    __m128d w_next = _mm_mul_pd(fn, pio2_next);
    const __m128d r_next = _mm_sub_pd(t, w_next);
    w_next = _mm_sub_pd(_mm_mul_pd(fn, pio2_next_tail), _mm_sub_pd(_mm_sub_pd(t, r_next), w_next));
    *r = r_next;
    *w = w_next;
    *y0 = _mm_sub_pd(r_next, w_next);
}

void kx_newlib_sincos_pair(__m128d x, __m128d* sines, __m128d* cosines)
{
    const __m128d sign_bit = _mm_castsi128_pd(_mm_set1_epi64x((long long)0x8000000000000000ull));
    const __m128d sign = _mm_and_pd(x, sign_bit);
    const __m128d t = _mm_andnot_pd(sign_bit, x);
    const __m128i ix = high_words(t);

    /* |x| ~<= pi/4: no reduction, the kernels take (x, 0) and sine's
       kernel its shorter form. */
    const __m128d unreduced = lane_mask(_mm_cmplt_epi32(ix, splat(0x3fe921fc)));
    /* Left to the scalar functions: infinities, not a number and |x|
       beyond the medium range (the table-driven reduction), and the high
       word of pi/2 itself, which the library reduces with a special case
       of its own. */
    const __m128d outside = lane_mask(_mm_or_si128(_mm_cmpgt_epi32(ix, splat(0x413921fb)),
                                                   _mm_cmpeq_epi32(ix, splat(0x3ff921fb))));

    /* The medium-range reduction of |x|: n = nearest integer to
       |x| * 2/pi, y0 + y1 = |x| - n * pi/2. */
    const __m128i n_packed = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(t, twice(invpio2)), twice(0.5)));
    const __m128d fn = _mm_cvtepi32_pd(n_packed);
    const __m128i n = _mm_shuffle_epi32(n_packed, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128d n_pio2_1 = _mm_mul_pd(fn, twice(pio2_1));
    __m128d r = _mm_sub_pd(t, n_pio2_1);
    __m128d w = _mm_mul_pd(fn, twice(pio2_1t));
    __m128d y0 = _mm_sub_pd(r, w);

    /* The short path: n < 32 and |x|'s high word not that of n * pi/2, so
       that no bits cancel. The library looks that high word up in a table
       (npio2_hw); for every n from 1 to 32 it is the high word of the
       exact product n * pio2_1, at hand here. The other lanes test the
       cancellation and refine, which is rare on the estimator's angles:
       that work is skipped unless a lane needs it. */
    const __m128i short_path =
        _mm_andnot_si128(_mm_cmpeq_epi32(ix, high_words(n_pio2_1)), _mm_cmplt_epi32(n, splat(32)));
    if (_mm_movemask_pd(lane_mask(short_path)) != 3) {
        const __m128i j = _mm_srli_epi32(ix, 20);
        __m128d r2 = r, w2 = w, y0_2 = y0;
        refine(fn, twice(pio2_2), twice(pio2_2t), &r2, &w2, &y0_2);
        const __m128i second =
            _mm_andnot_si128(short_path, _mm_cmpgt_epi32(_mm_sub_epi32(j, exponents(y0)), splat(16)));
        __m128d r3 = r2, w3 = w2, y0_3 = y0_2;
        refine(fn, twice(pio2_3), twice(pio2_3t), &r3, &w3, &y0_3);
        const __m128i third = _mm_and_si128(second, _mm_cmpgt_epi32(_mm_sub_epi32(j, exponents(y0_2)), splat(49)));

        const __m128d use_second = lane_mask(second);
        const __m128d use_third = lane_mask(third);
        r = choose(use_third, r3, choose(use_second, r2, r));
        w = choose(use_third, w3, choose(use_second, w2, w));
        y0 = choose(use_third, y0_3, choose(use_second, y0_2, y0));
    }
    __m128d y1 = _mm_sub_pd(_mm_sub_pd(r, y0), w);

    /* A negative x reduces as -|x|: both parts and n change sign. */
    y0 = choose(unreduced, x, _mm_xor_pd(y0, sign));
    y1 = _mm_andnot_pd(unreduced, _mm_xor_pd(y1, sign));
    const __m128i negative = _mm_castpd_si128(lane_mask(_mm_srai_epi32(high_words(x), 31)));
    const __m128i signed_n = _mm_sub_epi32(_mm_xor_si128(n, negative), negative);
    const __m128i quadrant = _mm_andnot_si128(_mm_castpd_si128(unreduced), _mm_and_si128(signed_n, _mm_set1_epi64x(3)));

    /* The kernels, on y0 + y1 in [-pi/4, pi/4]. */
    const __m128i iy0 = high_words(_mm_andnot_pd(sign_bit, y0));
    const __m128d tiny = lane_mask(_mm_cmplt_epi32(iy0, splat(0x3e400000)));
    const __m128d z = _mm_mul_pd(y0, y0);

    const __m128d v = _mm_mul_pd(z, y0);
    const __m128d rs = _mm_add_pd(
        twice(S2),
        _mm_mul_pd(z, _mm_add_pd(twice(S3),
                                 _mm_mul_pd(z, _mm_add_pd(twice(S4), _mm_mul_pd(z, _mm_add_pd(twice(S5), _mm_mul_pd(z, twice(S6)))))))));
    /* iy == 0: x + v*(S1 + z*r); otherwise x - ((z*(half*y - v*r) - y) - v*S1). */
    const __m128d sin_of_unreduced = _mm_add_pd(y0, _mm_mul_pd(v, _mm_add_pd(twice(S1), _mm_mul_pd(z, rs))));
    const __m128d sin_of_reduced = _mm_sub_pd(
        y0, _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(z, _mm_sub_pd(_mm_mul_pd(twice(0.5), y1), _mm_mul_pd(v, rs))), y1),
                       _mm_mul_pd(v, twice(S1))));
    const __m128d kernel_sin = choose(tiny, y0, choose(unreduced, sin_of_unreduced, sin_of_reduced));

    const __m128d rc = _mm_mul_pd(
        z, _mm_add_pd(
               twice(C1),
               _mm_mul_pd(z, _mm_add_pd(
                                 twice(C2),
                                 _mm_mul_pd(z, _mm_add_pd(twice(C3),
                                                          _mm_mul_pd(z, _mm_add_pd(twice(C4),
                                                                                   _mm_mul_pd(z, _mm_add_pd(twice(C5), _mm_mul_pd(z, twice(C6))))))))))));
    /* qx is 0 below 0.3 (where the library's shorter formula gives the
       same bits: 1 - 0 and h - 0 are exact), 0.28125 above 0.78125, and
       |x|/4 with its low word cleared between. */
    const __m128d quarter = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi32(iy0, splat(0x00200000)), 32));
    const __m128d above = lane_mask(_mm_cmpgt_epi32(iy0, splat(0x3fe90000)));
    const __m128d below = lane_mask(_mm_cmplt_epi32(iy0, splat(0x3FD33333)));
    const __m128d qx = _mm_andnot_pd(below, choose(above, twice(0.28125), quarter));
    const __m128d hz = _mm_sub_pd(_mm_mul_pd(twice(0.5), z), qx);
    const __m128d a = _mm_sub_pd(twice(1.0), qx);
    const __m128d cos_of_any = _mm_sub_pd(a, _mm_sub_pd(hz, _mm_sub_pd(_mm_mul_pd(z, rc), _mm_mul_pd(y0, y1))));
    const __m128d kernel_cos = choose(tiny, twice(1.0), cos_of_any);

    /* Quadrant n & 3: sine is sin, cos, -sin, -cos of the reduced
       argument, cosine is cos, -sin, -cos, sin. */
    const __m128d odd = lane_mask(_mm_cmpeq_epi32(_mm_and_si128(quadrant, _mm_set1_epi64x(1)), _mm_set1_epi64x(1)));
    const __m128d sine_sign = _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(quadrant, _mm_set1_epi64x(2)), 62));
    const __m128d cosine_sign =
        _mm_castsi128_pd(_mm_slli_epi64(_mm_and_si128(_mm_add_epi32(quadrant, _mm_set1_epi64x(1)), _mm_set1_epi64x(2)), 62));
    __m128d sine = _mm_xor_pd(choose(odd, kernel_cos, kernel_sin), sine_sign);
    __m128d cosine = _mm_xor_pd(choose(odd, kernel_sin, kernel_cos), cosine_sign);

    const int fallback = _mm_movemask_pd(outside);
    if (fallback) {
        double angle[2], s[2], c[2];
        _mm_storeu_pd(angle, x);
        _mm_storeu_pd(s, sine);
        _mm_storeu_pd(c, cosine);
        for (int lane = 0; lane < 2; ++lane) {
            if (fallback & (1 << lane)) kx_newlib_sincos(angle[lane], &s[lane], &c[lane]);
        }
        sine = _mm_loadu_pd(s);
        cosine = _mm_loadu_pd(c);
    }
    *sines = sine;
    *cosines = cosine;
}
