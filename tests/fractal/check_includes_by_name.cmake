# Every file of ours in fractal/ names the files it includes by name alone
# (#include "lanes.h"), so that only the include path finds them and the
# compile tests that give each part a narrower path see every include. A
# path in the quotes ("../estimator/vector.h") would be found next to the
# including file whatever the path holds.
# cmake -DFRACTAL_DIR=... -P check_includes_by_name.cmake
file(GLOB_RECURSE files ${FRACTAL_DIR}/*.h ${FRACTAL_DIR}/*.c ${FRACTAL_DIR}/*.cpp)
set(failures "")
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS includes)
        file(RELATIVE_PATH shown ${FRACTAL_DIR} ${file})
        string(STRIP "${line}" line)
        string(APPEND failures "\n  fractal/${shown}: ${line}")
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "includes that name a path, not a file of a part on the include path:${failures}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include by name")
