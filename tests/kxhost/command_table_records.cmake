# Included from tests/kxhost/CMakeLists.txt, in its scope: one ctest test
# kxhost_RECORD for each record of the command table that this build runs
# (${runner}, ${traits} and ${places} set there).
#
# The table has one reader, the runner's (command_cases/command_table.cpp):
# built here for the build machine, with a small main that lists the rows
# the runner would run with these traits and places, and their time limits.
# A record it cannot read stops the configuration with its line named.
set(rows_tool_dir ${CMAKE_CURRENT_BINARY_DIR}/command_table_rows)
set(rows_tool ${rows_tool_dir}/command_table_rows${CMAKE_HOST_EXECUTABLE_SUFFIX})
set(rows_tool_sources ${CMAKE_CURRENT_SOURCE_DIR}/command_cases/command_table_rows.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/command_cases/command_table.cpp)
set(rows_tool_inputs ${rows_tool_sources} ${CMAKE_CURRENT_SOURCE_DIR}/command_cases/command_table.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rows_tool_inputs})
if(CMAKE_CROSSCOMPILING)
    set(rows_tool_compiler ${KX_NATIVE_CXX})
else()
    set(rows_tool_compiler ${CMAKE_CXX_COMPILER})
endif()
set(rows_tool_stale FALSE)
foreach(input ${rows_tool_inputs})
    if(NOT EXISTS ${rows_tool} OR ${input} IS_NEWER_THAN ${rows_tool})
        set(rows_tool_stale TRUE)
    endif()
endforeach()
if(rows_tool_stale)
    file(MAKE_DIRECTORY ${rows_tool_dir})
    execute_process(COMMAND ${rows_tool_compiler} -std=c++17 -O1 -o ${rows_tool} ${rows_tool_sources}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        file(REMOVE ${rows_tool})
        message(FATAL_ERROR "building the command table's lister with ${rows_tool_compiler} failed:\n${errors}")
    endif()
endif()
list(APPEND places --place rows=${rows_tool})
# Each row's {out} is a folder of its own (below); one word stands for it here.
execute_process(COMMAND ${rows_tool} --table ${KX_COMMAND_TABLE} ${traits} ${places} --place out=${OUT}/rows
    RESULT_VARIABLE status OUTPUT_VARIABLE rows ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the command table cannot be read: ${errors}")
endif()

# The runner enforces each row's limit on each of its commands and reports;
# ctest's is a backstop above it.
string(REGEX MATCHALL "[^\n]+" rows "${rows}")
foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([^ ]+) ([0-9]+)$")
        message(FATAL_ERROR "the command table's lister printed \"${row}\"")
    endif()
    set(record ${CMAKE_MATCH_1})
    # before, run and then, each within the limit.
    math(EXPR backstop "3 * ${CMAKE_MATCH_2} + 30")
    # Each record writes into a folder of its own, emptied before it runs.
    add_test(NAME kxhost_${record}
        COMMAND ${runner} --table ${KX_COMMAND_TABLE} --row ${record} ${traits} ${places}
            --place out=${OUT}/rows/${record} --fresh-folder ${OUT}/rows/${record})
    set_tests_properties(kxhost_${record} PROPERTIES TIMEOUT ${backstop})
    if(CMAKE_CROSSCOMPILING)
        set_tests_properties(kxhost_${record} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endforeach()

# The rows about how a worker ends, once more with kxhost unable to give
# its workers namespaces (helpers/without_worker_namespaces.sh): then it
# starts each worker as a child in a process group of its own and learns
# its end by waiting for it, code that no other row reaches where
# namespaces are allowed. Left out: rows that look at the processes'
# tree or names, which differ by design without namespaces, and rows about
# users and files, whose owners the user namespace maps.
if(NOT CMAKE_CROSSCOMPILING)
    set(without_namespaces_places)
    foreach(word IN LISTS places)
        if(word MATCHES "^kxhost=")
            list(POP_BACK without_namespaces_places)
            list(APPEND without_namespaces_places --place kxhost=${CMAKE_CURRENT_SOURCE_DIR}/helpers/without_worker_namespaces.sh)
        else()
            list(APPEND without_namespaces_places ${word})
        endif()
    endforeach()
    foreach(row IN LISTS rows)
        string(REGEX MATCH "^[^ ]+" record "${row}")
        string(REGEX MATCH "[0-9]+$" limit "${row}")
        if(NOT record MATCHES "^(eval|preview|mesh|overshoot|validate)_")
            continue()
        endif()
        if(NOT record MATCHES "crash|ended|exit|abort|signal|last|hang|flood|kill|SIG|sig|process|worker|destroy|shutdown|status|unterminated|printed|words")
            continue()
        endif()
        if(record MATCHES "nobody|owner|sticky|mode|memory|size_limit|ulimit|_on_a_terminal_|leaves_no_process|left_the_job|exception_filter")
            continue()
        endif()
        set(name kxhost_${record}_without_worker_namespaces)
        math(EXPR backstop "3 * ${limit} + 30")
        add_test(NAME ${name}
            COMMAND ${runner} --table ${KX_COMMAND_TABLE} --row ${record} ${traits} ${without_namespaces_places}
                --place out=${OUT}/rows_without_namespaces/${record} --fresh-folder ${OUT}/rows_without_namespaces/${record})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${backstop} ENVIRONMENT KX_KXHOST=$<TARGET_FILE:kxhost>)
    endforeach()
endif()
