# The version resource as windres reads it back: what the file is, its
# version, and the commit it was built from, with builds that are not the
# tagged release marked as such.
# cmake -DWINDRES= -DOBJDUMP= -DMODULE= -DVERSION= -DSOURCE_DIR= -P check_version_resource.cmake
execute_process(COMMAND ${OBJDUMP} -h ${MODULE} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT sections MATCHES "\\.rsrc")
    message(FATAL_ERROR "${MODULE}: no .rsrc section")
endif()
execute_process(COMMAND ${WINDRES} --input-format=coff --output-format=rc ${MODULE}
    OUTPUT_VARIABLE rc ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MODULE}: windres cannot read its resources: ${err}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/expected_build_identity.cmake)
if(expected_release)
    set(build_line "VALUE \"Build\", \"release\"")
    set(product_version "${VERSION} (commit ${expected_commit})")
else()
    set(build_line "VALUE \"Build\", \"not a release build: ")
    set(product_version "${VERSION} (commit ${expected_commit}, not a release build)")
endif()
foreach(line
        "VALUE \"ProductName\", \"KX Zuzevidovi\""
        "VALUE \"OriginalFilename\", \"kx_mandelbulb.p\""
        "VALUE \"FileVersion\", \"${VERSION}\""
        "VALUE \"ProductVersion\", \"${product_version}\""
        "VALUE \"Commit\", \"${expected_commit}\""
        "${build_line}"
        "VALUE \"FileDescription\", \""
        "VALUE \"LegalCopyright\", \"Copyright")
    string(FIND "${rc}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${MODULE}: version resource lacks ${line}:\n${rc}")
    endif()
endforeach()
# Windows' own mark of a build that is not the release: VS_FF_PRERELEASE (2).
if(NOT rc MATCHES "FILEFLAGS (0x[0-9a-f]+|[0-9]+)")
    message(FATAL_ERROR "${MODULE}: no FILEFLAGS in the version resource:\n${rc}")
endif()
math(EXPR prerelease "(${CMAKE_MATCH_1} >> 1) & 1")
if(expected_release AND prerelease OR NOT expected_release AND NOT prerelease)
    message(FATAL_ERROR "${MODULE}: FILEFLAGS ${CMAKE_MATCH_1} for a build that is ${build_line}")
endif()
message(STATUS "${MODULE}: version ${VERSION}, commit ${expected_commit}, release ${expected_release}")
