# Running the Windows build's programs on Linux: CTest starts every test
# program of the win64 build through CMAKE_CROSSCOMPILING_EMULATOR, a script
# that runs Wine in a prefix of the build tree's own.
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(KX_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        "${CMAKE_SOURCE_DIR}/cmake/run-under-wine;${KX_WINE_PREFIX}")
endif()
