// The PE header readers at each of their bounds: where an address lies in
// the file, which optional-header fields a short header holds, and the
// ranges that must lie within the file, each at the exact end and one byte
// past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pe_headers.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& bytes, std::size_t offset, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

bool readBytes(void* context, uint64_t offset, void* out, std::size_t length)
{
    const Bytes& bytes = *static_cast<const Bytes*>(context);
    std::memcpy(out, bytes.data() + offset, length);
    return true;
}

ModuleFileReader readerOf(const Bytes& bytes)
{
    ModuleFileReader reader;
    reader.size = bytes.size();
    reader.read = readBytes;
    reader.context = const_cast<Bytes*>(&bytes);
    return reader;
}

PeSectionHeader section(uint32_t address, uint32_t rawSize, uint32_t rawOffset)
{
    PeSectionHeader header;
    header.virtualAddress = address;
    header.virtualSize = rawSize;
    header.rawSize = rawSize;
    header.rawOffset = rawOffset;
    return header;
}

TEST(PeFileOffset, OnlyAddressesInsideASectionsRawDataLieInTheFile)
{
    const std::vector<PeSectionHeader> sections = {
        section(0x1000, 0x200, 0x400),
        section(0x3000, 0x100, 0x600),
        section(0x4000, 0, 0x700),  // no file bytes (zeros in memory only)
        section(0xffffff00u, 0x100, 0x800),
    };
    const struct {
        uint32_t address;
        bool inFile;
        uint64_t offset;
    } cases[] = {
        {0, false, 0},
        {0xfff, false, 0},      // before the first section
        {0x1000, true, 0x400},  // its first byte
        {0x11ff, true, 0x5ff},  // its last byte
        {0x1200, false, 0},     // one past it
        {0x2000, false, 0},     // between sections
        {0x2fff, false, 0},     // the byte before the second
        {0x3000, true, 0x600},
        {0x30ff, true, 0x6ff},
        {0x3100, false, 0},
        {0x4000, false, 0},  // a section of no raw bytes
        {0x4001, false, 0},
        {0xfffffeffu, false, 0},
        {0xffffff00u, true, 0x800},
        {0xffffffffu, true, 0x8ff},  // the last address of all
    };
    for (const auto& c : cases) {
        uint64_t offset = 0;
        EXPECT_EQ(peFileOffsetOf(sections, c.address, offset), c.inFile) << std::hex << c.address;
        if (c.inFile) {
            EXPECT_EQ(offset, c.offset) << std::hex << c.address;
        }
    }
    uint64_t offset = 0;
    EXPECT_FALSE(peFileOffsetOf({}, 0x1000, offset)) << "no sections";
}

// A DOS header pointing at 0x40, the PE signature there, and an optional
// header of `optionalSize` bytes full of 0xab but for its magic and its
// directory count, in a file that ends where the header does (plus
// `extra` bytes).
constexpr std::size_t kPe = 0x40;
constexpr std::size_t kOptional = kPe + 24;

Bytes peFile(uint16_t optionalSize, uint16_t magic, uint32_t directoryCount, std::size_t extra = 0)
{
    Bytes bytes(kOptional + optionalSize + extra, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put(bytes, 0x3c, kPe, 4);
    std::memcpy(bytes.data() + kPe, "PE\0\0", 4);
    put(bytes, kPe + 4, 0x8664, 2);
    put(bytes, kPe + 20, optionalSize, 2);
    for (std::size_t i = 0; i < optionalSize; ++i) bytes[kOptional + i] = 0xab;
    if (optionalSize >= 2) put(bytes, kOptional, magic, 2);
    const std::size_t countAt = magic == kPeOptionalMagic64 ? 108 : 92;
    if (optionalSize >= countAt + 4) put(bytes, kOptional + countAt, directoryCount, 4);
    return bytes;
}

TEST(PeOptionalHeader, AFieldIsReadOnlyWhereTheHeaderHoldsItWhole)
{
    const struct {
        const char* what;
        uint16_t size;
        uint16_t magic;
        uint32_t count;
        bool entryPoint, headersSize, dllCharacteristics, counted;
        std::size_t directories;
    } cases[] = {
        {"no optional header", 0, kPeOptionalMagic64, 0, false, false, false, false, 0},
        {"the magic alone", 2, kPeOptionalMagic64, 0, false, false, false, false, 0},
        {"one byte short of the entry point", 19, kPeOptionalMagic64, 0, false, false, false, false, 0},
        {"up to the entry point", 20, kPeOptionalMagic64, 0, true, false, false, false, 0},
        {"one byte short of SizeOfHeaders", 63, kPeOptionalMagic64, 0, true, false, false, false, 0},
        {"up to SizeOfHeaders", 64, kPeOptionalMagic64, 0, true, true, false, false, 0},
        {"one byte short of DllCharacteristics", 71, kPeOptionalMagic64, 0, true, true, false, false, 0},
        {"up to DllCharacteristics", 72, kPeOptionalMagic64, 0, true, true, true, false, 0},
        {"PE32+, one byte short of the count", 111, kPeOptionalMagic64, 0, true, true, true, false, 0},
        {"PE32+, up to the count", 112, kPeOptionalMagic64, 16, true, true, true, true, 0},
        {"PE32+, one byte short of a directory", 119, kPeOptionalMagic64, 16, true, true, true, true, 0},
        {"PE32+, one directory", 120, kPeOptionalMagic64, 16, true, true, true, true, 1},
        {"PE32+, room for 16, 16 counted", 240, kPeOptionalMagic64, 16, true, true, true, true, 16},
        {"PE32+, room for 16, 2 counted", 240, kPeOptionalMagic64, 2, true, true, true, true, 2},
        {"PE32+, room for 16, none counted", 240, kPeOptionalMagic64, 0, true, true, true, true, 0},
        {"PE32+, room for 16, 17 counted", 240, kPeOptionalMagic64, 17, true, true, true, true, 16},
        {"PE32, one byte short of the count", 95, kPeOptionalMagic32, 0, true, true, true, false, 0},
        {"PE32, up to the count", 96, kPeOptionalMagic32, 16, true, true, true, true, 0},
        {"PE32, one directory", 104, kPeOptionalMagic32, 16, true, true, true, true, 1},
        {"PE32, room for 16", 224, kPeOptionalMagic32, 16, true, true, true, true, 16},
    };
    for (const auto& c : cases) {
        const Bytes bytes = peFile(c.size, c.magic, c.count);
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        ASSERT_TRUE(readPeFileHeader(file, header, problem)) << c.what;
        PeOptionalHeader optional;
        ASSERT_TRUE(readPeOptionalHeader(file, header, optional, problem)) << c.what;
        EXPECT_EQ(optional.magic, c.size >= 2 ? c.magic : 0) << c.what;
        EXPECT_EQ(optional.entryPoint, c.entryPoint ? 0xababababu : 0u) << c.what;
        EXPECT_EQ(optional.headersSize, c.headersSize ? 0xababababu : 0u) << c.what;
        EXPECT_EQ(optional.dllCharacteristics, c.dllCharacteristics ? 0xabab : 0) << c.what;
        EXPECT_EQ(optional.counted, c.counted) << c.what;
        EXPECT_EQ(optional.directoryCount, c.counted ? c.count : 0u) << c.what;
        EXPECT_EQ(optional.directories.size(), c.directories) << c.what;
        for (const PeDataDirectory& directory : optional.directories) {
            EXPECT_EQ(directory.address, 0xababababu) << c.what;
            EXPECT_EQ(directory.size, 0xababababu) << c.what;
        }
        EXPECT_EQ(optional.directory(c.directories).address, 0u) << c.what << ": one past the last directory";
    }
}

// Each range the readers take must end within the file: at the file's last
// byte it is read, one byte further it is outside, and the problem names
// the range.
TEST(PeHeaders, EachRangeMayEndAtTheFilesLastByteAndNoFurther)
{
    // The DOS header.
    for (std::size_t size : {std::size_t{64}, std::size_t{63}}) {
        Bytes bytes(size, 0);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        if (size == 64) put(bytes, 0x3c, 64, 4);  // the signature just past the end
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        EXPECT_FALSE(readPeFileHeader(file, header, problem)) << size;
        EXPECT_EQ(problem.kind, PeProblem::kOutsideFile) << size;
        EXPECT_EQ(problem.offset, size == 64 ? 64u : 0u) << size;
        EXPECT_EQ(problem.length, size == 64 ? 24u : 64u) << size;
    }
    // The signature and file header, ending at the file's end or a byte past.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
        Bytes bytes = peFile(0, kPeOptionalMagic64, 0);
        bytes.resize(bytes.size() - cut);
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        EXPECT_EQ(readPeFileHeader(file, header, problem), cut == 0) << "cut " << cut;
        if (cut == 1) {
            EXPECT_EQ(problem.kind, PeProblem::kOutsideFile);
            EXPECT_EQ(problem.offset, kPe);
            EXPECT_EQ(problem.length, 24u);
        }
    }
    // The optional header.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
        Bytes bytes = peFile(240, kPeOptionalMagic64, 16);
        bytes.resize(bytes.size() - cut);
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        ASSERT_TRUE(readPeFileHeader(file, header, problem));
        PeOptionalHeader optional;
        EXPECT_EQ(readPeOptionalHeader(file, header, optional, problem), cut == 0) << "cut " << cut;
        if (cut == 1) {
            EXPECT_EQ(problem.kind, PeProblem::kOutsideFile);
            EXPECT_EQ(problem.offset, kOptional);
            EXPECT_EQ(problem.length, 240u);
        }
    }
    // A section table of three sections.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{40}, std::size_t{41}}) {
        Bytes bytes = peFile(0, kPeOptionalMagic64, 0, 3 * kPeSectionHeaderSize);
        put(bytes, kPe + 6, 3, 2);
        for (std::size_t i = 0; i < 3; ++i) {
            bytes[kOptional + i * kPeSectionHeaderSize] = static_cast<uint8_t>('a' + i);
            put(bytes, kOptional + i * kPeSectionHeaderSize + 12, 0x1000 * (i + 1), 4);
        }
        bytes.resize(bytes.size() - cut);
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        ASSERT_TRUE(readPeFileHeader(file, header, problem));
        std::vector<PeSectionHeader> sections;
        EXPECT_EQ(readPeSectionTable(file, header, sections, problem), cut == 0) << "cut " << cut;
        if (cut == 0) {
            ASSERT_EQ(sections.size(), 3u);
            EXPECT_EQ(sections[2].name, "c");
            EXPECT_EQ(sections[2].virtualAddress, 0x3000u);
        } else {
            EXPECT_EQ(problem.kind, PeProblem::kOutsideFile) << "cut " << cut;
            EXPECT_EQ(problem.offset, kOptional) << "cut " << cut;
            EXPECT_EQ(problem.length, 3 * kPeSectionHeaderSize) << "cut " << cut;
        }
        // The last section header alone, at the file's end or past it.
        PeSectionHeader last;
        EXPECT_EQ(readPeSectionHeader(file, header, 2, last, problem), cut == 0) << "cut " << cut;
        EXPECT_EQ(readPeSectionHeader(file, header, 1, last, problem), cut <= 40) << "cut " << cut;
    }
}

// A section name is its eight bytes without the padding zeros: one of
// eight bytes has none.
TEST(PeHeaders, ASectionNameOfEightBytesIsWhole)
{
    for (const char* name : {"", "a", ".kxid", "1234567", "12345678"}) {
        Bytes bytes = peFile(0, kPeOptionalMagic64, 0, kPeSectionHeaderSize);
        put(bytes, kPe + 6, 1, 2);
        std::memcpy(bytes.data() + kOptional, name, std::strlen(name));
        put(bytes, kOptional + 8, 0x41414141, 4);  // the virtual size after the name
        const ModuleFileReader file = readerOf(bytes);
        PeFileHeader header;
        PeProblem problem;
        ASSERT_TRUE(readPeFileHeader(file, header, problem));
        PeSectionHeader section;
        ASSERT_TRUE(readPeSectionHeader(file, header, 0, section, problem));
        EXPECT_EQ(section.name, name);
    }
}

}  // namespace
