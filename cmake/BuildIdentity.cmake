# Which sources a build comes from: the short commit hash, and whether the
# build is the release itself (the tag v<version> at that commit, no
# uncommitted change to a tracked file; files git does not track are not
# part of the commit and do not count). Run at every build, so that a commit made after
# configuring still shows; the outputs are rewritten only when they change,
# so an unchanged tree rebuilds nothing.
#   cmake -DSOURCE_DIR= -DVERSION= -DTEMPLATES="in=out|in=out" -P BuildIdentity.cmake
# Each template sees @KX_VERSION@ (and @PROJECT_VERSION_MAJOR@, _MINOR@, _PATCH@), @KX_COMMIT@, @KX_RELEASE_BUILD@ (1 or 0),
# @KX_BUILD_KIND@ (what the build is, in words), @KX_FILE_FLAGS@ (for a
# Windows version resource), @KX_PRODUCT_VERSION@ ("0.3.0 (commit abc1234)",
# what Explorer shows), @KX_PACKAGE_VERSION@ ("0.3.0" for the release,
# "0.3.0-dev+abc1234" otherwise: the download's name) and @KX_COMMIT_TIME@
# (the commit's time in seconds since 1970, UTC; 315532800, 1980-01-01,
# without git: the time of the download's entries).
cmake_minimum_required(VERSION 3.25)
set(KX_VERSION "${VERSION}")
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 PROJECT_VERSION_MAJOR)
list(GET parts 1 PROJECT_VERSION_MINOR)
list(GET parts 2 PROJECT_VERSION_PATCH)
set(KX_COMMIT "unknown")
set(KX_RELEASE_BUILD 0)
set(KX_BUILD_KIND "not a release build: built outside git")
set(KX_COMMIT_TIME 315532800)

find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND commit MATCHES "^[0-9a-f]+$")
        set(KX_COMMIT "${commit}")
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" log -1 --format=%ct HEAD
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        # A zip entry's time cannot be before 1980.
        if(commit_time MATCHES "^[0-9]+$" AND commit_time GREATER 315532800)
            set(KX_COMMIT_TIME "${commit_time}")
        endif()
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" tag --points-at HEAD
            OUTPUT_VARIABLE tags ERROR_QUIET)
        execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
            OUTPUT_VARIABLE changes ERROR_QUIET RESULT_VARIABLE status_status)
        string(REGEX REPLACE "\n" ";" tags "${tags}")
        if(NOT status_status EQUAL 0 OR NOT changes STREQUAL "")
            set(KX_BUILD_KIND "not a release build: uncommitted changes")
        elseif(NOT "v${VERSION}" IN_LIST tags)
            set(KX_BUILD_KIND "not a release build: no tag v${VERSION} at this commit")
        else()
            set(KX_RELEASE_BUILD 1)
            set(KX_BUILD_KIND "release")
        endif()
    endif()
endif()
if(KX_RELEASE_BUILD)
    set(KX_FILE_FLAGS "0")
    set(KX_PRODUCT_VERSION "${VERSION} (commit ${KX_COMMIT})")
    set(KX_PACKAGE_VERSION "${VERSION}")
else()
    set(KX_FILE_FLAGS "VS_FF_PRERELEASE")
    set(KX_PRODUCT_VERSION "${VERSION} (commit ${KX_COMMIT}, not a release build)")
    set(KX_PACKAGE_VERSION "${VERSION}-dev+${KX_COMMIT}")
endif()

string(REPLACE "|" ";" TEMPLATES "${TEMPLATES}")
foreach(pair ${TEMPLATES})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 template)
    list(GET pair 1 output)
    configure_file("${template}" "${output}" @ONLY)
endforeach()
