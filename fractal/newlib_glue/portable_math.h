/* The portable math library the estimator computes with (newlib's libm,
   built by the project), under names of its own so that it never mixes
   with the C library's functions of the same name. One declaration for
   the library's C that defines these (newlib_names.h) and our code that
   calls them. */
#ifndef KX_PORTABLE_MATH_H
#define KX_PORTABLE_MATH_H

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

#ifdef __cplusplus
}
#endif

#endif
