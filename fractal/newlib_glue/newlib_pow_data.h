/* Glue: where newlib's pow keeps its tables and the coefficients of its
   log and exp, for code that does not see the library's headers (the
   two-lane pow reads the tables; its own table of constants copies the
   coefficients and checks its copy against these). Written once at
   compile time (newlib_pow_data.c), only read. */
#ifndef KX_NEWLIB_POW_DATA_H
#define KX_NEWLIB_POW_DATA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The sizes of pow's log table and of exp's table, 2^bits entries
   (newlib_pow_data.c checks them against the library's). */
#define KX_NEWLIB_POW_LOG_TABLE_BITS 7
#define KX_NEWLIB_EXP_TABLE_BITS 7

struct KxNewlibPowData {
    /* pow's log table, four doubles an entry (invc, pad, logc, logctail),
       and exp's table, two 64-bit words an entry (tail, scale bits). */
    const double* log_table;
    const uint64_t* exp_table;

    /* log's ln2hi, ln2lo and its 7 polynomial coefficients; exp's shift,
       invln2N, negln2hiN, negln2loN and the 4 coefficients its pow uses
       (C2 to C5). */
    const double *ln2hi, *ln2lo, *log_poly;
    const double *exp_shift, *exp_invln2N, *exp_negln2hiN, *exp_negln2loN, *exp_poly;
};

/* Hidden on ELF, so that the plug-in reaches it without its symbol table. */
#if defined(__ELF__)
__attribute__((visibility("hidden")))
#endif
extern const struct KxNewlibPowData kx_newlib_pow_data;

#ifdef __cplusplus
}
#endif

#endif
