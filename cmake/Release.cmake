# The download for users: build/win64/kx_mandelbulb-<version>-win64.zip with
# SHA256SUMS beside it, made from the win64 build by the release_zip target
# (scripts/build builds it): the stripped plug-in file and kxhost.exe, the
# user's guide (Markdown, and HTML with its pictures), the licences and the
# change log. The files in it are the
# build's own, the ones every test ran on.
if(WIN32 AND NOT KX_FUZZING)
    install(TARGETS kx_mandelbulb LIBRARY DESTINATION . RUNTIME DESTINATION .)
    install(TARGETS kxhost RUNTIME DESTINATION .)
    install(FILES docs/users-guide.md LICENSE NOTICE CHANGELOG.md DESTINATION .)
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
    install(FILES ${KX_GUIDE_HTML} docs/contact-sheet.png DESTINATION .)
    install(DIRECTORY docs/guide-images DESTINATION . FILES_MATCHING PATTERN "*.png")

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME kx_mandelbulb)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME kx_mandelbulb-${PROJECT_VERSION}-win64)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    # Installing must not strip again: the files are stripped at the build.
    set(CPACK_STRIP_FILES OFF)
    include(CPack)

    add_custom_target(release_zip
        COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
                -DOUTPUT_DIR=${CMAKE_BINARY_DIR} -DZIP_NAME=kx_mandelbulb-${PROJECT_VERSION}-win64.zip
                -P ${PROJECT_SOURCE_DIR}/cmake/MakeReleaseZip.cmake
        DEPENDS kx_mandelbulb kxhost users_guide_html
        VERBATIM)
endif()
