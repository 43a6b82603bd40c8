# The same commit built in two folders of different names and lengths, at
# two different times, gives the same download byte for byte: the zip,
# SHA256SUMS, and every shipped file (and the debug files, whose checksums
# the shipped files' debug links hold). Each folder is a clone of the
# commit checked out (uncommitted changes are not in it: a release is
# built from a commit), configured and built as a user would, with its own
# toolchain file. Where the source tree has no uncommitted change, the
# build folder's own files must be the same bytes too.
# cmake -DSOURCE_DIR= -DWORK= -DGENERATOR= -DWARNINGS_AS_ERRORS= -DREFERENCE_DIR= -P check_reproducible_build.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse HEAD OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SOURCE_DIR}: not a git tree; the check builds a commit")
endif()
set(jobs 4)
if(DEFINED ENV{KX_JOBS})
    set(jobs $ENV{KX_JOBS})
endif()

set(folders "${WORK}/a/kx" "${WORK}/a second folder with a longer name/kx_mandelbulb")
set(outputs "")
foreach(folder IN LISTS folders)
    execute_process(COMMAND git clone --quiet --shared --no-checkout ${SOURCE_DIR} ${folder} RESULT_VARIABLE status)
    if(status EQUAL 0)
        execute_process(COMMAND git -C ${folder} checkout --quiet --detach ${commit} RESULT_VARIABLE status)
    endif()
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cloning ${SOURCE_DIR} at ${commit} into ${folder} failed")
    endif()
    set(build "${folder}/build/win64")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${folder} -B ${build} -G "${GENERATOR}"
                -DCMAKE_TOOLCHAIN_FILE=${folder}/cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
                -DKX_WARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS} -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF
        OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "configuring ${build} failed")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target release_zip --parallel ${jobs}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "building the download in ${build} failed:\n${out}\n${err}")
    endif()
    list(APPEND outputs "${build}")
endforeach()

list(GET outputs 0 first)
list(GET outputs 1 second)
file(GLOB zips RELATIVE ${first} ${first}/kx_mandelbulb-*-win64.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "${first}: expected one zip, found '${zips}'")
endif()
set(shipped ${zips} SHA256SUMS kx_mandelbulb.p kxhost.exe kx_mandelbulb.p.debug kxhost.exe.debug)
set(differ "")
foreach(name IN LISTS shipped)
    file(SHA256 "${first}/${name}" one)
    if(NOT EXISTS "${second}/${name}")
        message(FATAL_ERROR "${second}: no ${name}")
    endif()
    file(SHA256 "${second}/${name}" two)
    if(NOT one STREQUAL two)
        list(APPEND differ ${name})
    endif()
endforeach()
if(differ)
    message(FATAL_ERROR "the same commit built in two folders gives different bytes in: ${differ} "
                        "(cmp -l '${first}/<name>' '${second}/<name>' shows where)")
endif()

execute_process(COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no OUTPUT_VARIABLE changes)
if(changes STREQUAL "")
    foreach(name kx_mandelbulb.p kxhost.exe)
        file(SHA256 "${first}/${name}" one)
        file(SHA256 "${REFERENCE_DIR}/${name}" reference)
        if(NOT one STREQUAL reference)
            message(FATAL_ERROR "${REFERENCE_DIR}/${name} differs from the same commit built in ${first}")
        endif()
    endforeach()
    set(also " and in ${REFERENCE_DIR}")
else()
    set(also " (${REFERENCE_DIR} not compared: the source tree has uncommitted changes)")
endif()
file(SHA256 "${first}/${zips}" hash)
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${zips}: the same bytes from two folders${also}: ${shipped} (${hash})")
