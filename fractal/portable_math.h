/* The portable math library the estimator computes with (newlib's libm,
   built by the project), under names of its own so that it never mixes
   with the C library's functions of the same name. One declaration for
   the C glue that defines these and the C++ code that calls them. */
#ifndef KX_PORTABLE_MATH_H
#define KX_PORTABLE_MATH_H

#include <emmintrin.h>

#ifdef __cplusplus
extern "C" {
#endif

double kx_newlib_pow(double base, double exponent);
double kx_newlib_log(double value);
double kx_newlib_acos(double value);
double kx_newlib_atan2(double y, double x);
double kx_newlib_sin(double angle);
double kx_newlib_cos(double angle);
/* Both of one angle, from one argument reduction: the same bits as
   kx_newlib_sin and kx_newlib_cos. */
void kx_newlib_sincos(double angle, double* sine, double* cosine);

/* The same bits as kx_newlib_acos and kx_newlib_atan2, with no branch on
   the argument on the common path (the rest goes to those two). */
double kx_newlib_acos_branch_free(double value);
double kx_newlib_atan2_branch_free(double y, double x);
/* acos(numerator / denominator) and atan2(y, x) at once, the quotient
   formed here: the bits of the two above. */
void kx_newlib_acos_atan2_pair(double numerator, double denominator, double y, double x, double* arc_cosine,
                               double* arc_tangent);

/* Two at once, one per SSE2 lane, with no branch on the arguments on the
   common path: lane for lane the same bits as the scalar functions above
   (which serve the arguments the lanes do not cover). */
__m128d kx_newlib_pow_pair(__m128d bases, __m128d exponents);
void kx_newlib_sincos_pair(__m128d angles, __m128d* sines, __m128d* cosines);

#ifdef __cplusplus
}
#endif

#endif
