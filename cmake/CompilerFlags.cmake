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
# The folders a build happens in leave no trace in what it makes: paths in
# the code (__FILE__) and in the debug information (the separate .debug
# file, whose checksum the shipped file's debug link holds) name the
# sources as ./... and the build folder as build/... . The build folder's
# map comes last, so that it wins where the build folder lies inside the
# sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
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

# Sanitizer builds (the asan and tsan presets): every target instrumented,
# the plug-in file included, stopping at the first error.
set(KX_SANITIZER "" CACHE STRING "address (AddressSanitizer and UBSan) or thread (ThreadSanitizer)")
if(KX_SANITIZER STREQUAL "address")
    set(KX_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
        -fno-omit-frame-pointer -g)
elseif(KX_SANITIZER STREQUAL "thread")
    set(KX_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer -g)
elseif(NOT KX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "KX_SANITIZER is '${KX_SANITIZER}'; use address or thread")
endif()

# Fuzzing (the fuzz preset, clang): everything instrumented for libFuzzer
# and AddressSanitizer with UBSan; the fuzzers themselves add -fsanitize=fuzzer.
option(KX_FUZZING "Build the libFuzzer fuzzers (clang)" OFF)
if(KX_FUZZING)
    set(KX_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
        -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
endif()

if(KX_SANITIZER_FLAGS)
    add_compile_options(${KX_SANITIZER_FLAGS})
    add_link_options(${KX_SANITIZER_FLAGS})
endif()
