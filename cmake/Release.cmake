# The download for users: build/win64/kx_mandelbulb-<version>-win64.zip
# (kx_mandelbulb-<version>-dev+<commit>-win64.zip for a build that is not
# the tagged release) with SHA256SUMS beside it, made from the win64 build
# by the release_zip target (scripts/build builds it) with
# cmake/make_release_zip.py. The files in it are the build's own, the ones
# every test ran on.
if(WIN32 AND NOT KX_FUZZING)
    find_program(KX_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(KX_PYTHON NAMES python3 REQUIRED)

    # What the zip holds: "<name in the zip>=<file>", one entry each. A new
    # file for users goes here, and nowhere else: the zip, SHA256SUMS and
    # the zip's test take it from this list.
    set(KX_RELEASE_FILES
        "kx_mandelbulb.p=$<TARGET_FILE:kx_mandelbulb>"
        "kxhost.exe=$<TARGET_FILE:kxhost>"
        "users-guide.md=${PROJECT_SOURCE_DIR}/docs/users-guide.md"
        "LICENSE=${PROJECT_SOURCE_DIR}/LICENSE"
        "NOTICE=${PROJECT_SOURCE_DIR}/NOTICE"
        "CHANGELOG.md=${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    set(KX_RELEASE_FILE_LIST ${CMAKE_BINARY_DIR}/release-files.txt)
    list(JOIN KX_RELEASE_FILES "\n" release_files)
    file(GENERATE OUTPUT ${KX_RELEASE_FILE_LIST} CONTENT "${release_files}\n")

    # The zip's name and its entries' time (the commit's) come from the
    # source tree at build time, as the files' version resources do.
    set(KX_RELEASE_IDENTITY ${CMAKE_BINARY_DIR}/release-identity.txt)
    add_custom_target(release_zip
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                "-DTEMPLATES=${PROJECT_SOURCE_DIR}/cmake/release_identity.txt.in=${KX_RELEASE_IDENTITY}"
                -P ${PROJECT_SOURCE_DIR}/cmake/BuildIdentity.cmake
        COMMAND ${KX_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/make_release_zip.py --files ${KX_RELEASE_FILE_LIST}
                --identity ${KX_RELEASE_IDENTITY} --output ${CMAKE_BINARY_DIR}
        DEPENDS kx_mandelbulb kxhost
        VERBATIM)
endif()
