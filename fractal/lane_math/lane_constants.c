/* The table of two-lane constants (lane_constants.h), and its check
   against the library's own coefficients. */
#include <string.h>

#include "lane_constants.h"
#include "newlib_pow_data.h"

#define TWICE(v)                                                                                                       \
    {                                                                                                                  \
        (v), (v)                                                                                                       \
    }

const struct KxLaneConstants kx_lane_constants_table = {
    .one = TWICE(1.0),
    .half = TWICE(0.5),
    .two = TWICE(2.0),
    .sign_bit = TWICE(-0.0),

    .invpio2 = TWICE(6.36619772367581382433e-01), /* 0x3FE45F30, 0x6DC9C883 */
    .pio2_1 = TWICE(1.57079632673412561417e+00),  /* 0x3FF921FB, 0x54400000 */
    .pio2_1t = TWICE(6.07710050650619224932e-11), /* 0x3DD0B461, 0x1A626331 */
    .pio2_2 = TWICE(6.07710050630396597660e-11),  /* 0x3DD0B461, 0x1A600000 */
    .pio2_2t = TWICE(2.02226624879595063154e-21), /* 0x3BA3198A, 0x2E037073 */
    .pio2_3 = TWICE(2.02226624871116645580e-21),  /* 0x3BA3198A, 0x2E000000 */
    .pio2_3t = TWICE(8.47842766036889956997e-32), /* 0x397B839A, 0x252049C1 */

    .S1 = TWICE(-1.66666666666666324348e-01), /* 0xBFC55555, 0x55555549 */
    .S2 = TWICE(8.33333333332248946124e-03),  /* 0x3F811111, 0x1110F8A6 */
    .S3 = TWICE(-1.98412698298579493134e-04), /* 0xBF2A01A0, 0x19C161D5 */
    .S4 = TWICE(2.75573137070700676789e-06),  /* 0x3EC71DE3, 0x57B1FE7D */
    .S5 = TWICE(-2.50507602534068634195e-08), /* 0xBE5AE5E6, 0x8A2B9CEB */
    .S6 = TWICE(1.58969099521155010221e-10),  /* 0x3DE5D93A, 0x5ACFD57C */
    .C1 = TWICE(4.16666666666666019037e-02),  /* 0x3FA55555, 0x5555554C */
    .C2 = TWICE(-1.38888888888741095749e-03), /* 0xBF56C16C, 0x16C15177 */
    .C3 = TWICE(2.48015872894767294178e-05),  /* 0x3EFA01A0, 0x19CB1590 */
    .C4 = TWICE(-2.75573143513906633035e-07), /* 0xBE927E4F, 0x809C52AD */
    .C5 = TWICE(2.08757232129817482790e-09),  /* 0x3E21EE9E, 0xBDB4B1C4 */
    .C6 = TWICE(-1.13596475577881948265e-11), /* 0xBDA8FAE9, 0xBE8838D4 */
    .cos_qx_above_078125 = TWICE(0.28125),

    .ln2hi = TWICE(0x1.62e42fefa3800p-1),
    .ln2lo = TWICE(0x1.ef35793c76730p-45),
    .log_poly =
        {
            TWICE(-0x1p-1),
            TWICE(0x1.555555555556p-2 * -2),
            TWICE(-0x1.0000000000006p-2 * -2),
            TWICE(0x1.999999959554ep-3 * 4),
            TWICE(-0x1.555555529a47ap-3 * 4),
            TWICE(0x1.2495b9b4845e9p-3 * -8),
            TWICE(-0x1.0002b8b263fc3p-3 * -8),
        },
    .exp_shift = TWICE(0x1.8p52),
    .exp_invln2N = TWICE(0x1.71547652b82fep0 * 128),
    .exp_negln2hiN = TWICE(-0x1.62e42fefa0000p-8),
    .exp_negln2loN = TWICE(-0x1.cf79abc9e3b3ap-47),
    .exp_poly =
        {
            TWICE(0x1.ffffffffffdbdp-2),
            TWICE(0x1.555555555543cp-3),
            TWICE(0x1.55555cf172b91p-5),
            TWICE(0x1.1111167a4d017p-7),
        },

    .acos_pi = TWICE(3.14159265358979311600e+00),      /* 0x400921FB, 0x54442D18 */
    .acos_pio2_hi = TWICE(1.57079632679489655800e+00), /* 0x3FF921FB, 0x54442D18 */
    .acos_pio2_lo = TWICE(6.12323399573676603587e-17), /* 0x3C91A626, 0x33145C07 */
    .acos_pq =
        {
            {3.47933107596021167570e-05, 0.0}, /* pS5 */
            {7.91534994289814532176e-04,
             7.70381505559019352791e-02}, /* pS4 0x3F49EFE0, 0x7501B288; qS4 0x3FB3B8C5, 0xB12E9282 */
            {-4.00555345006794114027e-02,
             -6.88283971605453293030e-01}, /* pS3 0xBFA48228, 0xB5688F3B; qS3 0xBFE6066C, 0x1B8D0159 */
            {2.01212532134862925881e-01,
             2.02094576023350569471e+00}, /* pS2 0x3FC9C155, 0x0E884455; qS2 0x40002AE5, 0x9C598AC8 */
            {-3.25565818622400915405e-01,
             -2.40339491173441421878e+00},     /* pS1 0xBFD4D612, 0x03EB6F7D; qS1 0xC0033A27, 0x1C8A2D4B */
            {1.66666666666666657415e-01, 1.0}, /* pS0 0x3FC55555, 0x55555555; one */
        },

    .atan_s1s2 =
        {
            {1.62858201153657823623e-02, 0.0}, /* aT[10] 0x3F90AD3A, 0xE322DA11 */
            {4.97687799461593236017e-02,
             -3.65315727442169155270e-02}, /* aT[8] 0x3FA97B4B, 0x24760DEB; aT[9] 0xBFA2B444, 0x2C6A6C2F */
            {6.66107313738753120669e-02,
             -5.83357013379057348645e-02}, /* aT[6] 0x3FB10D66, 0xA0D03D51; aT[7] 0xBFADDE2D, 0x52DEFD9A */
            {9.09088713343650656196e-02,
             -7.69187620504482999495e-02}, /* aT[4] 0x3FB745CD, 0xC54C206E; aT[5] 0xBFB3B0F2, 0xAF749A6D */
            {1.42857142725034663711e-01,
             -1.11111104054623557880e-01}, /* aT[2] 0x3FC24924, 0x920083FF; aT[3] 0xBFBC71C6, 0xFE231671 */
            {3.33333333333329318027e-01,
             -1.99999999998764832476e-01}, /* aT[0] 0x3FD55555, 0x5555550D; aT[1] 0xBFC99999, 0x9998EBC4 */
        },
    .atan2_pi = TWICE(3.1415926535897931160E+00),    /* 0x400921FB, 0x54442D18 */
    .atan2_pi_lo = TWICE(1.2246467991473531772E-16), /* 0x3CA1A626, 0x33145C07 */
};

static int differs(__m128d lanes, double library)
{
    double v[2];
    _mm_storeu_pd(v, lanes);
    return memcmp(&v[0], &library, sizeof library) != 0 || memcmp(&v[1], &library, sizeof library) != 0;
}

int kx_lane_constants_mismatches(void)
{
    const struct KxLaneConstants* k = &kx_lane_constants_table;
    const struct KxNewlibPowData* library = &kx_newlib_pow_data;
    int count = differs(k->ln2hi, *library->ln2hi) + differs(k->ln2lo, *library->ln2lo) +
                differs(k->exp_shift, *library->exp_shift) + differs(k->exp_invln2N, *library->exp_invln2N) +
                differs(k->exp_negln2hiN, *library->exp_negln2hiN) + differs(k->exp_negln2loN, *library->exp_negln2loN);
    for (int i = 0; i < 7; ++i) count += differs(k->log_poly[i], library->log_poly[i]);
    for (int i = 0; i < 4; ++i) count += differs(k->exp_poly[i], library->exp_poly[i]);
    return count;
}
