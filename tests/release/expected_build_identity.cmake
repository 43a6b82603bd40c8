# What a build of SOURCE_DIR at VERSION must call itself, asked of git
# directly: `expected_commit` (the short hash, or "unknown" without git) and
# `expected_release` (TRUE only for a tree without changes to tracked files and
# with the tag v<VERSION> at HEAD). Included by the checks of the version resource and of kxhost.
set(expected_commit unknown)
set(expected_release FALSE)
if(EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short HEAD
        OUTPUT_VARIABLE expected_commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "git rev-parse failed in ${SOURCE_DIR}")
    endif()
    execute_process(COMMAND git -C "${SOURCE_DIR}" tag --list "v${VERSION}" --points-at HEAD
        OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no OUTPUT_VARIABLE changes)
    if(tag STREQUAL "v${VERSION}" AND changes STREQUAL "")
        set(expected_release TRUE)
    endif()
endif()
