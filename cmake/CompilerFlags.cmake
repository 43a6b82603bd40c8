# Flags every target gets. The estimator's results are defined by IEEE
# arithmetic with each operation rounded on its own, so contraction into
# fused multiply-adds is off everywhere and value-changing optimisation
# modes are refused outright.

foreach(flags_var CMAKE_CXX_FLAGS CMAKE_C_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO)
    if("${${flags_var}}" MATCHES "-ffast-math|-Ofast|-funsafe-math-optimizations")
        message(FATAL_ERROR "${flags_var} contains '${CMAKE_MATCH_0}': it changes the numbers the estimator produces")
    endif()
endforeach()

add_compile_options(-ffp-contract=off -Wall -Wextra)
if(KX_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(WIN32)
    # C99 printf and strtod from MinGW-w64 rather than msvcrt's: the same
    # text for the same double in both builds (two-digit exponents, "nan",
    # "inf" and hexadecimal input).
    add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
    # Self-contained Windows programs: libgcc, libstdc++ and winpthreads are
    # linked in, so only system DLLs are imported.
    add_link_options(-static -static-libgcc -static-libstdc++)
endif()
