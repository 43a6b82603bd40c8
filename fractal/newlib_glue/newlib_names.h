/* Glue, included first in every newlib source file we compile: every name
   those files define or call among themselves gets a prefix of our own, so
   that they neither replace nor are replaced by the C library's functions
   of the same name, in either build. */
#ifndef KX_NEWLIB_GLUE_NAMES_H
#define KX_NEWLIB_GLUE_NAMES_H

/* The C library's own declarations come first, under their own names;
   the renamed functions are declared below. */
#include <math.h>

/* The functions the estimator calls, declared once for the library's C
   and the estimator's C++. */
#include "portable_math.h"

/* The functions the estimator calls (declared for it in portable_math.h). */
#define pow kx_newlib_pow
#define log kx_newlib_log
#define acos kx_newlib_acos
#define atan2 kx_newlib_atan2
#define sin kx_newlib_sin
#define cos kx_newlib_cos

/* What those call inside the library. */
#define atan kx_newlib_atan
#define floor kx_newlib_floor
#define scalbn kx_newlib_scalbn
#define copysign kx_newlib_copysign
#define __ieee754_acos kx_newlib_ieee754_acos
#define __ieee754_atan2 kx_newlib_ieee754_atan2
#define __ieee754_rem_pio2 kx_newlib_ieee754_rem_pio2
#define __kernel_rem_pio2 kx_newlib_kernel_rem_pio2
#define __kernel_sin kx_newlib_kernel_sin
#define __kernel_cos kx_newlib_kernel_cos
#define __math_oflow kx_newlib_math_oflow
#define __math_uflow kx_newlib_math_uflow
#define __math_may_uflow kx_newlib_math_may_uflow
#define __math_divzero kx_newlib_math_divzero
#define __math_invalid kx_newlib_math_invalid
#define __math_check_oflow kx_newlib_math_check_oflow
#define __math_check_uflow kx_newlib_math_check_uflow
#define __exp_data kx_newlib_exp_data
#define __log_data kx_newlib_log_data
#define __pow_log_data kx_newlib_pow_log_data

/* The square root that acos needs is the processor's, correctly rounded
   everywhere (newlib_sqrt.c), instead of newlib's bit-by-bit software one. */
#define __ieee754_sqrt kx_newlib_sqrt

double kx_newlib_atan(double);
double kx_newlib_floor(double);
double kx_newlib_scalbn(double, int);
double kx_newlib_copysign(double, double);
double kx_newlib_sqrt(double);

/* Errors are not reported through errno: the estimator reads only values. */
#define _IEEE_LIBM 1
#define WANT_ERRNO 0

#endif
