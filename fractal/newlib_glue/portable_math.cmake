# The portable math library: pow, log, acos, atan2, sin and cos from
# newlib's libm (fdlibm-derived code and Arm's optimized-routines pow and
# log), compiled from Debian's newlib-source into a static library, so that
# the Linux and the Windows builds compute the same bits without any
# C runtime's math. Only glue of ours (fractal/newlib_glue) goes with it.

set(KX_NEWLIB_TARBALL "" CACHE FILEPATH "newlib source archive (empty: the newest of Debian's newlib-source)")
# Looked up on every configure while the cached path names no file: empty
# because newlib-source was not installed yet at the first configure, or
# gone because Debian's package moved to a new version since.
if(NOT EXISTS "${KX_NEWLIB_TARBALL}" OR IS_DIRECTORY "${KX_NEWLIB_TARBALL}")
    file(GLOB KX_NEWLIB_TARBALLS /usr/src/newlib/newlib-*.tar.xz)
    if(KX_NEWLIB_TARBALLS)
        list(SORT KX_NEWLIB_TARBALLS)
        list(GET KX_NEWLIB_TARBALLS -1 KX_NEWLIB_FOUND_TARBALL)
        if(NOT KX_NEWLIB_TARBALL STREQUAL "")
            message(WARNING "KX_NEWLIB_TARBALL ${KX_NEWLIB_TARBALL} does not exist; using ${KX_NEWLIB_FOUND_TARBALL}")
        endif()
        set_property(CACHE KX_NEWLIB_TARBALL PROPERTY VALUE "${KX_NEWLIB_FOUND_TARBALL}")
    endif()
endif()
if(NOT EXISTS "${KX_NEWLIB_TARBALL}" OR IS_DIRECTORY "${KX_NEWLIB_TARBALL}")
    message(FATAL_ERROR "no newlib source archive in /usr/src/newlib: install Debian's newlib-source "
                        "(apt-get install newlib-source) or set KX_NEWLIB_TARBALL")
endif()

set(KX_NEWLIB_DIR ${CMAKE_BINARY_DIR}/newlib)
file(SHA256 "${KX_NEWLIB_TARBALL}" KX_NEWLIB_HASH)
if(NOT EXISTS ${KX_NEWLIB_DIR}/extracted-${KX_NEWLIB_HASH})
    file(REMOVE_RECURSE ${KX_NEWLIB_DIR})
    message(STATUS "Unpacking newlib's libm from ${KX_NEWLIB_TARBALL}")
    file(ARCHIVE_EXTRACT INPUT "${KX_NEWLIB_TARBALL}" DESTINATION ${KX_NEWLIB_DIR}
        PATTERNS "*/COPYING.NEWLIB" "*/newlib/libm/common/*" "*/newlib/libm/math/*")
    file(TOUCH ${KX_NEWLIB_DIR}/extracted-${KX_NEWLIB_HASH})
endif()
file(GLOB KX_NEWLIB_LIBM LIST_DIRECTORIES true ${KX_NEWLIB_DIR}/*/newlib/libm)
file(GLOB KX_NEWLIB_COPYING ${KX_NEWLIB_DIR}/*/COPYING.NEWLIB)
if(NOT KX_NEWLIB_LIBM)
    message(FATAL_ERROR "${KX_NEWLIB_TARBALL} holds no newlib/libm")
endif()

set(KX_NEWLIB_SOURCES
    # pow and log (Arm optimized-routines) and their tables and error paths
    common/pow.c common/pow_log_data.c common/exp_data.c
    common/log.c common/log_data.c common/math_err.c
    # acos, atan2, sin, cos (fdlibm) and what they call
    math/w_acos.c math/e_acos.c math/w_atan2.c math/e_atan2.c math/s_atan.c
    math/s_sin.c math/s_cos.c math/k_sin.c math/k_cos.c math/e_rem_pio2.c math/k_rem_pio2.c
    math/s_floor.c common/s_scalbn.c common/s_copysign.c)
list(TRANSFORM KX_NEWLIB_SOURCES PREPEND ${KX_NEWLIB_LIBM}/)

set(KX_NEWLIB_GLUE ${CMAKE_CURRENT_LIST_DIR})
# The glue: names, the square root, sine and cosine from one reduction, the
# table of the two-lane constants (with pointers to pow's tables), and the
# two-lane pow and sine/cosine and the branch-free acos and atan2 as
# functions (their code is in fractal/, inline for the estimator). The
# first two read the library's own headers and tables and build like its
# files (the table checks its copy of pow's coefficients against them); the
# others are plain C of ours.
set(KX_NEWLIB_GLUE_SOURCES ${KX_NEWLIB_GLUE}/newlib_sincos.c ${KX_NEWLIB_GLUE}/lane_constants.c)
add_library(kx_portable_math STATIC ${KX_NEWLIB_SOURCES} ${KX_NEWLIB_GLUE_SOURCES}
    ${KX_NEWLIB_GLUE}/newlib_pow_pair.c ${KX_NEWLIB_GLUE}/newlib_sincos_pair.c
    ${KX_NEWLIB_GLUE}/newlib_arc_branch_free.c ${KX_NEWLIB_GLUE}/newlib_sqrt.c)
target_include_directories(kx_portable_math PRIVATE ${KX_NEWLIB_GLUE} ${KX_NEWLIB_LIBM}/common
    ${PROJECT_SOURCE_DIR}/fractal)
set_target_properties(kx_portable_math PROPERTIES C_VISIBILITY_PRESET hidden)
# Third-party code: its warnings are not ours to fix, but a missing
# declaration would silently change results, so that stays an error.
# fdlibm computes with the bit patterns of doubles in signed 32-bit
# integers and counts on two's-complement wrapping (hx - 0x3ff00000 for a
# negative x); -fwrapv makes that defined behaviour instead of relying on
# the compiler's mercy. The global flags (-ffp-contract=off, the
# optimisation level) apply as to all.
set_source_files_properties(${KX_NEWLIB_SOURCES} ${KX_NEWLIB_GLUE_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-w;-Werror=implicit-function-declaration;-fwrapv;-include;${KX_NEWLIB_GLUE}/newlib_names.h")
# errno is not wanted from the square root either; the value is the same.
set_source_files_properties(${KX_NEWLIB_GLUE}/newlib_sqrt.c PROPERTIES COMPILE_OPTIONS "-fno-math-errno")
