# Runs check_windows_resources.py with the build identity git gives.
# cmake -DPYTHON= -DSCRIPT= -DSOURCE_DIR= -DVERSION= -DPLUGIN= -DKXHOST= -P check_windows_resources.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expected_build_identity.cmake)
if(expected_release)
    set(release 1)
else()
    set(release 0)
endif()
execute_process(COMMAND ${PYTHON} ${SCRIPT} --version ${VERSION} --commit ${expected_commit} --release ${release}
                        ${PLUGIN} ${KXHOST}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Windows files' resources are not as expected")
endif()
