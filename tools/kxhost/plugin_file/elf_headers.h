// The headers of a 64-bit little-endian ELF file (a Linux plug-in file) as
// they lie in the file: where the program header table is, and what each
// program header says of its segment. Decoded from bytes the reader has
// already read (and bounded); how a problem is worded is the reader's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kElfProgramHeaderSize = 56;
constexpr uint32_t kElfLoadableSegment = 1;  // PT_LOAD
constexpr uint32_t kElfDynamicSegment = 2;   // PT_DYNAMIC
constexpr uint32_t kElfNoteSegment = 4;      // PT_NOTE

namespace elf_headers_detail {
template <typename T>
T fieldAt(const uint8_t* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}
}  // namespace elf_headers_detail

// The ELF header's fields that lead to the program headers.
struct ElfHeader {
    uint64_t programHeaderOffset = 0;
    uint16_t programHeaderSize = 0;  // each entry's, as the file says
    uint16_t programHeaderCount = 0;
};

// From the first kElfHeaderSize bytes of the file.
inline ElfHeader decodeElfHeader(const uint8_t* bytes)
{
    using elf_headers_detail::fieldAt;
    return {fieldAt<uint64_t>(bytes, 32), fieldAt<uint16_t>(bytes, 54), fieldAt<uint16_t>(bytes, 56)};
}

struct ElfProgramHeader {
    uint32_t type = 0;
    uint64_t offset = 0;    // of the segment's bytes in the file
    uint64_t fileSize = 0;  // how many of them the file holds
};

// From kElfProgramHeaderSize bytes of the program header table.
inline ElfProgramHeader decodeElfProgramHeader(const uint8_t* bytes)
{
    using elf_headers_detail::fieldAt;
    return {fieldAt<uint32_t>(bytes, 0), fieldAt<uint64_t>(bytes, 8), fieldAt<uint64_t>(bytes, 32)};
}
