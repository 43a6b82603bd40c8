/*
 * Decodes PE headers from a file in steps that build on each other: readPeFileHeader finds the
 * signature and the file header, whose fields then tell the other readers where the optional
 * header and the section table lie. Reads go through readRange, which checks the range against the
 * file's size and fills a PeProblem on failure. peFileOffsetOf uses the finished section table to
 * turn an address in the loaded image into a place in the file.
 */
#include "pe_headers.h"

namespace {

// offset + length <= size, without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

bool readRange(const ModuleFileReader& file, uint64_t offset, void* out, std::size_t length, PeProblem& problem)
{
    // Filled in before the check, so that both failures carry the range; only the kind changes
    // when the read itself fails, and success clears it all.
    problem = PeProblem{PeProblem::kOutsideFile, offset, length};
    if (!within(offset, length, file.size)) return false;
    // An empty range never reaches the reader. An optional header of size 0 depends on this, as
    // its buffer may then have a null address.
    if (length > 0 && !file.read(file.context, offset, out, length)) {
        problem.kind = PeProblem::kUnreadable;
        return false;
    }
    problem = PeProblem{};
    return true;
}

uint16_t u16(const uint8_t* bytes, std::size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t u32(const uint8_t* bytes, std::size_t at)
{
    // Widens both halves to 32 bits before the shift: the bytes 80 00 00 00 give 0x0080 and
    // 0x0000, so 0x80.
    return uint32_t{u16(bytes, at)} | uint32_t{u16(bytes, at + 2)} << 16;
}

// The optional header's fields, at the same place in PE32 and PE32+ files
// but for the data directories, which PE32+ moves down by its wider fields.
constexpr std::size_t kEntryPointAt = 16;
constexpr std::size_t kHeadersSizeAt = 60;
constexpr std::size_t kDllCharacteristicsAt = 70;
constexpr std::size_t kDirectoryCountAt32 = 92;
constexpr std::size_t kDirectoryCountAt64 = 108;
constexpr std::size_t kDirectorySize = 8;

}  // namespace

bool readPeFileHeader(const ModuleFileReader& file, PeFileHeader& header, PeProblem& problem)
{
    header = PeFileHeader{};
    uint8_t dos[kPeDosHeaderSize];
    if (!readRange(file, 0, dos, sizeof dos, problem)) return false;
    // This offset comes from the file and may be anything; the next readRange refuses one that
    // leads outside the file.
    header.signatureOffset = u32(dos, 0x3c);
    uint8_t bytes[kPeSignatureAndFileHeaderSize];
    if (!readRange(file, header.signatureOffset, bytes, sizeof bytes, problem)) return false;
    if (bytes[0] != 'P' || bytes[1] != 'E' || bytes[2] != 0 || bytes[3] != 0) {
        problem = PeProblem{PeProblem::kNoSignature, header.signatureOffset, 4};
        return false;
    }
    header.machine = u16(bytes, 4);
    header.sectionCount = u16(bytes, 6);
    header.timeDateStamp = u32(bytes, 8);
    header.optionalHeaderSize = u16(bytes, 20);
    header.characteristics = u16(bytes, 22);
    return true;
}

bool readPeOptionalHeader(const ModuleFileReader& file, const PeFileHeader& header, PeOptionalHeader& optional,
                          PeProblem& problem)
{
    optional = PeOptionalHeader{};
    const std::size_t size = header.optionalHeaderSize;
    // The size is a 16-bit field, so a damaged file can ask for no more than 65535 bytes here.
    std::vector<uint8_t> bytes(size);
    if (!readRange(file, header.optionalHeaderOffset(), bytes.data(), size, problem)) return false;
    const uint8_t* at = bytes.data();
    if (size >= 2) optional.magic = u16(at, 0);
    if (size >= kEntryPointAt + 4) optional.entryPoint = u32(at, kEntryPointAt);
    if (size >= kHeadersSizeAt + 4) optional.headersSize = u32(at, kHeadersSizeAt);
    if (size >= kDllCharacteristicsAt + 2) optional.dllCharacteristics = u16(at, kDllCharacteristicsAt);
    // Any magic other than the PE32+ one is read with the PE32 layout; judging the magic is left
    // to the caller.
    const std::size_t countAt = optional.magic == kPeOptionalMagic64 ? kDirectoryCountAt64 : kDirectoryCountAt32;
    if (size < countAt + 4) return true;
    optional.counted = true;
    optional.directoryCount = u32(at, countAt);
    const std::size_t first = countAt + 4;
    // Two limits hold: the count the file claims and the bytes the header has. A PE32+ header of
    // 240 bytes has its directories from byte 112, room for (240 - 112) / 8 = 16, so even a
    // claimed count of 0xffffffff gives 16.
    for (std::size_t i = 0; i < optional.directoryCount && first + kDirectorySize * (i + 1) <= size; ++i) {
        optional.directories.push_back({u32(at, first + kDirectorySize * i), u32(at, first + kDirectorySize * i + 4)});
    }
    return true;
}

bool readPeSectionHeader(const ModuleFileReader& file, const PeFileHeader& header, uint16_t index,
                         PeSectionHeader& section, PeProblem& problem)
{
    section = PeSectionHeader{};
    uint8_t bytes[kPeSectionHeaderSize];
    const uint64_t offset = header.sectionTableOffset() + uint64_t{index} * kPeSectionHeaderSize;
    if (!readRange(file, offset, bytes, sizeof bytes, problem)) return false;
    // A name that fills all 8 bytes has no terminator, so the loop is bounded by the count as well
    // as by a zero.
    for (std::size_t c = 0; c < 8 && bytes[c] != 0; ++c) section.name.push_back(static_cast<char>(bytes[c]));
    section.virtualSize = u32(bytes, 8);
    section.virtualAddress = u32(bytes, 12);
    section.rawSize = u32(bytes, 16);
    section.rawOffset = u32(bytes, 20);
    section.characteristics = u32(bytes, 36);
    return true;
}

bool readPeSectionTable(const ModuleFileReader& file, const PeFileHeader& header,
                        std::vector<PeSectionHeader>& sections, PeProblem& problem)
{
    sections.clear();
    const uint64_t tableSize = uint64_t{header.sectionCount} * kPeSectionHeaderSize;
    // Tests the table as a whole first, so that the problem names the full range and no section is
    // returned from a table that is cut off.
    if (!within(header.sectionTableOffset(), tableSize, file.size)) {
        problem = PeProblem{PeProblem::kOutsideFile, header.sectionTableOffset(), tableSize};
        return false;
    }
    for (uint16_t i = 0; i < header.sectionCount; ++i) {
        PeSectionHeader section;
        if (!readPeSectionHeader(file, header, i, section, problem)) return false;
        sections.push_back(section);
    }
    return true;
}

bool peFileOffsetOf(const std::vector<PeSectionHeader>& sections, uint32_t address, uint64_t& offset)
{
    for (const PeSectionHeader& section : sections) {
        // For a section at address 0x2000 with raw offset 0x800 and raw size 0x400, address 0x2010
        // gives 0x810, while 0x2400 is just past the raw data and matches nothing. The offset is
        // not compared with the file's size here; the read that uses it must do that.
        if (address >= section.virtualAddress && address - section.virtualAddress < section.rawSize) {
            offset = uint64_t{section.rawOffset} + (address - section.virtualAddress);
            return true;
        }
    }
    return false;
}
