# Included from tests/kxhost/CMakeLists.txt, in its scope: one ctest test
# kxhost_RECORD for each record of the command table that this build runs
# (${runner}, ${traits} and ${places} set there).

# The records this build runs, with their time limits: the runner enforces
# the limit on each command and reports; ctest's is a backstop above it.
file(STRINGS ${KX_COMMAND_TABLE} table_lines REGEX "^case |^[ \t]+(only on|timeout):")
set(records)
foreach(line IN LISTS table_lines)
    if(line MATCHES "^case +([^ \t]+)")
        set(record ${CMAKE_MATCH_1})
        list(APPEND records ${record})
        set(timeout_${record} 180)
        set(only_on_${record})
    elseif(line MATCHES "^[ \t]+only on:(.*)")
        separate_arguments(only_on_${record} UNIX_COMMAND "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[ \t]+timeout: *([0-9]+)")
        set(timeout_${record} ${CMAKE_MATCH_1})
    endif()
endforeach()
foreach(record ${records})
    set(applies TRUE)
    foreach(trait ${only_on_${record}})
        if(NOT traits MATCHES "(^|;)${trait}(;|$)")
            set(applies FALSE)
        endif()
    endforeach()
    if(NOT applies)
        continue()
    endif()
    # Each record writes into a folder of its own, emptied before it runs.
    add_test(NAME kxhost_${record}
        COMMAND ${runner} --table ${KX_COMMAND_TABLE} --row ${record} ${traits} ${places}
            --place out=${OUT}/rows/${record} --fresh-folder ${OUT}/rows/${record})
    # before, run and then, each within the limit.
    math(EXPR backstop "3 * ${timeout_${record}} + 30")
    set_tests_properties(kxhost_${record} PROPERTIES TIMEOUT ${backstop})
    if(CMAKE_CROSSCOMPILING)
        set_tests_properties(kxhost_${record} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endforeach()
