/* Glue: the sine and the cosine of one angle from one argument reduction.
   It is newlib's own sin and cos (s_sin.c, s_cos.c) side by side, sharing
   the reduction, so each result has the same bits as the separate call.
   Built with newlib_names.h included first, like the library's files. */
#include "fdlibm.h"

void kx_newlib_sincos(double x, double* sine, double* cosine);

void kx_newlib_sincos(double x, double* sine, double* cosine)
{
    double y[2];
    __int32_t n, ix;

    GET_HIGH_WORD(ix, x);
    ix &= 0x7fffffff;
    if (ix <= 0x3fe921fb) { /* |x| ~< pi/4: no reduction */
        *sine = __kernel_sin(x, 0.0, 0);
        *cosine = __kernel_cos(x, 0.0);
        return;
    }
    if (ix >= 0x7ff00000) { /* infinity or not a number */
        *sine = x - x;
        *cosine = x - x;
        return;
    }
    n = __ieee754_rem_pio2(x, y);
    switch (n & 3) {
    case 0:
        *sine = __kernel_sin(y[0], y[1], 1);
        *cosine = __kernel_cos(y[0], y[1]);
        break;
    case 1:
        *sine = __kernel_cos(y[0], y[1]);
        *cosine = -__kernel_sin(y[0], y[1], 1);
        break;
    case 2:
        *sine = -__kernel_sin(y[0], y[1], 1);
        *cosine = -__kernel_cos(y[0], y[1]);
        break;
    default:
        *sine = -__kernel_cos(y[0], y[1]);
        *cosine = __kernel_sin(y[0], y[1], 1);
        break;
    }
}
