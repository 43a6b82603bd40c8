# Builds the plug-in file again in a clean tree and compares the bytes.
# cmake -DSOURCE_DIR= -DBUILD_DIR= -DGENERATOR= -DTOOLCHAIN= -DREFERENCE= -P check_reproducible_build.cmake
# The second build uses the first one's generator, so that both link alike.
file(REMOVE_RECURSE "${BUILD_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G "${GENERATOR}" -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
            -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF
    OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the second build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target kx_mandelbulb --parallel
    OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the second build failed")
endif()
get_filename_component(name "${REFERENCE}" NAME)
file(SHA256 "${REFERENCE}" first)
file(SHA256 "${BUILD_DIR}/${name}" second)
if(NOT first STREQUAL second)
    message(FATAL_ERROR "${name}: two clean builds differ (${first} vs ${second})")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}")
message(STATUS "${name}: two clean builds give the same bytes (${first})")
