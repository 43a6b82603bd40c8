# cmake -DNM=nm -DMODULE=kx_mandelbulb.p -P check_elf_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MODULE}: nm failed")
endif()
string(REGEX REPLACE " [^\n]*" "" names "${listing}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "_mod_descrip")
    message(FATAL_ERROR "${MODULE}: exports '${names}', expected only _mod_descrip")
endif()
message(STATUS "${MODULE}: exports only _mod_descrip")
