# Every file of ours in the layering table's rooms names the files it
# includes by name alone (#include "lanes.h"), so that only the include
# path finds them and the compile tests that give each room a narrower
# path see every include. A path in the quotes ("../estimator/vector.h")
# would be found next to the including file whatever the path holds.
# cmake -DSOURCE_DIR=... "-DFOLDERS=fractal/estimator|node|..." -P check_includes_by_name.cmake
string(REPLACE "|" ";" folders "${FOLDERS}")
set(files "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.c ${SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
set(failures "")
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS includes)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        string(APPEND failures "\n  ${shown}: ${line}")
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "includes that name a path, not a file of a room on the include path:${failures}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include by name")
