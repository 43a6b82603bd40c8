#include "module_file_layout.h"

#include <cstring>

namespace {

// Little-endian fields read through memcpy: the file's bytes have no
// alignment, and a field past the end is never read (callers check first).
template <typename T>
T fieldAt(const uint8_t* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// offset + length <= size, without overflow.
bool within(uint64_t offset, uint64_t length, std::size_t size)
{
    return offset <= size && length <= size - offset;
}

std::string cutShort(const char* what, uint64_t end, std::size_t size)
{
    return std::string("damaged or truncated file: ") + what + " ends at byte " + std::to_string(end) +
           " but the file has " + std::to_string(size) + " bytes";
}

bool checkElf(const uint8_t* bytes, std::size_t size, std::string& error)
{
    constexpr std::size_t kHeaderSize = 64;
    if (size < kHeaderSize) {
        error = cutShort("the ELF header", kHeaderSize, size);
        return false;
    }
    if (bytes[4] != 2 || bytes[5] != 1) {
        error = "not a 64-bit little-endian ELF file";
        return false;
    }
    const uint64_t tableOffset = fieldAt<uint64_t>(bytes, 32);
    const uint16_t entrySize = fieldAt<uint16_t>(bytes, 54);
    const uint16_t entries = fieldAt<uint16_t>(bytes, 56);
    if (entries > 0 && entrySize < 56) {
        error = "damaged file: ELF program headers of " + std::to_string(entrySize) + " bytes";
        return false;
    }
    const uint64_t tableSize = static_cast<uint64_t>(entrySize) * entries;
    if (!within(tableOffset, tableSize, size)) {
        error = cutShort("the ELF program header table", tableOffset + tableSize, size);
        return false;
    }
    for (uint16_t i = 0; i < entries; ++i) {
        const std::size_t header = static_cast<std::size_t>(tableOffset) + static_cast<std::size_t>(i) * entrySize;
        constexpr uint32_t kLoadable = 1;
        if (fieldAt<uint32_t>(bytes, header) != kLoadable) continue;
        const uint64_t offset = fieldAt<uint64_t>(bytes, header + 8);
        const uint64_t fileSize = fieldAt<uint64_t>(bytes, header + 32);
        if (!within(offset, fileSize, size)) {
            error = cutShort(("loadable segment " + std::to_string(i)).c_str(), offset + fileSize, size);
            return false;
        }
    }
    return true;
}

bool checkPe(const uint8_t* bytes, std::size_t size, std::string& error)
{
    constexpr std::size_t kDosHeaderSize = 64;
    if (size < kDosHeaderSize) {
        error = cutShort("the DOS header", kDosHeaderSize, size);
        return false;
    }
    const uint32_t peOffset = fieldAt<uint32_t>(bytes, 0x3c);
    constexpr std::size_t kSignatureAndFileHeader = 4 + 20;
    if (!within(peOffset, kSignatureAndFileHeader, size)) {
        error = cutShort("the PE header", static_cast<uint64_t>(peOffset) + kSignatureAndFileHeader, size);
        return false;
    }
    if (std::memcmp(bytes + peOffset, "PE\0\0", 4) != 0) {
        error = "not a PE file (an MZ header without the PE signature)";
        return false;
    }
    const uint16_t sections = fieldAt<uint16_t>(bytes, peOffset + 6);
    const uint16_t optionalHeaderSize = fieldAt<uint16_t>(bytes, peOffset + 20);
    const uint64_t optionalHeader = static_cast<uint64_t>(peOffset) + kSignatureAndFileHeader;
    if (!within(optionalHeader, optionalHeaderSize, size)) {
        error = cutShort("the PE optional header", optionalHeader + optionalHeaderSize, size);
        return false;
    }
    // SizeOfHeaders sits at the same offset in PE32 and PE32+ headers.
    constexpr std::size_t kSizeOfHeadersAt = 60;
    if (optionalHeaderSize >= kSizeOfHeadersAt + 4) {
        const uint32_t headersSize = fieldAt<uint32_t>(bytes, static_cast<std::size_t>(optionalHeader) + kSizeOfHeadersAt);
        if (headersSize > size) {
            error = cutShort("the PE headers", headersSize, size);
            return false;
        }
    }
    constexpr std::size_t kSectionHeaderSize = 40;
    const uint64_t table = optionalHeader + optionalHeaderSize;
    const uint64_t tableSize = static_cast<uint64_t>(sections) * kSectionHeaderSize;
    if (!within(table, tableSize, size)) {
        error = cutShort("the PE section table", table + tableSize, size);
        return false;
    }
    for (uint16_t i = 0; i < sections; ++i) {
        const std::size_t header = static_cast<std::size_t>(table) + static_cast<std::size_t>(i) * kSectionHeaderSize;
        const uint32_t rawSize = fieldAt<uint32_t>(bytes, header + 16);
        const uint32_t rawOffset = fieldAt<uint32_t>(bytes, header + 20);
        if (rawSize > 0 && !within(rawOffset, rawSize, size)) {
            char name[9] = {0};
            std::memcpy(name, bytes + header, 8);
            error = cutShort(("section " + std::string(name)).c_str(), static_cast<uint64_t>(rawOffset) + rawSize, size);
            return false;
        }
    }
    return true;
}

} // namespace

bool checkModuleFileLayout(const uint8_t* bytes, std::size_t size, std::string& error)
{
    if (size >= 4 && std::memcmp(bytes, "\x7f" "ELF", 4) == 0) return checkElf(bytes, size, error);
    if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return checkPe(bytes, size, error);
    return true;
}
