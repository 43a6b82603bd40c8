# The version resource's numbers read back with pefile, with what git says
# the build is.
# cmake -DPYTHON= -DREADER= -DMODULE= -DVERSION= -DSOURCE_DIR= -P check_numeric_version.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expected_build_identity.cmake)
if(expected_release)
    set(release 1)
else()
    set(release 0)
endif()
execute_process(COMMAND ${PYTHON} ${READER} ${MODULE} ${VERSION} ${release} ${expected_commit}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
endif()
message(STATUS "${out}")
