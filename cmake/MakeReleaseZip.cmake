# Makes the release zip with CPack in OUTPUT_DIR and writes SHA256SUMS
# beside it, in the form `sha256sum -c` reads ("<hash>  <name>").
# cmake -DCPACK= -DCONFIG= -DOUTPUT_DIR= -DZIP_NAME= -P MakeReleaseZip.cmake
set(zip "${OUTPUT_DIR}/${ZIP_NAME}")
file(REMOVE "${zip}" "${OUTPUT_DIR}/SHA256SUMS")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUTPUT_DIR}/_CPack_Packages_release"
                        -D "CPACK_OUTPUT_FILE_PREFIX=${OUTPUT_DIR}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
    message(FATAL_ERROR "cpack did not make ${zip}:\n${out}\n${err}")
endif()
file(SHA256 "${zip}" hash)
file(WRITE "${OUTPUT_DIR}/SHA256SUMS" "${hash}  ${ZIP_NAME}\n")
message(STATUS "${zip}\n${OUTPUT_DIR}/SHA256SUMS: ${hash}")
