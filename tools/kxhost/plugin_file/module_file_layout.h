// The check kxhost makes before it hands a plug-in file to the system's
// loader: that the file is whole and built for this processor. The loader
// maps an ELF file's loadable segments (and a PE file's sections) straight
// from the file; a file cut short inside one loads "successfully" and then
// dies with a bus error at the first touch of the missing pages, so a
// damaged file must be refused here, with a reason, not found out by a
// crash. Only the headers are read, never the segments themselves: a plug-in
// file of a gigabyte costs a few small reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file as the check sees it: its length and a way to read a range.
struct ModuleFileReader {
    uint64_t size = 0;  // the file's length in bytes
    // Copies `length` bytes at `offset` into `out`; false when the file
    // cannot give all of them. Only called for ranges within `size`.
    bool (*read)(void* context, uint64_t offset, void* out, std::size_t length) = nullptr;
    void* context = nullptr;
};

// ELF (64-bit, little-endian): built for this processor, program headers of
// the ELF size, the program header table and every loadable segment's file
// bytes within the file, and a dynamic section that ends (DT_NULL) within
// its bytes. PE: built for this processor, the DOS header, the
// PE headers, the section table and every section's raw data within the
// file. Anything else passes unchanged (the loader then says what it makes
// of it). On failure puts a one-line reason in `error` and returns false.
bool checkModuleFileLayout(const ModuleFileReader& file, std::string& error);

// The same check on bytes already in memory.
bool checkModuleFileLayout(const uint8_t* bytes, std::size_t size, std::string& error);
