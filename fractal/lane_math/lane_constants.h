/* Every floating-point constant of the two-lane math, each twice (one per
   lane), in one 16-byte-aligned table. The functions reach the table
   through a pointer the compiler cannot see through, so each use is one
   memory operand of the instruction that needs it; given the values
   themselves, GCC 12 rebuilds every such constant from an 8-byte one with
   two instructions on every call, also from static or const arrays.

   The values are those of newlib's own sources (e_rem_pio2.c, k_sin.c,
   k_cos.c, e_acos.c, s_atan.c, e_atan2.c as literals; pow's and exp's
   coefficients as in pow_log_data.c and exp_data.c), and
   kx_lane_constants_mismatches checks the latter against the library's
   tables. Written once at compile time, only read. */
#ifndef KX_LANE_CONSTANTS_H
#define KX_LANE_CONSTANTS_H

#include <emmintrin.h>

#ifdef __cplusplus
extern "C" {
#endif

struct KxLaneConstants {
    __m128d one, half, two;
    __m128d sign_bit;

    /* Argument reduction by pi/2 (e_rem_pio2.c). */
    __m128d invpio2, pio2_1, pio2_1t, pio2_2, pio2_2t, pio2_3, pio2_3t;
    /* The sine and cosine kernels (k_sin.c, k_cos.c). */
    __m128d S1, S2, S3, S4, S5, S6;
    __m128d C1, C2, C3, C4, C5, C6;
    __m128d cos_qx_above_078125; /* 0.28125 */

    /* pow's log (pow_log_data.c) and exp (exp_data.c). */
    __m128d ln2hi, ln2lo;
    __m128d log_poly[7];
    __m128d exp_shift, exp_invln2N, exp_negln2hiN, exp_negln2loN;
    __m128d exp_poly[4];

    /* acos (e_acos.c). Its numerator and denominator polynomials are
       evaluated side by side, p in lane 0 and q in lane 1: pq[0] is
       (pS5, 0), pq[1] to pq[5] the pairs (pS4, qS4) ... (pS0, 1). */
    __m128d acos_pi, acos_pio2_hi, acos_pio2_lo;
    __m128d acos_pq[6];

    /* atan and atan2 (s_atan.c, e_atan2.c). atan's odd and even
       polynomials side by side, s1 in lane 0 and s2 in lane 1: s1s2[0] is
       (aT[10], 0), s1s2[1] to s1s2[5] the pairs (aT[8], aT[9]) ...
       (aT[0], aT[1]). */
    __m128d atan_s1s2[6];
    __m128d atan2_pi, atan2_pi_lo;
};

/* Hidden on ELF, so that the plug-in reaches it without its symbol table. */
#if defined(__ELF__)
__attribute__((visibility("hidden")))
#endif
extern const struct KxLaneConstants kx_lane_constants_table;

/* The table, through a pointer whose value the compiler does not know. */
static inline const struct KxLaneConstants* kx_lane_constants(void)
{
    const struct KxLaneConstants* table = &kx_lane_constants_table;
    __asm__("" : "+r"(table));
    return table;
}

/* The number of pow constants whose lanes differ from the library's
   (newlib_pow_data.h): 0, or the table was copied wrong. */
int kx_lane_constants_mismatches(void);

#ifdef __cplusplus
}
#endif

#endif
