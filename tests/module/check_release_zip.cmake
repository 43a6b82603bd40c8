# Makes the release zip and its SHA256SUMS as the release_zip target does,
# in a scratch folder; checks the checksum with sha256sum itself, unpacks
# the zip and checks what it holds: the files a user needs and no other,
# with the plug-in file and kxhost.exe byte for byte the ones the tests ran,
# and the guide's HTML with every picture it shows.
# cmake -DCPACK= -DCONFIG= -DWORK= -DVERSION= -DPLUGIN= -DKXHOST= -DMAKE_ZIP= -DDOCS= -P check_release_zip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/unpacked)
set(name kx_mandelbulb-${VERSION}-win64.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -DCPACK=${CPACK} -DCONFIG=${CONFIG} -DOUTPUT_DIR=${WORK} -DZIP_NAME=${name}
                        -P ${MAKE_ZIP}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(zip ${WORK}/${name})
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
    message(FATAL_ERROR "making ${zip} failed:\n${out}\n${err}")
endif()
# The form sha256sum writes: the hash, two blanks, the name.
file(READ ${WORK}/SHA256SUMS sums)
if(NOT sums MATCHES "^[0-9a-f]+  ${name}\n$")
    message(FATAL_ERROR "SHA256SUMS is not one line '<hash>  ${name}': '${sums}'")
endif()
execute_process(COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${WORK}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "${name}: OK\n")
    message(FATAL_ERROR "SHA256SUMS beside ${zip} does not check out:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip}: cannot unpack")
endif()
set(top ${WORK}/unpacked/kx_mandelbulb-${VERSION}-win64)
file(GLOB_RECURSE found RELATIVE ${top} ${top}/*)
list(SORT found)
file(GLOB guide_images RELATIVE ${DOCS} ${DOCS}/guide-images/*.png)
set(expected CHANGELOG.md LICENSE NOTICE contact-sheet.png ${guide_images} kx_mandelbulb.p kxhost.exe
    users-guide.html users-guide.md)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${zip} holds '${found}', expected '${expected}'")
endif()
foreach(pair "kx_mandelbulb.p=${PLUGIN}" "kxhost.exe=${KXHOST}")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 file)
    list(GET pair 1 built)
    file(SHA256 ${top}/${file} in_zip)
    file(SHA256 ${built} built_hash)
    if(NOT in_zip STREQUAL built_hash)
        message(FATAL_ERROR "the ${file} in ${zip} is not the built file ${built}")
    endif()
endforeach()
# The guide's page refers to files in the zip and to places in itself,
# nothing else: it must open whole from the unpacked folder, offline.
file(READ ${top}/users-guide.html html)
string(REGEX MATCHALL "(src|href)=\"[^\"]*\"" references "${html}")
foreach(reference ${references})
    string(REGEX REPLACE "^(src|href)=\"(.*)\"$" "\\2" target "${reference}")
    if(target MATCHES "^#(.+)$")
        string(FIND "${html}" "id=\"${CMAKE_MATCH_1}\"" at)
        if(at LESS 0)
            message(FATAL_ERROR "the users-guide.html in ${zip} links to '${target}', which it does not hold")
        endif()
    elseif(target MATCHES ":" OR target MATCHES "^/" OR NOT EXISTS ${top}/${target} OR IS_DIRECTORY ${top}/${target})
        message(FATAL_ERROR "the users-guide.html in ${zip} refers to '${target}', which is not a file in the zip")
    endif()
endforeach()
# Every picture in the zip is shown, so none is shipped by mistake.
foreach(picture contact-sheet.png ${guide_images})
    string(FIND "${html}" "src=\"${picture}\"" at)
    if(at LESS 0)
        message(FATAL_ERROR "the users-guide.html in ${zip} does not show ${picture}")
    endif()
endforeach()

# The change log in the zip has an entry for the version it ships.
file(READ ${top}/CHANGELOG.md changelog)
string(FIND "${changelog}" "\n## ${VERSION} " entry)
if(entry LESS 0)
    message(FATAL_ERROR "the CHANGELOG.md in ${zip} has no entry '## ${VERSION}'")
endif()
# The notices name the runtime code linked into the Windows files, with the
# licence texts that ask to be reproduced (the ZPL's, CLI11's).
file(READ ${top}/NOTICE notice)
string(REGEX REPLACE "[ \n]+" " " notice "${notice}")
foreach(name "MinGW-w64 and GCC runtime code linked into kx_mandelbulb.p"
             "The right to distribute this software or to use it for any purpose does not give you the right"
             "GCC Runtime Library Exception" "Third-party code in kxhost.exe"
             "Copyright (c) 2017-2020 University of Cincinnati")
    string(FIND "${notice}" "${name}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the NOTICE in ${zip} does not name '${name}'")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${zip}: ${found}; SHA256SUMS checks; kx_mandelbulb.p and kxhost.exe are the built files; the guide's page refers only to files in the zip")
