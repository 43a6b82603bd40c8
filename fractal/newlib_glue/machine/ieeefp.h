/* Glue for building newlib's libm sources outside newlib: the little that
   newlib's own <machine/ieeefp.h> would say about an x86-64 target. */
#ifndef KX_NEWLIB_GLUE_IEEEFP_H
#define KX_NEWLIB_GLUE_IEEEFP_H

#define __IEEE_LITTLE_ENDIAN 1

/* newlib's own <sys/types.h> names these; glibc's does too, MinGW-w64's
   does not. */
#if defined(_WIN32)
#include <stdint.h>
typedef int32_t __int32_t;
typedef uint32_t __uint32_t;
#endif

#endif
