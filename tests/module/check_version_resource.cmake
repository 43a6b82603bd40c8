# cmake -DWINDRES= -DOBJDUMP= -DMODULE= -DVERSION= -P check_version_resource.cmake
execute_process(COMMAND ${OBJDUMP} -h ${MODULE} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT sections MATCHES "\\.rsrc")
    message(FATAL_ERROR "${MODULE}: no .rsrc section")
endif()
execute_process(COMMAND ${WINDRES} --input-format=coff --output-format=rc ${MODULE}
    OUTPUT_VARIABLE rc ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MODULE}: windres cannot read its resources: ${err}")
endif()
foreach(line
        "VALUE \"ProductName\", \"KX Zuzevidovi\""
        "VALUE \"OriginalFilename\", \"kx_mandelbulb.p\""
        "VALUE \"FileVersion\", \"${VERSION}\""
        "VALUE \"ProductVersion\", \"${VERSION}\""
        "VALUE \"FileDescription\", \""
        "VALUE \"LegalCopyright\", \"Copyright")
    string(FIND "${rc}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${MODULE}: version resource lacks ${line}:\n${rc}")
    endif()
endforeach()
message(STATUS "${MODULE}: version resource present")
