// The headers of a PE file (a Windows plug-in file) as they lie in the
// file: the DOS header's pointer to the PE signature, the file header, the
// optional header's fields that kxhost and the tests of the built file
// look at, and the section table. Read from a file that may be anything:
// every read is bounded by the file's size, and each step says where it
// stopped, so that each reader words the problem in its own terms. Little-
// endian whatever the machine reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module_file_layout.h"

constexpr std::size_t kPeDosHeaderSize = 64;
constexpr std::size_t kPeSignatureAndFileHeaderSize = 4 + 20;
constexpr std::size_t kPeSectionHeaderSize = 40;
constexpr uint16_t kPeOptionalMagic32 = 0x10b;
constexpr uint16_t kPeOptionalMagic64 = 0x20b;

// Where a step stopped: the range it needed, and why.
struct PeProblem {
    enum Kind {
        kNone,
        kOutsideFile,  // [offset, offset + length) is not all within the file
        kUnreadable,   // the file did not give the bytes of that range
        kNoSignature,  // no "PE\0\0" where the DOS header points
    } kind = kNone;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The DOS header and the file header.
struct PeFileHeader {
    uint32_t signatureOffset = 0;  // where "PE\0\0" lies (the DOS header's e_lfanew)
    uint16_t machine = 0;
    uint16_t sectionCount = 0;
    uint32_t timeDateStamp = 0;
    uint16_t optionalHeaderSize = 0;
    uint16_t characteristics = 0;

    uint64_t optionalHeaderOffset() const { return uint64_t{signatureOffset} + kPeSignatureAndFileHeaderSize; }
    uint64_t sectionTableOffset() const { return optionalHeaderOffset() + optionalHeaderSize; }
};

// Reads the DOS header (its first kPeDosHeaderSize bytes), then the
// signature and the file header where it points. The file is taken to
// start with "MZ" (not checked here).
bool readPeFileHeader(const ModuleFileReader& file, PeFileHeader& header, PeProblem& problem);

struct PeDataDirectory {
    uint32_t address = 0;  // relative virtual address; 0: absent
    uint32_t size = 0;
};

// The optional header's fields, each 0 where the header is too short to
// hold it. The data directories are those the header holds and counts.
struct PeOptionalHeader {
    uint16_t magic = 0;  // kPeOptionalMagic32 or kPeOptionalMagic64 in a sound file
    uint32_t entryPoint = 0;
    uint32_t headersSize = 0;  // SizeOfHeaders
    uint16_t dllCharacteristics = 0;
    bool counted = false;         // the header is long enough to hold NumberOfRvaAndSizes
    uint32_t directoryCount = 0;  // NumberOfRvaAndSizes as written
    std::vector<PeDataDirectory> directories;

    // The directory of `index` (0 exports, 1 imports, 2 resources), or an
    // absent one.
    PeDataDirectory directory(std::size_t index) const
    {
        return index < directories.size() ? directories[index] : PeDataDirectory{};
    }
};

// Reads the whole optional header; it must lie within the file.
bool readPeOptionalHeader(const ModuleFileReader& file, const PeFileHeader& header, PeOptionalHeader& optional,
                          PeProblem& problem);

struct PeSectionHeader {
    std::string name;  // up to 8 bytes, without the padding zeros
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint32_t characteristics = 0;
};

// Reads the section header of `index` (below header.sectionCount).
bool readPeSectionHeader(const ModuleFileReader& file, const PeFileHeader& header, uint16_t index,
                         PeSectionHeader& section, PeProblem& problem);

// Reads the whole section table, which must lie within the file.
bool readPeSectionTable(const ModuleFileReader& file, const PeFileHeader& header,
                        std::vector<PeSectionHeader>& sections, PeProblem& problem);

// Where the byte at a relative virtual address lies in the file: inside a
// section's raw data, or nowhere (false).
bool peFileOffsetOf(const std::vector<PeSectionHeader>& sections, uint32_t address, uint64_t& offset);
