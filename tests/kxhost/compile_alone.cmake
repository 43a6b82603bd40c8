# Included from tests/kxhost/CMakeLists.txt: the compile-alone tests that
# hold kxhost's rooms to the layering.

if(NOT CMAKE_CROSSCOMPILING)
    # kxhost knows the plug-in only through the contract header and loads it
    # as a file: it builds with neither module/ nor node/ on its include path.
    # Each room of it sees only itself and the rooms below it.
    set(KX_KXHOST_DIR ${PROJECT_SOURCE_DIR}/tools/kxhost)
    set(rooms_below_platform)
    set(rooms_below_plugin_file platform)
    set(rooms_below_plugin_worker platform plugin_file)
    set(rooms_below_session platform plugin_file plugin_worker)
    set(rooms_below_checks platform plugin_file plugin_worker session)
    set(rooms_below_preview platform plugin_file plugin_worker session)
    set(rooms_below_output_file platform plugin_file)
    set(rooms_below_commands platform plugin_file plugin_worker session checks preview output_file mesh)
    set(rooms_below_command_line platform plugin_file plugin_worker session checks preview output_file mesh commands)
    foreach(room platform plugin_file plugin_worker session output_file checks preview commands command_line)
        set(include_rooms -I${KX_KXHOST_DIR}/${room})
        foreach(below ${rooms_below_${room}})
            list(APPEND include_rooms -I${KX_KXHOST_DIR}/${below})
        endforeach()
        file(GLOB sources RELATIVE ${KX_KXHOST_DIR}/${room} ${KX_KXHOST_DIR}/${room}/*.cpp)
        list(REMOVE_ITEM sources check_runner_windows.cpp worker_process_windows.cpp)
        foreach(source ${sources})
            add_test(NAME kxhost_${room}_compiles_without_module_node_or_rooms_above_${source}
                COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -DKX_VERSION="0"
                        ${include_rooms} -I${PROJECT_SOURCE_DIR}/tools/stand_in_host -I${PROJECT_SOURCE_DIR}/module/include
                        -I${PROJECT_SOURCE_DIR}/fractal/estimator -I${PROJECT_SOURCE_DIR}/fractal/newlib_glue -I${PROJECT_SOURCE_DIR}/shapes -I${PROJECT_SOURCE_DIR}/contract -isystem ${KX_STB_INCLUDE_DIR} -isystem ${KX_CLI11_LINK_DIR}
                        -Wno-missing-field-initializers -Wno-unused-parameter
                        ${KX_KXHOST_DIR}/${room}/${source})
        endforeach()
    endforeach()
    # The mesher sees less still: the estimator's Vector and the shape
    # toolkit, no plug-in file, session, host double or contract.
    file(GLOB sources RELATIVE ${KX_KXHOST_DIR}/mesh ${KX_KXHOST_DIR}/mesh/*.cpp)
    foreach(source ${sources})
        add_test(NAME kxhost_mesh_compiles_on_the_estimator_and_shapes_alone_${source}
            COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
                    -I${KX_KXHOST_DIR}/mesh -I${PROJECT_SOURCE_DIR}/fractal/estimator -I${PROJECT_SOURCE_DIR}/fractal/newlib_glue -I${PROJECT_SOURCE_DIR}/shapes
                    ${KX_KXHOST_DIR}/mesh/${source})
    endforeach()
endif()
