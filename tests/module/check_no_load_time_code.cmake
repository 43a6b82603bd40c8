# The module runs no code of its own when it is loaded or unloaded: none of
# our objects defines a DllMain, nor a static initializer or destructor
# (what the compiler emits as _GLOBAL__sub_I_ / _GLOBAL__sub_D_ functions).
# cmake -DNM=nm -DOBJECTS=a.o|b.o -DLIBRARIES=x.a|y.a -P check_no_load_time_code.cmake
string(REPLACE "|" ";" files "${OBJECTS}|${LIBRARIES}")
foreach(file IN LISTS files)
    execute_process(COMMAND ${NM} --defined-only ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${file}: nm failed")
    endif()
    if(listing MATCHES "[ \t](DllMain|DllEntryPoint|DllMainCRTStartup)[\r\n]")
        message(FATAL_ERROR "${file}: defines ${CMAKE_MATCH_1}; the module must run no code of its own at load")
    endif()
    if(listing MATCHES "[ \t](_GLOBAL__sub_[ID]_[A-Za-z0-9_.]*)")
        message(FATAL_ERROR "${file}: has a static initializer or destructor (${CMAKE_MATCH_1}); "
                            "module-wide data must be constant-initialised")
    endif()
endforeach()
message(STATUS "no DllMain, static initializer or destructor of our own")
