cmake_minimum_required(VERSION 3.25)
# Makes the release zip and its SHA256SUMS as the release_zip target does,
# in a scratch folder, and reads them with programs of others: unzip's
# zipinfo for the entries' order, times and attributes, CMake's libarchive
# to unpack, sha256sum to check every line of SHA256SUMS. The zip holds the
# files of the release list and no other, the plug-in file and kxhost.exe
# byte for byte the ones the tests ran, and its name says whether it is the
# release.
# cmake -DPYTHON= -DMAKE_ZIP= -DFILES= -DBUILD_IDENTITY= -DIDENTITY_TEMPLATE= -DSOURCE_DIR= -DWORK= -DVERSION=
#       -DPLUGIN= -DKXHOST= -P check_release_zip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=${VERSION}
                        "-DTEMPLATES=${IDENTITY_TEMPLATE}=${WORK}/release-identity.txt" -P ${BUILD_IDENTITY}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build identity could not be written")
endif()
execute_process(COMMAND ${PYTHON} ${MAKE_ZIP} --files ${FILES} --identity ${WORK}/release-identity.txt --output ${WORK}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
include(${CMAKE_CURRENT_LIST_DIR}/expected_build_identity.cmake)
if(expected_release)
    set(top kx_mandelbulb-${VERSION}-win64)
else()
    set(top kx_mandelbulb-${VERSION}-dev+${expected_commit}-win64)
endif()
set(name ${top}.zip)
set(zip ${WORK}/${name})
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
    message(FATAL_ERROR "making ${zip} failed:\n${out}\n${err}")
endif()

# The release list: "<name in the zip>=<built file>".
file(STRINGS ${FILES} list)
set(expected "")
foreach(pair IN LISTS list)
    string(REGEX REPLACE "=.*" "" file_name "${pair}")
    list(APPEND expected ${file_name})
endforeach()
list(SORT expected)
foreach(needed CHANGELOG.md LICENSE NOTICE kx_mandelbulb.p kxhost.exe users-guide.md users-guide.html contact-sheet.png)
    if(NOT needed IN_LIST expected)
        message(FATAL_ERROR "the release list ${FILES} lacks ${needed}")
    endif()
endforeach()

# The entries, as zipinfo lists them: the folder first, then the files by
# name; each made on Unix with fixed attributes, at the commit's time.
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=${VERSION}
                        "-DTEMPLATES=${CMAKE_CURRENT_LIST_DIR}/commit_time.txt.in=${WORK}/commit-time.txt" -P ${BUILD_IDENTITY})
file(READ ${WORK}/commit-time.txt commit_time)
string(STRIP "${commit_time}" commit_time)
# A zip entry's time is in steps of two seconds.
math(EXPR entry_time "${commit_time} - ${commit_time} % 2")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 date -u -d @${entry_time} +%Y%m%d.%H%M%S
    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE)
# zipinfo -T shows the local time of the DOS time field, which holds UTC.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 zipinfo -T ${zip}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "zipinfo cannot read ${zip}")
endif()
string(REGEX MATCHALL "[^\n]+\n" lines "${listing}")
list(FILTER lines INCLUDE REGEX "^[-d]")
string(REPLACE "+" "[+]" top_pattern "${top}")
set(seen "")
set(index 0)
foreach(line IN LISTS lines)
    string(REGEX REPLACE "\n$" "" line "${line}")
    # Mode, zip version, made on, size, text or binary and no extra field
    # ("-": no owner, no second time), method, time, name.
    set(is_folder FALSE)
    if(line MATCHES "^d")
        set(is_folder TRUE)
    endif()
    if(index EQUAL 0)
        set(pattern "^drwxr-xr-x +[0-9.]+ unx +0 [bt]- stor ${stamp} ${top_pattern}/$")
    elseif(is_folder)
        # A folder of the zip's own (the guide's pictures), before its files.
        set(pattern "^drwxr-xr-x +[0-9.]+ unx +0 [bt]- stor ${stamp} ${top_pattern}/[^/]+/$")
    else()
        set(pattern "^-rw-r--r-- +[0-9.]+ unx +[0-9]+ [bt]- defN ${stamp} ${top_pattern}/(([^/]+/)?[^/]+)$")
    endif()
    if(NOT line MATCHES "${pattern}")
        message(FATAL_ERROR "${zip}: entry ${index} is '${line}', expected it to match '${pattern}' "
                            "(fixed attributes, the commit's time ${stamp}, the folder first)")
    endif()
    set(file_name "${CMAKE_MATCH_1}")
    if(index GREATER 0 AND NOT is_folder)
        list(APPEND seen "${file_name}")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(NOT seen STREQUAL expected)
    message(FATAL_ERROR "${zip} holds '${seen}' in this order, expected '${expected}'")
endif()

# SHA256SUMS: the zip, then every file under its path in the zip; beside
# the unpacked folder, sha256sum checks every line.
file(STRINGS ${WORK}/SHA256SUMS sums)
set(sum_names "")
foreach(line IN LISTS sums)
    if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
        message(FATAL_ERROR "SHA256SUMS: '${line}' is not '<hash>  <name>'")
    endif()
    list(APPEND sum_names "${CMAKE_MATCH_1}")
endforeach()
set(expected_sums ${name})
foreach(file_name IN LISTS expected)
    list(APPEND expected_sums ${top}/${file_name})
endforeach()
if(NOT sum_names STREQUAL expected_sums)
    message(FATAL_ERROR "SHA256SUMS lists '${sum_names}', expected '${expected_sums}'")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip}: cannot unpack")
endif()
execute_process(COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
list(LENGTH expected_sums count)
string(REGEX MATCHALL ": OK\n" oks "${out}")
list(LENGTH oks ok_count)
if(NOT status EQUAL 0 OR NOT ok_count EQUAL count)
    message(FATAL_ERROR "SHA256SUMS beside ${zip} does not check out:\n${out}${err}")
endif()
set(unpacked ${WORK}/${top})
foreach(pair "kx_mandelbulb.p=${PLUGIN}" "kxhost.exe=${KXHOST}")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 file_name)
    list(GET pair 1 built)
    file(SHA256 ${unpacked}/${file_name} in_zip)
    file(SHA256 ${built} built_hash)
    if(NOT in_zip STREQUAL built_hash)
        message(FATAL_ERROR "the ${file_name} in ${zip} is not the built file ${built}")
    endif()
endforeach()
# The guide's page refers to files in the zip and to places in itself,
# nothing else: it must open whole from the unpacked folder, offline.
file(READ ${unpacked}/users-guide.html html)
string(REGEX MATCHALL "(src|href)=\"[^\"]*\"" references "${html}")
foreach(reference ${references})
    string(REGEX REPLACE "^(src|href)=\"(.*)\"$" "\\2" target "${reference}")
    if(target MATCHES "^#(.+)$")
        string(FIND "${html}" "id=\"${CMAKE_MATCH_1}\"" at)
        if(at LESS 0)
            message(FATAL_ERROR "the users-guide.html in ${zip} links to '${target}', which it does not hold")
        endif()
    elseif(target MATCHES ":" OR target MATCHES "^/" OR NOT EXISTS ${unpacked}/${target} OR IS_DIRECTORY ${unpacked}/${target})
        message(FATAL_ERROR "the users-guide.html in ${zip} refers to '${target}', which is not a file in the zip")
    endif()
endforeach()
# Every picture in the zip is shown, so none is shipped by mistake, and the
# guide shows some.
set(pictures ${expected})
list(FILTER pictures INCLUDE REGEX "[.]png$")
list(LENGTH pictures picture_count)
if(picture_count LESS 2)
    message(FATAL_ERROR "the release list ${FILES} holds ${picture_count} pictures; the guide shows the contact sheet and its own")
endif()
foreach(picture IN LISTS pictures)
    string(FIND "${html}" "src=\"${picture}\"" at)
    if(at LESS 0)
        message(FATAL_ERROR "the users-guide.html in ${zip} does not show ${picture}")
    endif()
endforeach()
# The change log in the zip has an entry for the version it ships.
file(READ ${unpacked}/CHANGELOG.md changelog)
string(FIND "${changelog}" "\n## ${VERSION} " entry)
if(entry LESS 0)
    message(FATAL_ERROR "the CHANGELOG.md in ${zip} has no entry '## ${VERSION}'")
endif()
# The notices name the runtime code linked into the Windows files, with the
# licence texts that ask to be reproduced (the ZPL's, CLI11's, nlohmann/json's).
file(READ ${unpacked}/NOTICE notice)
string(REGEX REPLACE "[ \n]+" " " notice "${notice}")
foreach(words "MinGW-w64 and GCC runtime code linked into kx_mandelbulb.p"
              "The right to distribute this software or to use it for any purpose does not give you the right"
              "GCC Runtime Library Exception" "Third-party code in kxhost.exe"
              "Copyright (c) 2017-2020 University of Cincinnati" "Copyright (c) 2013-2022 Niels Lohmann")
    string(FIND "${notice}" "${words}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the NOTICE in ${zip} does not name '${words}'")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${zip}: ${seen}, at ${stamp} UTC; SHA256SUMS checks all ${count}; "
               "kx_mandelbulb.p and kxhost.exe are the built files; the guide's page refers only to files in the zip")
