// The layout check before a plug-in file reaches the loader, at each of
// its bounds: every range it needs ends at the file's last byte at most,
// and a range that ends one byte later is refused with a reason naming it.
// On ELF and PE images made here, in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module_file_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr uint16_t kElfMachine = 183;
constexpr uint16_t kPeMachine = 0xaa64;
#else
constexpr uint16_t kElfMachine = 62;
constexpr uint16_t kPeMachine = 0x8664;
#endif

void put(Bytes& bytes, std::size_t offset, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Segment {
    uint32_t type;
    uint64_t offset;
    uint64_t fileSize;
};

// A 64-bit little-endian ELF header, its program header table right after
// it (entries of `entrySize` bytes), then zeros up to `size` bytes.
Bytes elf(std::size_t size, const std::vector<Segment>& segments, uint16_t entrySize = 56)
{
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(),
                "\x7f"
                "ELF",
                4);
    bytes[4] = 2;
    bytes[5] = 1;
    put(bytes, 18, kElfMachine, 2);
    put(bytes, 32, 64, 8);
    put(bytes, 54, entrySize, 2);
    put(bytes, 56, segments.size(), 2);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t at = 64 + i * entrySize;
        put(bytes, at, segments[i].type, 4);
        put(bytes, at + 8, segments[i].offset, 8);
        put(bytes, at + 32, segments[i].fileSize, 8);
    }
    return bytes;
}

// A DOS header, the PE headers at 0x40, an optional header of 240 bytes
// whose SizeOfHeaders is `headersSize`, one section table entry of raw data
// [rawOffset, rawOffset + rawSize), zeros up to `size` bytes.
constexpr std::size_t kOptional = 0x40 + 24;
constexpr std::size_t kSection = kOptional + 240;
constexpr std::size_t kPeHeadersEnd = kSection + 40;

Bytes pe(std::size_t size, uint32_t rawOffset, uint32_t rawSize, uint32_t headersSize = kPeHeadersEnd)
{
    Bytes bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    if (size < kPeHeadersEnd) {
        if (size >= 0x40) put(bytes, 0x3c, 0x40, 4);
        if (size >= 0x40 + 6) {
            std::memcpy(bytes.data() + 0x40, "PE\0\0", 4);
            put(bytes, 0x44, kPeMachine, 2);
        }
        return bytes;
    }
    put(bytes, 0x3c, 0x40, 4);
    std::memcpy(bytes.data() + 0x40, "PE\0\0", 4);
    put(bytes, 0x44, kPeMachine, 2);
    put(bytes, 0x46, 1, 2);
    put(bytes, 0x54, 240, 2);
    put(bytes, kOptional, 0x20b, 2);
    put(bytes, kOptional + 60, headersSize, 4);
    put(bytes, kOptional + 108, 16, 4);
    std::memcpy(bytes.data() + kSection, ".text", 5);
    put(bytes, kSection + 16, rawSize, 4);
    put(bytes, kSection + 20, rawOffset, 4);
    return bytes;
}

// A dynamic section of `entries` 16-byte entries at 0x200 whose tags are
// all 1 but for a DT_NULL at `nullAt` (none if past the end), its segment
// `length` bytes long.
Bytes withDynamic(std::size_t length, std::size_t nullAt, std::size_t fileSize = 0)
{
    Bytes bytes = elf(fileSize != 0 ? fileSize : 0x200 + length, {{2, 0x200, length}});
    for (std::size_t at = 0; at + 8 <= length; at += 16) put(bytes, 0x200 + at, at / 16 == nullAt ? 0 : 1, 8);
    return bytes;
}

TEST(ModuleFileLayout, EachRangeMayEndAtTheFilesLastByteAndNoFurther)
{
    const std::size_t mib = std::size_t{1} << 20;
    const struct {
        const char* what;
        Bytes file;
        const char* error;  // empty: passes
    } cases[] = {
        // What the file starts with.
        {"one byte", Bytes{'M'}, ""},
        {"MZ alone", Bytes{'M', 'Z'}, "the DOS header ends at byte 64 but the file has 2 bytes"},
        {"three bytes of the ELF magic", Bytes{0x7f, 'E', 'L'}, ""},
        {"the ELF magic alone", Bytes{0x7f, 'E', 'L', 'F'}, "the ELF header ends at byte 64 but the file has 4 bytes"},
        // The ELF header.
        {"an ELF header of 63 bytes",
         [] {
             Bytes b = elf(64, {});
             b.resize(63);
             return b;
         }(),
         "the ELF header ends at byte 64 but the file has 63 bytes"},
        {"an ELF header of 64 bytes, no program headers", elf(64, {}), ""},
        {"19 bytes, too few to hold the machine",
         [] {
             Bytes b = elf(64, {});
             b.resize(19);
             return b;
         }(),
         "the ELF header ends at byte 64 but the file has 19 bytes"},
        {"20 bytes, another machine",
         [] {
             Bytes b = elf(64, {});
             put(b, 18, 40, 2);
             b.resize(20);
             return b;
         }(),
         "built for "},
        // The program header table.
        {"a table ending at the file's end", elf(64 + 56, {{6, 0, 0}}), ""},
        {"a table a byte past it", elf(64 + 55, {{6, 0, 0}}),
         "the ELF program header table ends at byte 120 but the file has 119 bytes"},
        {"entries of 55 bytes", elf(64 + 56, {{6, 0, 0}}, 55), "ELF program headers of 55 bytes, expected 56"},
        {"entries of 64 bytes", elf(64 + 64, {{6, 0, 0}}, 64), ""},
        // A loadable segment.
        {"a segment ending at the file's last byte", elf(0x300, {{1, 0x200, 0x100}}), ""},
        {"a segment ending a byte past it", elf(0x300, {{1, 0x200, 0x101}}),
         "loadable segment 0 ends at byte 769 but the file has 768 bytes"},
        {"an empty segment at the file's end", elf(0x300, {{1, 0x300, 0}}), ""},
        {"an empty segment a byte past it", elf(0x300, {{1, 0x301, 0}}),
         "loadable segment 0 ends at byte 769 but the file has 768 bytes"},
        {"the second segment past the end", elf(0x300, {{1, 0, 0x300}, {1, 0x200, 0x101}}), "loadable segment 1 ends"},
        {"a segment of another type past the end", elf(0x300, {{6, 0x200, 0x101}}), ""},
        // The dynamic section.
        {"DT_NULL in the last entry", withDynamic(64, 3), ""},
        {"DT_NULL in the first of one", withDynamic(16, 0), ""},
        {"no DT_NULL", withDynamic(64, 4), "the dynamic section has no DT_NULL end"},
        {"DT_NULL in an entry the section does not hold whole", withDynamic(56, 3),
         "the dynamic section has no DT_NULL end"},
        {"a dynamic section ending a byte past the file", withDynamic(64, 3, 0x200 + 63),
         "the dynamic section ends at byte 576 but the file has 575 bytes"},
        {"a dynamic section of 1 MiB", withDynamic(mib, mib / 16 - 1), ""},
        {"a dynamic section of 1 MiB and a byte", withDynamic(mib + 1, mib / 16 - 1),
         "a dynamic section of 1048577 bytes"},
        // PE.
        {"PE: the DOS header alone, of 63 bytes", pe(63, 0, 0),
         "the DOS header ends at byte 64 but the file has 63 bytes"},
        {"PE: the file header a byte short", pe(0x40 + 23, 0, 0),
         "the PE header ends at byte 88 but the file has 87 bytes"},
        {"PE: the optional header a byte short",
         [] {
             Bytes b = pe(kPeHeadersEnd, 0, 0);
             b.resize(kSection - 1);
             return b;
         }(),
         "the PE optional header ends at byte 328 but the file has 327 bytes"},
        {"PE: the section table a byte short",
         [] {
             Bytes b = pe(kPeHeadersEnd, 0, 0);
             put(b, kOptional + 60, 0, 4);
             b.resize(kPeHeadersEnd - 1);
             return b;
         }(),
         "the PE section table ends at byte 368 but the file has 367 bytes"},
        {"PE: headers and table ending at the file's end", pe(kPeHeadersEnd, 0, 0), ""},
        {"PE: SizeOfHeaders a byte past the file", pe(kPeHeadersEnd, 0, 0, kPeHeadersEnd + 1),
         "the PE headers ends at byte 369 but the file has 368 bytes"},
        {"PE: raw data ending at the file's last byte", pe(0x400, 0x200, 0x200), ""},
        {"PE: raw data ending a byte past it", pe(0x400, 0x200, 0x201),
         "section .text ends at byte 1025 but the file has 1024 bytes"},
        {"PE: raw data starting past the end", pe(0x400, 0x401, 1), "section .text ends at byte 1026"},
        {"PE: no raw data, its offset past the end", pe(0x400, 0x800, 0), ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const bool passed = checkModuleFileLayout(c.file.data(), c.file.size(), error);
        EXPECT_EQ(passed, c.error[0] == '\0') << c.what << ": " << error;
        if (c.error[0] != '\0') {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

// A file for another machine is named by that machine, in the words a
// user knows, for every machine the messages name, and by its number
// otherwise.
TEST(ModuleFileLayout, NamesTheMachineAFileIsBuiltFor)
{
    const std::string here = kElfMachine == 62 ? "x86-64" : "aarch64";
    const struct {
        uint16_t machine;
        const char* name;
    } elfMachines[] = {{3, "32-bit x86"}, {8, "MIPS"},        {20, "32-bit PowerPC"}, {21, "64-bit PowerPC"},
                       {22, "IBM Z"},     {40, "32-bit ARM"}, {62, "x86-64"},         {183, "aarch64"},
                       {243, "RISC-V"},   {258, "LoongArch"}, {41, "ELF machine 41"}};
    for (const auto& m : elfMachines) {
        if (m.machine == kElfMachine) continue;
        Bytes b = elf(64, {});
        put(b, 18, m.machine, 2);
        std::string error;
        EXPECT_FALSE(checkModuleFileLayout(b.data(), b.size(), error)) << m.name;
        EXPECT_EQ(error, std::string("built for ") + m.name + ", not for " + here);
    }
    const struct {
        uint16_t machine;
        const char* name;
    } peMachines[] = {{0x014c, "32-bit x86"}, {0x01c4, "32-bit ARM"}, {0x8664, "x86-64"},
                      {0xaa64, "aarch64"},    {0xa641, "ARM64EC"},    {0x01c5, "PE machine 0x01c5"}};
    for (const auto& m : peMachines) {
        if (m.machine == kPeMachine) continue;
        Bytes b = pe(kPeHeadersEnd, 0, 0);
        put(b, 0x44, m.machine, 2);
        std::string error;
        EXPECT_FALSE(checkModuleFileLayout(b.data(), b.size(), error)) << m.name;
        EXPECT_EQ(error, std::string("built for ") + m.name + ", not for " + here);
    }
}

}  // namespace
