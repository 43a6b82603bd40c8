/* The constants of our own arc cosine and arc tangent (arc_cosine.h,
   arc_tangent2.h), and the small steps both take. The functions are
   written for the latency of the orbit step: no branch on the argument on
   the common path, the longest chain (the arc cosine's square root and its
   one division) started first, and the arc tangent's two divisions
   independent of everything the arc cosine waits for (arc_pair.h).
   Accuracy, measured against mpmath (scripts/arcs/measure_arc_accuracy.py),
   is in docs/arithmetic.md; the polynomials' coefficients come from
   scripts/arcs/fit_arc_polynomials.py.

   Every operation is an IEEE 754 double operation of SSE2 rounded on its
   own (the build has no contraction), so the bits are the same in every
   build and on every x86-64 processor. The table is in arc_constants.c. */
#ifndef KX_ARC_CONSTANTS_H
#define KX_ARC_CONSTANTS_H

#include <emmintrin.h>
#include <stdint.h>

#include "lanes.h"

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

static inline __m128d kx_arc_clear(__m128d v, __m128i mask)
{
    return _mm_and_pd(v, _mm_castsi128_pd(mask));
}

/* A mask over lane 0 where its sign bit is set. */
static inline __m128d kx_arc_negative(__m128d v)
{
    return _mm_castsi128_pd(_mm_shuffle_epi32(_mm_srai_epi32(_mm_castpd_si128(v), 31), _MM_SHUFFLE(1, 1, 1, 1)));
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
    return _mm_add_sd(
        _mm_add_sd(_mm_add_sd(_mm_sub_sd(_mm_mul_sd(ah, bh), head), _mm_mul_sd(ah, bl)), _mm_mul_sd(al, bh)),
        _mm_mul_sd(al, bl));
}

#ifdef __cplusplus
}
#endif

#endif
