# cmake/BuildIdentity.cmake on scratch source trees: without git, an
# untagged commit, the tagged release, the release with a change to a
# tracked file (or a new file added to the index), and the release beside a
# file git does not track, which is still the release.
# cmake -DSCRIPT=cmake/BuildIdentity.cmake -DWORK= -P check_build_identity.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tree)
file(WRITE ${WORK}/identity.in "@KX_VERSION@|@KX_COMMIT@|@KX_RELEASE_BUILD@|@KX_BUILD_KIND@|@KX_FILE_FLAGS@|@KX_PRODUCT_VERSION@|@KX_PACKAGE_VERSION@|@KX_COMMIT_TIME@")
file(WRITE ${WORK}/tree/source.txt "one\n")

function(expect_identity what pattern)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/tree -DVERSION=1.2.3
                            "-DTEMPLATES=${WORK}/identity.in=${WORK}/identity.out" -P ${SCRIPT}
        RESULT_VARIABLE status ERROR_VARIABLE err)
    file(READ ${WORK}/identity.out identity)
    string(REGEX REPLACE "\n$" "" identity "${identity}")
    if(NOT status EQUAL 0 OR NOT identity MATCHES "^${pattern}$")
        message(FATAL_ERROR "${what}: got '${identity}', expected '${pattern}' ${err}")
    endif()
    message(STATUS "${what}: ${identity}")
endfunction()

function(git)
    execute_process(COMMAND git -C ${WORK}/tree -c user.name=t -c user.email=t@t -c commit.gpgsign=false
                            -c tag.gpgsign=false ${ARGN}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "git ${ARGN}: ${err}")
    endif()
endfunction()

expect_identity("no git" "1.2.3\\|unknown\\|0\\|not a release build: built outside git\\|VS_FF_PRERELEASE\\|1.2.3 \\(commit unknown, not a release build\\)\\|1.2.3-dev\\+unknown\\|315532800")
git(init -q)
git(add source.txt)
# The commit's time is the download's time for its entries.
set(ENV{GIT_COMMITTER_DATE} "2026-12-18T10:00:00Z")
git(commit -q -m one)
unset(ENV{GIT_COMMITTER_DATE})
execute_process(COMMAND git -C ${WORK}/tree rev-parse --short HEAD OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE)
set(dev "1.2.3 \\(commit ${hash}, not a release build\\)\\|1.2.3-dev\\+${hash}\\|1797588000")
set(release "1.2.3 \\(commit ${hash}\\)\\|1.2.3\\|1797588000")
expect_identity("untagged" "1.2.3\\|${hash}\\|0\\|not a release build: no tag v1.2.3 at this commit\\|VS_FF_PRERELEASE\\|${dev}")
git(tag v1.2.2)
expect_identity("another version's tag" "1.2.3\\|${hash}\\|0\\|not a release build: no tag v1.2.3[^|]*\\|VS_FF_PRERELEASE\\|${dev}")
# Tags that only begin with the version, or hold it among other words, are
# other tags: each alone at the commit, then all of them together.
foreach(tag v1.2.3-rc1 v1.2.30 v1.2.3.1 release-v1.2.3 V1.2.3 1.2.3)
    git(tag ${tag})
    expect_identity("the tag ${tag} alone" "1.2.3\\|${hash}\\|0\\|not a release build: no tag v1.2.3 at this commit\\|VS_FF_PRERELEASE\\|${dev}")
    git(tag -d ${tag})
endforeach()
foreach(tag v1.2.3-rc1 v1.2.30 v1.2.3.1 release-v1.2.3 V1.2.3 1.2.3)
    git(tag ${tag})
endforeach()
expect_identity("all of those tags" "1.2.3\\|${hash}\\|0\\|not a release build: no tag v1.2.3 at this commit\\|VS_FF_PRERELEASE\\|${dev}")
git(tag -a v1.2.3 -m release)
expect_identity("tagged" "1.2.3\\|${hash}\\|1\\|release\\|0\\|${release}")
file(WRITE ${WORK}/tree/source.txt "two\n")
expect_identity("tagged, changed" "1.2.3\\|${hash}\\|0\\|not a release build: uncommitted changes\\|VS_FF_PRERELEASE\\|${dev}")
file(WRITE ${WORK}/tree/source.txt "one\n")
file(WRITE ${WORK}/tree/new.txt "new\n")
expect_identity("tagged, a file git does not track" "1.2.3\\|${hash}\\|1\\|release\\|0\\|${release}")
git(add new.txt)
expect_identity("tagged, a new file added" "1.2.3\\|${hash}\\|0\\|not a release build: uncommitted changes\\|VS_FF_PRERELEASE\\|${dev}")
file(REMOVE_RECURSE ${WORK})
