# The layering rule: which of our folders (rooms) each room may include
# from. This table is the rule's one written form; the documents point here,
# and kx_add_layering_tests() makes from it a compile test for every source
# of every room (and each header alone, where a row asks for it), with only
# that room and the rooms it may use on the include path. A room sees what
# the rooms it uses show through their headers (USES: their headers include
# those rooms'), so a row names only the rooms it reaches for directly and
# the include path is the closure; what a room uses only inside its own
# files (PRIVATE_USES) its users do not see. Dependencies run one way: a
# row names only rooms listed above it.
#
# The same table holds the link lines: kx_check_layering_links() refuses,
# at configure time, a room's target that links another room's target
# the row does not allow.
#
# kx_room(NAME FOLDER folder [TARGETS target...] [USES room...] [SYSTEM room...]
#         [PRIVATE_USES room...] [LINKS room...] [FIRST header]
#         [HEADERS_AS c11|cxx17... [PEDANTIC]] [NO_SOURCE_TESTS] [SUBFOLDERS])
#   FOLDER      the room's folder, from the top of the tree
#   TARGETS     the CMake targets built from it
#   USES        the rooms of ours it may include from, its headers too
#   PRIVATE_USES the rooms of ours only its sources and inner headers
#               include from: hidden from the rooms that use it
#   SYSTEM      third-party header rooms (kx_system_room) it may include from
#   LINKS       rooms whose libraries its targets may link without including
#               any of their headers
#   FIRST       a header put before each source (-include), so that it is
#               compiled too, and first
#   HEADERS_AS  each header is compiled by itself too, in each language
#               named (c11, or cxx17; with -pedantic where PEDANTIC is given)
#   NO_SOURCE_TESTS its sources are held by their own target's include path
#               (they read a third party's headers), not compiled here
#   SUBFOLDERS  the folders under its folder are the room's too (headers its
#               own sources reach by a path, as <machine/ieeefp.h>), with no
#               rows and no tests of their own
# Every folder of ours holding C or C++ files (outside tests/, bench/ and
# build/) is a room's folder or, through SUBFOLDERS, under one: configure
# stops at a folder that is neither, which would get no tests at all.
# A source named *_windows.cpp is the Windows build's alone; these tests
# run on the native build, so they leave it out.

set(KX_ROOMS "" CACHE INTERNAL "")

function(kx_room name)
    cmake_parse_arguments(ARG "NO_SOURCE_TESTS;PEDANTIC;SUBFOLDERS" "FOLDER;FIRST" "TARGETS;USES;PRIVATE_USES;SYSTEM;LINKS;HEADERS_AS"
                          ${ARGN})
    if(NOT ARG_FOLDER)
        message(FATAL_ERROR "the room ${name} names no folder")
    endif()
    foreach(used ${ARG_USES} ${ARG_PRIVATE_USES} ${ARG_SYSTEM} ${ARG_LINKS})
        if(NOT used IN_LIST KX_ROOMS)
            message(FATAL_ERROR "the room ${name} uses ${used}, which is not a room above it")
        endif()
    endforeach()
    set(KX_ROOM_${name}_FOLDER ${PROJECT_SOURCE_DIR}/${ARG_FOLDER} CACHE INTERNAL "")
    set(KX_ROOM_${name}_USES "${ARG_USES}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_PRIVATE_USES "${ARG_PRIVATE_USES}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_SYSTEM "${ARG_SYSTEM}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_NO_SOURCE_TESTS "${ARG_NO_SOURCE_TESTS}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_SUBFOLDERS "${ARG_SUBFOLDERS}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_PEDANTIC "${ARG_PEDANTIC}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_FIRST "${ARG_FIRST}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_HEADERS_AS "${ARG_HEADERS_AS}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_TARGETS "${ARG_TARGETS}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_LINKS "${ARG_LINKS}" CACHE INTERNAL "")
    set(KX_ROOM_${name}_IS_SYSTEM OFF CACHE INTERNAL "")
    set(KX_ROOMS ${KX_ROOMS} ${name} CACHE INTERNAL "")
endfunction()

# A third party's headers, found where the build finds them (a variable
# holding their folder): on the path with -isystem.
function(kx_system_room name folder_variable)
    set(KX_ROOM_${name}_FOLDER_VARIABLE ${folder_variable} CACHE INTERNAL "")
    set(KX_ROOM_${name}_USES "" CACHE INTERNAL "")
    set(KX_ROOM_${name}_PRIVATE_USES "" CACHE INTERNAL "")
    set(KX_ROOM_${name}_SYSTEM "" CACHE INTERNAL "")
    set(KX_ROOM_${name}_TARGETS "" CACHE INTERNAL "")
    set(KX_ROOM_${name}_LINKS "" CACHE INTERNAL "")
    set(KX_ROOM_${name}_IS_SYSTEM ON CACHE INTERNAL "")
    set(KX_ROOMS ${KX_ROOMS} ${name} CACHE INTERNAL "")
endfunction()

# ---------------------------------------------------------------------------
# The table.
# ---------------------------------------------------------------------------
# Third parties (natively their folders lie in /usr/include, which every
# compiler sees: these rows say what a room means to use, the tests cannot
# refuse them).
kx_system_room(stb KX_STB_INCLUDE_DIR)
kx_system_room(cli11 KX_CLI11_LINK_DIR)
kx_system_room(nlohmann_json KX_NLOHMANN_JSON_LINK_DIR)

# The plug-in's side.
# The host interface header is C11 as well as C++17: a host written in C
# can include it.
kx_room(host_interface FOLDER host_interface TARGETS kx_host_interface HEADERS_AS c11 cxx17 PEDANTIC)
kx_room(contract FOLDER contract TARGETS kx_node_contract HEADERS_AS cxx17 PEDANTIC)
# fractal/ in three parts, each using only the parts after it: the glue
# to newlib's libm (the portable math library), our own math on it, the
# estimator on our math (its API header, which the node and the toolkit
# include, on nothing).
kx_room(fractal_newlib_glue FOLDER fractal/newlib_glue TARGETS kx_portable_math HEADERS_AS cxx17 NO_SOURCE_TESTS
    SUBFOLDERS)
kx_room(fractal_lane_math FOLDER fractal/lane_math TARGETS kx_lane_math USES fractal_newlib_glue HEADERS_AS cxx17)
kx_room(fractal_estimator FOLDER fractal/estimator TARGETS kx_fractal PRIVATE_USES fractal_lane_math HEADERS_AS cxx17)
kx_room(shapes FOLDER shapes TARGETS kx_shapes USES fractal_estimator fractal_newlib_glue FIRST shape_toolkit.h)
kx_room(node FOLDER node TARGETS kx_node USES host_interface fractal_estimator)
# The plug-in file has the shape toolkit's library on its link line, but
# nothing of the module calls it, so the file holds none of it.
kx_room(module FOLDER module TARGETS kx_module kx_mandelbulb USES node LINKS shapes)

# How messages and traces show text from outside: on nothing.
kx_room(message_text FOLDER tools/text TARGETS kx_message_text)

# The host double, shared by kxhost and the tests.
kx_room(stand_in_host FOLDER tools/stand_in_host TARGETS kx_stand_in_host USES host_interface contract
    PRIVATE_USES message_text)

# The programs that print the estimator's and the arc functions' numbers.
kx_room(numbers FOLDER tools/numbers TARGETS arc_values distance_bits
    USES fractal_estimator fractal_lane_math contract)

# kxhost's rooms: never node/ or module/.
kx_room(kxhost_platform FOLDER tools/kxhost/platform TARGETS kxhost_platform)
kx_room(kxhost_plugin_file FOLDER tools/kxhost/plugin_file TARGETS kxhost_plugin_file
    USES kxhost_platform host_interface)
kx_room(kxhost_plugin_worker FOLDER tools/kxhost/plugin_worker TARGETS kxhost_plugin_worker
    USES kxhost_plugin_file stand_in_host PRIVATE_USES message_text)
kx_room(kxhost_session FOLDER tools/kxhost/session TARGETS kxhost_session
    USES kxhost_plugin_worker fractal_estimator contract stand_in_host)
kx_room(kxhost_output_file FOLDER tools/kxhost/output_file TARGETS kxhost_output_file
    USES kxhost_plugin_file)
kx_room(kxhost_checks FOLDER tools/kxhost/checks TARGETS kxhost_checks
    USES kxhost_session contract stand_in_host PRIVATE_USES message_text)
kx_room(kxhost_preview FOLDER tools/kxhost/preview TARGETS kxhost_preview
    USES kxhost_session shapes contract SYSTEM stb)
kx_room(kxhost_mesh FOLDER tools/kxhost/mesh TARGETS kxhost_mesh
    USES shapes PRIVATE_USES contract)
kx_room(kxhost_commands FOLDER tools/kxhost/commands TARGETS kxhost_commands
    USES kxhost_checks kxhost_preview kxhost_output_file kxhost_mesh kxhost_session contract stand_in_host
    PRIVATE_USES message_text SYSTEM nlohmann_json)
kx_room(kxhost_command_line FOLDER tools/kxhost/command_line TARGETS kxhost_command_line kxhost
    USES kxhost_commands SYSTEM cli11)

# ---------------------------------------------------------------------------

# kx_room_closure(ROOM VAR): VAR names ROOM and every room its files see:
# the rooms it uses, privately or not, and what those show of theirs.
function(kx_room_closure room variable)
    set(closure ${room})
    set(pending)
    foreach(used ${KX_ROOM_${room}_PRIVATE_USES})
        list(APPEND closure ${used})
        list(APPEND pending ${used})
    endforeach()
    list(APPEND pending ${room})
    while(pending)
        list(POP_FRONT pending current)
        foreach(used ${KX_ROOM_${current}_USES} ${KX_ROOM_${current}_SYSTEM})
            if(NOT used IN_LIST closure)
                list(APPEND closure ${used})
                list(APPEND pending ${used})
            endif()
        endforeach()
    endwhile()
    set(${variable} ${closure} PARENT_SCOPE)
endfunction()

function(kx_add_layering_tests)
    set(warnings -fsyntax-only -Wall -Wextra -Werror)
    set(folders)
    foreach(room ${KX_ROOMS})
        if(KX_ROOM_${room}_IS_SYSTEM)
            continue()
        endif()
        set(folder ${KX_ROOM_${room}_FOLDER})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
        list(APPEND folders ${relative})
        kx_room_closure(${room} closure)
        set(include_path)
        foreach(visible ${closure})
            if(KX_ROOM_${visible}_IS_SYSTEM)
                set(system_folder ${${KX_ROOM_${visible}_FOLDER_VARIABLE}})
                if(system_folder)
                    list(APPEND include_path -isystem ${system_folder})
                endif()
            else()
                list(APPEND include_path -I${KX_ROOM_${visible}_FOLDER})
            endif()
        endforeach()

        set(pedantic)
        if(KX_ROOM_${room}_PEDANTIC)
            set(pedantic -pedantic)
        endif()
        set(headers)
        if(KX_ROOM_${room}_HEADERS_AS)
            file(GLOB headers RELATIVE ${folder} ${folder}/*.h)
        endif()
        foreach(header ${headers})
            foreach(language ${KX_ROOM_${room}_HEADERS_AS})
                if(language STREQUAL "c11")
                    set(compile ${CMAKE_C_COMPILER} -std=c11 -x c)
                elseif(language STREQUAL "cxx17")
                    set(compile ${CMAKE_CXX_COMPILER} -std=c++17 -x c++)
                else()
                    message(FATAL_ERROR "the room ${room}: no language ${language} (c11 or cxx17)")
                endif()
                # Included into an empty file rather than compiled as the
                # main file, where #pragma once draws a warning.
                add_test(NAME ${room}_compiles_alone_${header}_as_${language}
                    COMMAND ${compile} ${pedantic} ${warnings} ${include_path} -include ${folder}/${header} /dev/null)
            endforeach()
        endforeach()

        set(sources)
        if(NOT KX_ROOM_${room}_NO_SOURCE_TESTS)
            file(GLOB sources RELATIVE ${folder} ${folder}/*.cpp ${folder}/*.c)
            list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
        endif()
        if(NOT sources AND NOT headers)
            message(FATAL_ERROR "the room ${room} (${folder}): nothing to compile")
        endif()
        set(first)
        if(KX_ROOM_${room}_FIRST)
            set(first -include ${folder}/${KX_ROOM_${room}_FIRST})
        endif()
        foreach(source ${sources})
            if(source MATCHES "\\.c$")
                set(compile ${CMAKE_C_COMPILER} -std=c11)
            else()
                set(compile ${CMAKE_CXX_COMPILER} -std=c++17)
            endif()
            # A file's own options in the build (a third party's header
            # quietened) are its options here too.
            set(own_options)
            if(EXISTS ${folder}/CMakeLists.txt)
                get_source_file_property(own_options ${folder}/${source} DIRECTORY ${folder} COMPILE_OPTIONS)
                if(NOT own_options)
                    set(own_options)
                endif()
            endif()
            add_test(NAME ${room}_compiles_alone_${source}
                COMMAND ${compile} ${warnings} ${own_options} ${include_path} ${first} ${folder}/${source})
        endforeach()
    endforeach()
    # The tests above hold only where an include finds its file through the
    # include path, never next to the including file by a path in quotes.
    string(REPLACE ";" "|" folders "${folders}")
    add_test(NAME rooms_include_files_by_name_alone
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DFOLDERS=${folders}"
                -P ${PROJECT_SOURCE_DIR}/cmake/check_includes_by_name.cmake)
endfunction()

# Each room's targets link only targets of rooms its row allows (directly
# or through a room it uses). Targets a build does not make (the fuzz
# build has no kxhost) are passed over.
function(kx_check_layering_links)
    foreach(room ${KX_ROOMS})
        foreach(target ${KX_ROOM_${room}_TARGETS})
            set(KX_ROOM_OF_${target} ${room})
        endforeach()
    endforeach()
    foreach(room ${KX_ROOMS})
        kx_room_closure(${room} closure)
        foreach(target ${KX_ROOM_${room}_TARGETS})
            if(NOT TARGET ${target})
                continue()
            endif()
            get_target_property(type ${target} TYPE)
            set(links)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(links ${target} LINK_LIBRARIES)
            endif()
            get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
            foreach(link ${links} ${interface_links})
                if(NOT link OR NOT DEFINED KX_ROOM_OF_${link})
                    continue()  # a system's or a third party's library
                endif()
                if(NOT KX_ROOM_OF_${link} IN_LIST closure AND NOT KX_ROOM_OF_${link} IN_LIST KX_ROOM_${room}_LINKS)
                    message(FATAL_ERROR "${target} (room ${room}) links ${link} of the room ${KX_ROOM_OF_${link}}, "
                                        "which cmake/Layering.cmake does not let ${room} use")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# Every folder of ours with C or C++ files has its row (or lies under a row
# with SUBFOLDERS): a folder without one would get no compile-alone tests
# and no one would be told. The files git tracks; in a tree without git
# (an unpacked source archive), the files there.
function(kx_check_layering_coverage)
    set(files)
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} ls-files -- "*.c" "*.cpp" "*.h"
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_QUIET)
        if(status EQUAL 0)
            string(REPLACE "\n" ";" files "${listed}")
        endif()
    endif()
    if(NOT files)
        file(GLOB_RECURSE files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*.c ${PROJECT_SOURCE_DIR}/*.cpp
             ${PROJECT_SOURCE_DIR}/*.h)
    endif()
    set(folders)
    foreach(file ${files})
        get_filename_component(folder ${file} DIRECTORY)
        if(folder STREQUAL "" OR folder MATCHES "^(tests|bench|build)(/|$)")
            continue()
        endif()
        list(APPEND folders ${folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    foreach(folder ${folders})
        set(covered OFF)
        foreach(room ${KX_ROOMS})
            if(KX_ROOM_${room}_IS_SYSTEM)
                continue()
            endif()
            file(RELATIVE_PATH room_folder ${PROJECT_SOURCE_DIR} ${KX_ROOM_${room}_FOLDER})
            if(folder STREQUAL room_folder)
                set(covered ON)
            elseif(KX_ROOM_${room}_SUBFOLDERS)
                string(FIND "${folder}/" "${room_folder}/" at)
                if(at EQUAL 0)
                    set(covered ON)
                endif()
            endif()
        endforeach()
        if(NOT covered)
            message(FATAL_ERROR "the folder ${folder} holds C or C++ files but has no row in cmake/Layering.cmake's "
                                "table (kx_room), so none of them is compiled alone: give it a row")
        endif()
    endforeach()
endfunction()

kx_check_layering_coverage()
