/*
 * Lists the libraries that a PE file imports, by reading its import table as data.
 * listImportedLibraries goes from the DOS header to the PE headers and the import directory,
 * collects the sections, and then walks the import descriptors, using fileOffsetOf to turn memory
 * addresses into file offsets. Its reads go through readAt, which tests the range first. False
 * means that the headers or the table could not be followed, and names may then hold the entries
 * found so far; a PE file without an import directory gives true and an empty list.
 */
#include "module_imports.h"

#include <cstdint>
#include <cstring>

namespace {

bool readAt(const ModuleFileReader& file, uint64_t offset, void* out, std::size_t length)
{
    if (offset > file.size || length > file.size - offset) return false;
    return file.read(file.context, offset, out, length);
}

template <typename Field>
bool fieldAt(const ModuleFileReader& file, uint64_t offset, Field& value)
{
    uint8_t bytes[sizeof(Field)];
    if (!readAt(file, offset, bytes, sizeof bytes)) return false;
    // Little-endian, whatever the machine reading it.
    uint64_t assembled = 0;
    // Starts from the last byte: the file's 0x64 0x86 gives 0x86 and then 0x8664.
    for (std::size_t i = sizeof(Field); i > 0; --i) assembled = (assembled << 8) | bytes[i - 1];
    value = static_cast<Field>(assembled);
    return true;
}

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// Where the byte at a relative virtual address lies in the file.
bool fileOffsetOf(const std::vector<Section>& sections, uint32_t address, uint64_t& offset)
{
    for (const Section& section : sections) {
        const uint64_t start = section.virtualAddress;
        const uint64_t extent = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        // Bytes past rawSize exist in memory alone and have no place in the file. For a section at
        // 0x2000 with raw size 0x400 at file offset 0x600, address 0x2010 gives 0x610.
        if (address >= start && address - start < extent && address - start < section.rawSize) {
            offset = static_cast<uint64_t>(section.rawOffset) + (address - start);
            return true;
        }
    }
    return false;
}

// Upper bounds on the walk, so a table or a name without its end cannot keep the loops going.
constexpr int kMostImports = 4096;
constexpr std::size_t kLongestName = 512;

} // namespace

bool listImportedLibraries(const ModuleFileReader& file, std::vector<std::string>& names)
{
    names.clear();
    uint16_t dosMagic = 0;
    uint32_t peOffset = 0;
    if (!fieldAt(file, 0, dosMagic) || dosMagic != 0x5a4d || !fieldAt(file, 0x3c, peOffset)) return false;
    char signature[4];
    if (!readAt(file, peOffset, signature, sizeof signature) || std::memcmp(signature, "PE\0\0", 4) != 0) return false;
    const uint64_t fileHeader = static_cast<uint64_t>(peOffset) + 4;
    uint16_t sectionCount = 0, optionalHeaderSize = 0, optionalMagic = 0;
    if (!fieldAt(file, fileHeader + 2, sectionCount) || !fieldAt(file, fileHeader + 16, optionalHeaderSize)) return false;
    const uint64_t optionalHeader = fileHeader + 20;
    if (!fieldAt(file, optionalHeader, optionalMagic)) return false;
    // PE32+ (0x20b) and PE32 (0x10b) differ in where the data directories start.
    const uint64_t countAt = optionalMagic == 0x20b ? 108 : 92;
    uint32_t directoryCount = 0;
    if (optionalHeaderSize < countAt + 4 || !fieldAt(file, optionalHeader + countAt, directoryCount)) return false;
    if (directoryCount < 2 || optionalHeaderSize < countAt + 4 + 2 * 8) return true;  // no import directory
    uint32_t importAddress = 0;
    // The import directory is the second entry of 8 bytes after the 4-byte count, so in PE32+ its
    // address is at 108 + 4 + 8 = 120.
    if (!fieldAt(file, optionalHeader + countAt + 4 + 8, importAddress)) return false;
    if (importAddress == 0) return true;

    std::vector<Section> sections;
    const uint64_t table = optionalHeader + optionalHeaderSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t entry = table + static_cast<uint64_t>(i) * 40;
        Section section{};
        if (!fieldAt(file, entry + 8, section.virtualSize) || !fieldAt(file, entry + 12, section.virtualAddress) ||
            !fieldAt(file, entry + 16, section.rawSize) || !fieldAt(file, entry + 20, section.rawOffset)) {
            return false;
        }
        sections.push_back(section);
    }
    uint64_t descriptor = 0;
    if (!fileOffsetOf(sections, importAddress, descriptor)) return false;
    // Descriptors of 20 bytes, the name's address at byte 12, until one of zeros.
    for (int i = 0; i < kMostImports; ++i, descriptor += 20) {
        uint8_t zeros[20] = {};
        uint8_t bytes[20];
        if (!readAt(file, descriptor, bytes, sizeof bytes)) return false;
        if (std::memcmp(bytes, zeros, sizeof bytes) == 0) return true;
        uint32_t nameAddress = 0;
        uint64_t nameOffset = 0;
        // The name is given by its address in memory too, so it needs the same translation through
        // the sections.
        if (!fieldAt(file, descriptor + 12, nameAddress) || !fileOffsetOf(sections, nameAddress, nameOffset)) return false;
        std::string name;
        // Read byte by byte, since the length is not known and a fixed-size read could run past
        // the end of the file.
        for (std::size_t k = 0; k < kLongestName; ++k) {
            char c = 0;
            if (!readAt(file, nameOffset + k, &c, 1)) return false;
            if (c == '\0') break;
            name += c;
        }
        names.push_back(name);
    }
    return true;
}
