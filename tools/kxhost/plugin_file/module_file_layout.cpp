#include "module_file_layout.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "elf_headers.h"
#include "pe_headers.h"

namespace {

// The machine this kxhost is built for, in the file formats' own numbers:
// a plug-in file for another processor cannot be loaded here, and saying
// so beats the loader's "No such file or directory".
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr uint16_t kElfMachineHere = 183;
constexpr uint16_t kPeMachineHere = 0xaa64;
constexpr const char* kMachineHere = "aarch64";
#else
constexpr uint16_t kElfMachineHere = 62;
constexpr uint16_t kPeMachineHere = 0x8664;
constexpr const char* kMachineHere = "x86-64";
#endif

std::string elfMachineName(uint16_t machine)
{
    switch (machine) {
    case 3:
        return "32-bit x86";
    case 8:
        return "MIPS";
    case 20:
        return "32-bit PowerPC";
    case 21:
        return "64-bit PowerPC";
    case 22:
        return "IBM Z";
    case 40:
        return "32-bit ARM";
    case 62:
        return "x86-64";
    case 183:
        return "aarch64";
    case 243:
        return "RISC-V";
    case 258:
        return "LoongArch";
    default:
        return "ELF machine " + std::to_string(machine);
    }
}

std::string peMachineName(uint16_t machine)
{
    switch (machine) {
    case 0x014c:
        return "32-bit x86";
    case 0x01c4:
        return "32-bit ARM";
    case 0x8664:
        return "x86-64";
    case 0xaa64:
        return "aarch64";
    case 0xa641:
        return "ARM64EC";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "PE machine 0x%04x", machine);
        return text;
    }
    }
}

// offset + length <= size, without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    // Subtracting after the first test cannot go below zero, while offset + length could wrap: for
    // offset 2^64 - 1 and length 2 the sum would be 1 and look small. A range of length 0 at the
    // very end of the file passes.
    return offset <= size && length <= size - offset;
}

// "X ends at byte E but the file has N bytes", or where the end is not a
// number at all (offset + length past 2^64), where X starts.
std::string cutShort(const std::string& what, uint64_t offset, uint64_t length, uint64_t size)
{
    const std::string prefix = "damaged or truncated file: " + what;
    const std::string file = " but the file has " + std::to_string(size) + " bytes";
    // For offset 4096, length 8192 and a file of 10000 bytes the text says "ends at byte 12288 but
    // the file has 10000 bytes". The overflow test has to come before the sum is formed below.
    if (length > UINT64_MAX - offset) return prefix + " starts at byte " + std::to_string(offset) + file;
    return prefix + " ends at byte " + std::to_string(offset + length) + file;
}

// Little-endian fields of a header read into memory.
template <typename T>
T fieldAt(const uint8_t* bytes, std::size_t offset)
{
    // Copying avoids reading through a misaligned pointer. The value takes the byte order of the
    // machine running this, and nothing here checks the buffer, so it must hold at least offset +
    // sizeof(T) bytes.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

bool readRange(const ModuleFileReader& file, uint64_t offset, void* out, std::size_t length, std::string& error)
{
    if (file.read(file.context, offset, out, length)) return true;
    error = "cannot read bytes " + std::to_string(offset) + " to " + std::to_string(offset + length) + " of it";
    return false;
}

// The loader reads the dynamic section until its DT_NULL entry: without
// one, it reads on into whatever follows.
bool checkDynamicEnd(const ModuleFileReader& file, uint64_t offset, uint64_t length, std::string& error)
{
    if (!within(offset, length, file.size)) {
        error = cutShort("the dynamic section", offset, length, file.size);
        return false;
    }
    constexpr uint64_t kLargestDynamicSection = 1 << 20;
    // Each entry costs one read, so this limit of 1 MiB keeps the walk to at most 65536 reads,
    // whatever length the header claims.
    if (length > kLargestDynamicSection) {
        error = "damaged file: a dynamic section of " + std::to_string(length) + " bytes";
        return false;
    }
    constexpr std::size_t kEntrySize = 16;
    // Entries are 16 bytes with the tag in the first 8, so the value half is not read. A remainder
    // shorter than an entry is passed over: with length 40, the tags at 0 and 16 are looked at and
    // the last 8 bytes are not.
    for (uint64_t at = 0; at + kEntrySize <= length; at += kEntrySize) {
        uint8_t tag[8];
        if (!readRange(file, offset + at, tag, sizeof tag, error)) return false;
        if (fieldAt<uint64_t>(tag, 0) == 0) return true;
    }
    error = "damaged file: the dynamic section has no DT_NULL end";
    return false;
}

bool checkElf(const ModuleFileReader& file, std::string& error)
{
    constexpr std::size_t kHeaderSize = kElfHeaderSize;
    constexpr std::size_t kProgramHeaderSize = kElfProgramHeaderSize;
    const uint64_t size = file.size;
    uint8_t header[kHeaderSize] = {0};
    // The machine field sits at the same offset in 32- and 64-bit files.
    if (size < 20) {
        error = cutShort("the ELF header", 0, kHeaderSize, size);
        return false;
    }
    if (!readRange(file, 0, header, size < kHeaderSize ? static_cast<std::size_t>(size) : kHeaderSize, error)) {
        return false;
    }
    const bool bigEndian = header[5] == 2;
    const uint16_t machine = bigEndian ? static_cast<uint16_t>(header[18] << 8 | header[19])
                                       : static_cast<uint16_t>(header[18] | header[19] << 8);
    if (machine != kElfMachineHere) {
        error = "built for " + elfMachineName(machine) + ", not for " + kMachineHere;
        return false;
    }
    if (header[4] != 2 || header[5] != 1) {
        error = "not a 64-bit little-endian ELF file";
        return false;
    }
    if (size < kHeaderSize) {
        error = cutShort("the ELF header", 0, kHeaderSize, size);
        return false;
    }
    const ElfHeader elf = decodeElfHeader(header);
    const uint64_t tableOffset = elf.programHeaderOffset;
    const uint16_t entrySize = elf.programHeaderSize;
    const uint16_t entries = elf.programHeaderCount;
    if (entries > 0 && entrySize < kProgramHeaderSize) {
        error = "damaged file: ELF program headers of " + std::to_string(entrySize) + " bytes, expected " +
                std::to_string(kProgramHeaderSize);
        return false;
    }
    const uint64_t tableSize = static_cast<uint64_t>(entrySize) * entries;
    if (!within(tableOffset, tableSize, size)) {
        error = cutShort("the ELF program header table", tableOffset, tableSize, size);
        return false;
    }
    for (uint16_t i = 0; i < entries; ++i) {
        uint8_t entry[kProgramHeaderSize];
        if (!readRange(file, tableOffset + static_cast<uint64_t>(i) * entrySize, entry, sizeof entry, error)) {
            return false;
        }
        const ElfProgramHeader segment = decodeElfProgramHeader(entry);
        if (segment.type == kElfLoadableSegment && !within(segment.offset, segment.fileSize, size)) {
            error = cutShort("loadable segment " + std::to_string(i), segment.offset, segment.fileSize, size);
            return false;
        }
        if (segment.type == kElfDynamicSegment && !checkDynamicEnd(file, segment.offset, segment.fileSize, error)) {
            return false;
        }
    }
    return true;
}

// A step of the PE headers' reading that stopped, in this check's words.
bool peStepFailed(const PeProblem& problem, const std::string& what, uint64_t size, std::string& error)
{
    switch (problem.kind) {
    case PeProblem::kOutsideFile:
        error = cutShort(what, problem.offset, problem.length, size);
        break;
    case PeProblem::kNoSignature:
        error = "not a PE file (an MZ header without the PE signature)";
        break;
    case PeProblem::kUnreadable:
    case PeProblem::kNone:
        error = "cannot read bytes " + std::to_string(problem.offset) + " to " +
                std::to_string(problem.offset + problem.length) + " of it";
        break;
    }
    return false;
}

bool checkPe(const ModuleFileReader& file, std::string& error)
{
    const uint64_t size = file.size;
    if (size < kPeDosHeaderSize) {
        error = cutShort("the DOS header", 0, kPeDosHeaderSize, size);
        return false;
    }
    PeProblem problem;
    PeFileHeader header;
    if (!readPeFileHeader(file, header, problem)) return peStepFailed(problem, "the PE header", size, error);
    if (header.machine != kPeMachineHere) {
        error = "built for " + peMachineName(header.machine) + ", not for " + kMachineHere;
        return false;
    }
    PeOptionalHeader optional;
    if (!readPeOptionalHeader(file, header, optional, problem)) {
        return peStepFailed(problem, "the PE optional header", size, error);
    }
    if (optional.headersSize > size) {
        error = cutShort("the PE headers", 0, optional.headersSize, size);
        return false;
    }
    std::vector<PeSectionHeader> sections;
    if (!readPeSectionTable(file, header, sections, problem)) {
        return peStepFailed(problem, "the PE section table", size, error);
    }
    for (const PeSectionHeader& section : sections) {
        if (section.rawSize > 0 && !within(section.rawOffset, section.rawSize, size)) {
            error = cutShort("section " + section.name, section.rawOffset, section.rawSize, size);
            return false;
        }
    }
    return true;
}

struct MemoryBytes {
    const uint8_t* bytes;
};

// Copies without a bounds test and cannot fail; the checks above compare each range with the
// file's length before they read.
bool readMemory(void* context, uint64_t offset, void* out, std::size_t length)
{
    std::memcpy(out, static_cast<MemoryBytes*>(context)->bytes + offset, length);
    return true;
}

}  // namespace

bool checkModuleFileLayout(const ModuleFileReader& file, std::string& error)
{
    uint8_t magic[4] = {0};
    const std::size_t magicLength = file.size < sizeof magic ? static_cast<std::size_t>(file.size) : sizeof magic;
    if (!readRange(file, 0, magic, magicLength, error)) return false;
    if (magicLength >= 4 && std::memcmp(magic,
                                        "\x7f"
                                        "ELF",
                                        4) == 0)
        return checkElf(file, error);
    if (magicLength >= 2 && magic[0] == 'M' && magic[1] == 'Z') return checkPe(file, error);
    return true;
}

bool checkModuleFileLayout(const uint8_t* bytes, std::size_t size, std::string& error)
{
    MemoryBytes memory{bytes};
    ModuleFileReader reader;
    reader.size = size;
    reader.read = readMemory;
    reader.context = &memory;
    return checkModuleFileLayout(reader, error);
}
