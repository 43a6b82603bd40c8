/* The constants of arc_constants.h.

   The polynomials' coefficients come from scripts/arcs/fit_arc_polynomials.py,
   the values of atan(i/16), pi/2 and pi (each as the nearest double and the
   nearest double to the rest) from mpmath at 300 bits. */
#include "arc_constants.h"

/* The braces make this an initializer for a two-element field, so it can't stand in an expression.
   Both lanes get the same double, and one packed instruction then treats two arguments alike. The
   sign of -0.0 survives: only the top bit of each lane is set. */
#define TWICE(v)                                                                                                       \
    {                                                                                                                  \
        (v), (v)                                                                                                       \
    }
/* The unsigned 64-bit mask is converted to the signed element type with its bits unchanged:
   ~0xfull becomes -16, all ones but the low four. On a normal double's bits, clearing the low 27
   leaves 26 significant bits, so the square of such a value is exact in 53; clearing 26 leaves 27,
   whose product with a 26-bit factor is exact too. */
#define MASK_TWICE(v)                                                                                                  \
    {                                                                                                                  \
        (long long)(v), (long long)(v)                                                                                 \
    }

/* Several entries must change together. asin_p0_head and asin_p0_tail sum to asin_p0 exactly, and
   the head has just 25 significant bits, leaving room for exact products with short factors. In
   asin_rest lane 1 runs seven coefficients ahead of lane 0; thirteen coefficients leave one lane
   over, filled with 0.0. Row i of atan_table belongs to i/16, so its spacing is tied to sixteen.
   Adding 2^52 to a small non-negative value rounds it to an integer, as doubles there are 1 apart:
   4.8 gives 2^52 + 5. The pi pair is exactly twice the pio2 pair. */
const struct KxArcConstants kx_arc_constants_table = {
    .sign_bit = TWICE(-0.0),
    .one = TWICE(1.0),
    .minus_one = TWICE(-1.0),
    .two = TWICE(2.0),
    .half = TWICE(0.5),
    .half_and_eighth = {0.5, 0.125},
    .tiny = TWICE(0x1p-1000),
    .sixteen = TWICE(16.0),
    .round_to_integer = TWICE(0x1p52),
    .clear_low_4 = MASK_TWICE(~0xfull),
    .clear_low_26 = MASK_TWICE(~0x3ffffffull),
    .clear_low_27 = MASK_TWICE(~0x7ffffffull),
    .clear_low_32 = MASK_TWICE(~0xffffffffull),
    .asin_p0 = TWICE(0x1.5555555555553p-3),
    .asin_p0_head = TWICE(0x1.5555550000000p-3),
    .asin_p0_tail = TWICE(0x1.555554c000000p-29),
    .asin_rest =
        {
            {0x1.3333333333a62p-4, 0x1.36b3b3a59bb9ap-7},  /* P1, P8 */
            {0x1.6db6db6d46b3ap-5, 0x1.4852872594407p-7},  /* P2, P9 */
            {0x1.f1c71ca911afep-6, 0x1.54b635a87fc6ep-11}, /* P3, P10 */
            {0x1.6e8b9ad70581dp-6, 0x1.97e4f423fc96cp-6},  /* P4, P11 */
            {0x1.1c4f879c80dc4p-6, -0x1.ade085094d9e6p-6}, /* P5, P12 */
            {0x1.c980a57e69cdbp-7, 0x1.1404d0b14cc47p-5},  /* P6, P13 */
            {0x1.7ba672a62cbf1p-7, 0.0},                   /* P7 */
        },
    .atan_q_even = {-0x1.55555555554eap-2, -0x1.249230f39cb6ep-3}, /* Q0, Q2 */
    .atan_q_odd = {0x1.9999999794870p-3, 0x1.c637f059da6d9p-4},    /* Q1, Q3 */
    .atan_table =
        {
            {0x0.0p+0, 0x0.0p+0},                           /* atan(0/16) */
            {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60}, /* atan(1/16) */
            {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59}, /* atan(2/16) */
            {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},  /* atan(3/16) */
            {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},  /* atan(4/16) */
            {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57}, /* atan(5/16) */
            {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56}, /* atan(6/16) */
            {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56}, /* atan(7/16) */
            {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},  /* atan(8/16) */
            {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56}, /* atan(9/16) */
            {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58}, /* atan(10/16) */
            {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},  /* atan(11/16) */
            {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},  /* atan(12/16) */
            {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},  /* atan(13/16) */
            {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56}, /* atan(14/16) */
            {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56}, /* atan(15/16) */
            {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},  /* atan(16/16) */
        },
    .pio2_hi = TWICE(0x1.921fb54442d18p+0),
    .pio2_lo = TWICE(0x1.1a62633145c07p-54),
    .pi_hi = TWICE(0x1.921fb54442d18p+1),
    .pi_lo = TWICE(0x1.1a62633145c07p-53),
};
