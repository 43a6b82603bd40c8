# The download for users: build/win64/kx_mandelbulb-<version>-win64.zip,
# made by CPack from the win64 build (scripts/build does it), holding the
# plug-in file and its documentation and licences.
if(WIN32 AND NOT KX_FUZZING)
    install(TARGETS kx_mandelbulb LIBRARY DESTINATION . RUNTIME DESTINATION .)
    install(FILES README.md LICENSE NOTICE CHANGELOG.md DESTINATION .)
    install(FILES docs/preview.png docs/contact-sheet.png DESTINATION docs)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_NAME kx_mandelbulb)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME kx_mandelbulb-${PROJECT_VERSION}-win64)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
    include(CPack)
endif()
