# Windows files ship stripped: the debug information (ours and the MinGW-w64
# runtime's) goes to <file>.debug beside the file in the build folder, for
# reading crash reports, and the file keeps only a .gnu_debuglink naming
# it. The stripped file is the target's output itself, so the file every
# test runs is the file that ships. SOURCE_DATE_EPOCH=0 keeps objcopy from
# stamping the time into the PE header (it recomputes the checksum).
function(kx_separate_debug_info target)
    if(NOT WIN32 OR NOT CMAKE_OBJCOPY)
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
                $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        VERBATIM)
endfunction()
