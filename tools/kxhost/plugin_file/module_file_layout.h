// The check kxhost makes before it hands a plug-in file to the system's
// loader: that the file is whole. The loader maps an ELF file's loadable
// segments (and a PE file's sections) straight from the file; a file cut
// short inside one loads "successfully" and then dies with a bus error at
// the first touch of the missing pages, so a damaged file must be refused
// here, with a reason, not found out by a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Checks the bytes of a whole file. ELF (64-bit, little-endian): the
// program header table and every loadable segment's file bytes lie within
// the file. PE: the DOS header, the PE headers, the section table and every
// section's raw data lie within the file. Anything else passes unchanged
// (the loader then says what it makes of it). On failure puts a one-line
// reason in `error` and returns false.
bool checkModuleFileLayout(const uint8_t* bytes, std::size_t size, std::string& error);
