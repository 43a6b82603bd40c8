# Runs kxhost overshoot with its defaults and checks that the user's guide
# holds each line it prints, word for word: the guide's advice is measured.
# cmake -DCOMMAND="prog|arg|..." -DGUIDE=docs/users-guide.md -P check_guide_table.cmake
string(REPLACE "|" ";" COMMAND "${COMMAND}")
execute_process(COMMAND ${COMMAND} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 600)
string(REPLACE "\r" "" out "${out}")
if(NOT status EQUAL 0 OR NOT out MATCHES "^N 8, Iterations 3: ")
    message(FATAL_ERROR "kxhost overshoot failed (${status}):\n${out}${err}")
endif()
file(READ "${GUIDE}" guide)
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
foreach(line ${lines})
    string(FIND "${guide}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${GUIDE} lacks the line kxhost overshoot prints:\n${line}\nkxhost printed:\n${out}")
    endif()
endforeach()
message(STATUS "${GUIDE} holds kxhost overshoot's table for the defaults")
