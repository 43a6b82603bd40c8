# The download for users: build/win64/kx_mandelbulb-<version>-win64.zip
# (kx_mandelbulb-<version>-dev+<commit>-win64.zip for a build that is not
# the tagged release) with SHA256SUMS beside it, made from the win64 build
# by the release_zip target (scripts/build builds it) with
# cmake/make_release_zip.py: the stripped plug-in file and kxhost.exe, the
# user's guide (Markdown, and HTML with its pictures), the contact sheet,
# the licences and the change log. The files in it are the build's own, the
# ones every test ran on.
if(WIN32 AND NOT KX_FUZZING)
    find_program(KX_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(KX_PYTHON NAMES python3 REQUIRED)

    # The guide as a page any browser opens, rendered from the Markdown at
    # the build; its pictures lie beside it under the names it uses.
    find_program(KX_PANDOC pandoc REQUIRED)
    set(KX_GUIDE_HTML ${CMAKE_BINARY_DIR}/users-guide.html)
    add_custom_command(OUTPUT ${KX_GUIDE_HTML}
        COMMAND ${KX_PANDOC} --from gfm --to html5 --standalone
                "--metadata=pagetitle:KX Zuzevidovi ${PROJECT_VERSION}: user's guide"
                --output ${KX_GUIDE_HTML} ${PROJECT_SOURCE_DIR}/docs/users-guide.md
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/users-guide.md
        VERBATIM)
    add_custom_target(users_guide_html ALL DEPENDS ${KX_GUIDE_HTML})
    file(GLOB KX_GUIDE_IMAGES RELATIVE ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/docs/guide-images/*.png)

    # What the zip holds: "<name in the zip>=<file>", one entry each. A new
    # file for users goes here, and nowhere else: the zip, SHA256SUMS and
    # the zip's test take it from this list.
    set(KX_RELEASE_FILES
        "kx_mandelbulb.p=$<TARGET_FILE:kx_mandelbulb>"
        "kxhost.exe=$<TARGET_FILE:kxhost>"
        "users-guide.md=${PROJECT_SOURCE_DIR}/docs/users-guide.md"
        "users-guide.html=${KX_GUIDE_HTML}"
        "contact-sheet.png=${PROJECT_SOURCE_DIR}/docs/contact-sheet.png"
        "LICENSE=${PROJECT_SOURCE_DIR}/LICENSE"
        "NOTICE=${PROJECT_SOURCE_DIR}/NOTICE"
        "CHANGELOG.md=${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    foreach(image IN LISTS KX_GUIDE_IMAGES)
        list(APPEND KX_RELEASE_FILES "${image}=${PROJECT_SOURCE_DIR}/docs/${image}")
    endforeach()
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
        DEPENDS kx_mandelbulb kxhost users_guide_html
        VERBATIM)
endif()
