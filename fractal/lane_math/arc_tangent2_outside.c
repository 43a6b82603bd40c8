/* The pairs that the common path of kx_arc_tangent2 (arc_tangent2.h) does
   not take. */
#include "arc_tangent2.h"

/* Not a number, infinities and zeros by the usual conventions of atan2;
   a quotient min/max below 2^-60 by that quotient, rounded once; other
   large and tiny pairs scaled by 2^-700 or 2^700 (exact, and both stay
   within the common path's exponents: theirs are at most 60 apart) onto
   the common path. */
double kx_arc_tangent2_outside(double y, double x)
{
    const struct KxArcConstants* K = kx_arc_constants();
    const double pio2_hi = _mm_cvtsd_f64(K->pio2_hi), pio2_lo = _mm_cvtsd_f64(K->pio2_lo);
    const double pi_hi = _mm_cvtsd_f64(K->pi_hi), pi_lo = _mm_cvtsd_f64(K->pi_lo);
    const int y_negative = _mm_movemask_pd(_mm_set_sd(y)) & 1;
    const int x_negative = _mm_movemask_pd(_mm_set_sd(x)) & 1;
    const double ay = y_negative ? -y : y;
    const double ax = x_negative ? -x : x;
    double magnitude;
    if (y != y || x != x) {
        return x + y;
    }
    if (ay == 0.0 || ax == __builtin_inf()) {
        /* Along the x axis: 0 towards +x, pi towards -x (-0 included). */
        /* Both infinite: the doubles nearest 3pi/4 and pi/4. */
        magnitude = (ay == __builtin_inf()) ? (x_negative ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1)
                                            : (x_negative ? pi_hi + pi_lo : 0.0);
    } else if (ax == 0.0 || ay == __builtin_inf()) {
        magnitude = pio2_hi + pio2_lo;
    } else {
        const int swap = ay > ax;
        const double mn = swap ? ax : ay;
        const double mx = swap ? ay : ax;
        const double q = mn / mx;
        if (q < 0x1p-60) {
            /* atan(u) = u - u^3/3 rounds as u does. */
            const double k_hi = swap ? pio2_hi : (x_negative ? pi_hi : 0.0);
            const double k_lo = swap ? pio2_lo : (x_negative ? pi_lo : 0.0);
            const double signed_q = (swap != x_negative) ? -q : q;
            magnitude = k_hi + (k_lo + signed_q);
        } else {
            const double scale = mx >= 0x1p600 ? 0x1p-700 : 0x1p700;
            int outside;
            return _mm_cvtsd_f64(kx_arc_tangent2_lane(K, _mm_set_sd(y * scale), _mm_set_sd(x * scale), &outside));
        }
    }
    return y_negative ? -magnitude : magnitude;
}
