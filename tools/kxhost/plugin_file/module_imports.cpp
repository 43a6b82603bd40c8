/*
 * Lists the library names in a PE file's import directory. listImportedLibraries checks the "MZ"
 * magic, lets the pe_headers functions read the headers and the section table, then walks the
 * import descriptors, turning each name's relative virtual address into a file offset. Reads of
 * its own go through readAt, which keeps them within the file's size.
 */
#include "module_imports.h"

#include <cstdint>
#include <cstring>

#include "pe_headers.h"

namespace {

bool readAt(const ModuleFileReader& file, uint64_t offset, void* out, std::size_t length)
{
    // The order matters: once offset is known to be at most the size, the subtraction cannot wrap.
    // With a size of 100 and an offset of 98, a length of 4 is refused because only 2 bytes
    // remain.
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
    // Goes from the last byte to the first: the bytes 4d 5a give 0x5a, then 0x5a4d, the value
    // compared with dosMagic below.
    for (std::size_t i = sizeof(Field); i > 0; --i) assembled = (assembled << 8) | bytes[i - 1];
    value = static_cast<Field>(assembled);
    return true;
}

constexpr int kMostImports = 4096;
constexpr std::size_t kLongestName = 512;

}  // namespace

bool listImportedLibraries(const ModuleFileReader& file, std::vector<std::string>& names)
{
    names.clear();
    uint16_t dosMagic = 0;
    if (!fieldAt(file, 0, dosMagic) || dosMagic != 0x5a4d) return false;
    PeProblem problem;
    PeFileHeader header;
    PeOptionalHeader optional;
    if (!readPeFileHeader(file, header, problem) || !readPeOptionalHeader(file, header, optional, problem)) {
        return false;
    }
    // Too short a header to hold the directory count is a failure, whereas an import address of 0
    // below is a valid file without imports.
    if (!optional.counted) return false;
    const uint32_t importAddress = optional.directory(1).address;
    if (importAddress == 0) return true;  // no import directory

    std::vector<PeSectionHeader> sections;
    if (!readPeSectionTable(file, header, sections, problem)) return false;
    uint64_t descriptor = 0;
    if (!peFileOffsetOf(sections, importAddress, descriptor)) return false;
    // Descriptors of 20 bytes, the name's address at byte 12, until one of zeros.
    for (int i = 0; i < kMostImports; ++i, descriptor += 20) {
        uint8_t zeros[20] = {};
        uint8_t bytes[20];
        if (!readAt(file, descriptor, bytes, sizeof bytes)) return false;
        if (std::memcmp(bytes, zeros, sizeof bytes) == 0) return true;
        uint32_t nameAddress = 0;
        uint64_t nameOffset = 0;
        if (!fieldAt(file, descriptor + 12, nameAddress) || !peFileOffsetOf(sections, nameAddress, nameOffset))
            return false;
        std::string name;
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
