/* Glue: the addresses of newlib_pow_data.h. Built with newlib_names.h
   included first, like the library's files, so that it reads the
   library's own tables and checks their sizes and layout against what the
   header promises. */
#include <stddef.h>

#include "math_config.h"
#include "newlib_pow_data.h"

const struct KxNewlibPowData kx_newlib_pow_data = {
    .log_table = &__pow_log_data.tab[0].invc,
    .exp_table = __exp_data.tab,
    .ln2hi = &__pow_log_data.ln2hi,
    .ln2lo = &__pow_log_data.ln2lo,
    .log_poly = __pow_log_data.poly,
    .exp_shift = &__exp_data.shift,
    .exp_invln2N = &__exp_data.invln2N,
    .exp_negln2hiN = &__exp_data.negln2hiN,
    .exp_negln2loN = &__exp_data.negln2loN,
    .exp_poly = &__exp_data.poly[5 - EXP_POLY_ORDER],
};

_Static_assert(KX_NEWLIB_POW_LOG_TABLE_BITS == POW_LOG_TABLE_BITS && KX_NEWLIB_EXP_TABLE_BITS == EXP_TABLE_BITS,
               "the table sizes of newlib_pow_data.h are the library's");
_Static_assert(sizeof __pow_log_data.tab[0] == 4 * sizeof(double) &&
                   offsetof(struct pow_log_data, tab[0].logc) - offsetof(struct pow_log_data, tab[0].invc) ==
                       2 * sizeof(double) &&
                   offsetof(struct pow_log_data, tab[0].logctail) - offsetof(struct pow_log_data, tab[0].invc) ==
                       3 * sizeof(double),
               "pow's log table is laid out as newlib_pow_data.h says");
_Static_assert(sizeof __pow_log_data.poly / sizeof __pow_log_data.poly[0] == 7 &&
                   5 - EXP_POLY_ORDER + 4 <= sizeof __exp_data.poly / sizeof __exp_data.poly[0],
               "the library has the coefficients newlib_pow_data.h points to");
