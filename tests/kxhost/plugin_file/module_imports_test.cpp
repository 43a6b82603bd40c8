// The libraries a PE file imports: on a small PE32+ image made here, with
// the faults a damaged file can have, and on the built plug-in file (a PE
// file in the Windows build, whose imports are the C runtime's and the
// system's; an ELF file elsewhere, which is no PE file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module_imports.h"

namespace {

std::string builtPluginPath;

bool readBytes(void* context, uint64_t offset, void* out, std::size_t length)
{
    const std::vector<uint8_t>& bytes = *static_cast<const std::vector<uint8_t>*>(context);
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, length);
    return true;
}

bool importsOf(const std::vector<uint8_t>& bytes, std::vector<std::string>& names)
{
    ModuleFileReader reader;
    reader.size = bytes.size();
    reader.read = readBytes;
    reader.context = const_cast<std::vector<uint8_t>*>(&bytes);
    return listImportedLibraries(reader, names);
}

void put(std::vector<uint8_t>& bytes, std::size_t offset, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void putText(std::vector<uint8_t>& bytes, std::size_t offset, const char* text)
{
    std::memcpy(bytes.data() + offset, text, std::strlen(text) + 1);
}

// A PE32+ image with one section (virtual address 0x1000, file offset
// 0x200) holding the import descriptors at 0x1000 and the names at 0x1100
// and 0x1110.
constexpr std::size_t kPe = 0x40;
constexpr std::size_t kOptional = kPe + 4 + 20;
constexpr std::size_t kImportDirectory = kOptional + 112 + 8;
constexpr std::size_t kSection = kOptional + 240;
constexpr std::size_t kDescriptors = 0x200;

std::vector<uint8_t> smallImage()
{
    std::vector<uint8_t> bytes(0x400, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put(bytes, 0x3c, kPe, 4);
    std::memcpy(bytes.data() + kPe, "PE\0\0", 4);
    put(bytes, kPe + 4, 0x8664, 2);   // machine
    put(bytes, kPe + 6, 1, 2);        // sections
    put(bytes, kPe + 20, 240, 2);     // optional header size
    put(bytes, kOptional, 0x20b, 2);  // PE32+
    put(bytes, kOptional + 108, 16, 4);
    put(bytes, kImportDirectory, 0x1000, 4);
    put(bytes, kImportDirectory + 4, 60, 4);
    put(bytes, kSection + 8, 0x200, 4);    // virtual size
    put(bytes, kSection + 12, 0x1000, 4);  // virtual address
    put(bytes, kSection + 16, 0x200, 4);   // raw size
    put(bytes, kSection + 20, 0x200, 4);   // raw offset
    put(bytes, kDescriptors + 12, 0x1100, 4);
    put(bytes, kDescriptors + 20 + 12, 0x1110, 4);
    putText(bytes, 0x300, "KERNEL32.dll");
    putText(bytes, 0x310, "kx_fixture_dependency.dll");
    return bytes;
}

TEST(ModuleImports, NamesInTheDirectorysOrder)
{
    std::vector<std::string> names;
    ASSERT_TRUE(importsOf(smallImage(), names));
    EXPECT_EQ(names, (std::vector<std::string>{"KERNEL32.dll", "kx_fixture_dependency.dll"}));
}

TEST(ModuleImports, NoImportDirectoryIsNoImports)
{
    std::vector<uint8_t> bytes = smallImage();
    put(bytes, kImportDirectory, 0, 4);
    std::vector<std::string> names{"left over"};
    EXPECT_TRUE(importsOf(bytes, names));
    EXPECT_TRUE(names.empty());
}

// Each fault makes the list unreadable rather than wrong.
TEST(ModuleImports, DamagedFilesGiveNoList)
{
    struct Fault {
        const char* what;
        std::size_t offset;
        uint64_t value;
        int size;
    };
    const Fault faults[] = {
        {"no MZ", 0, 0, 2},
        {"PE header past the end", 0x3c, 0x10000, 4},
        {"import directory outside every section", kImportDirectory, 0x5000, 4},
        {"a name outside every section", kDescriptors + 12, 0x9000, 4},
        {"a section's raw data past the end", kSection + 20, 0x100000, 4},
    };
    for (const Fault& fault : faults) {
        std::vector<uint8_t> bytes = smallImage();
        put(bytes, fault.offset, fault.value, fault.size);
        std::vector<std::string> names;
        EXPECT_FALSE(importsOf(bytes, names)) << fault.what;
    }
    // A name past the section's file bytes but within its virtual size is
    // zeros in memory, not whatever the file holds there.
    std::vector<uint8_t> beyondRaw = smallImage();
    beyondRaw.resize(0x800, 'x');
    put(beyondRaw, kSection + 8, 0x600, 4);
    put(beyondRaw, kDescriptors + 12, 0x1300, 4);
    std::vector<std::string> none;
    EXPECT_FALSE(importsOf(beyondRaw, none)) << "a name past the section's file bytes";
    std::vector<uint8_t> cut = smallImage();
    cut.resize(kDescriptors + 30);  // inside the second descriptor
    std::vector<std::string> names;
    EXPECT_FALSE(importsOf(cut, names)) << "cut inside the descriptors";
}

// A name is read up to 512 bytes; the walk takes at most 4096 descriptors.
// Each at its bound and one past it, in a section made large enough.
TEST(ModuleImports, NamesAndDescriptorsAtTheirBounds)
{
    // One section of 0x20000 bytes at 0x1000 (file offset 0x200): the
    // descriptors from its start, the names from 0x1c000 on.
    const auto image = [](std::size_t descriptors) {
        std::vector<uint8_t> bytes = smallImage();
        bytes.assign(0x200 + 0x20000, 0);
        const std::vector<uint8_t> small = smallImage();
        std::copy(small.begin(), small.begin() + 0x200, bytes.begin());
        put(bytes, kSection + 8, 0x20000, 4);
        put(bytes, kSection + 16, 0x20000, 4);
        for (std::size_t i = 0; i < descriptors; ++i) put(bytes, kDescriptors + 20 * i + 12, 0x1000 + 0x1c000, 4);
        putText(bytes, 0x200 + 0x1c000, "a.dll");
        return bytes;
    };
    for (std::size_t count : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
        std::vector<std::string> names;
        ASSERT_TRUE(importsOf(image(count), names)) << count;
        EXPECT_EQ(names.size(), std::min<std::size_t>(count, 4096)) << count;
    }
    for (std::size_t length : {std::size_t{511}, std::size_t{512}, std::size_t{513}}) {
        std::vector<uint8_t> bytes = image(1);
        const std::string name(length, 'n');
        putText(bytes, 0x200 + 0x1c000, name.c_str());
        std::vector<std::string> names;
        ASSERT_TRUE(importsOf(bytes, names)) << length;
        ASSERT_EQ(names.size(), 1u) << length;
        EXPECT_EQ(names[0], std::string(std::min<std::size_t>(length, 512), 'n')) << length;
    }
    // A name whose last byte is the file's last, with no end: read up to
    // there; one that would need a byte past the file is no list.
    std::vector<uint8_t> atTheEnd = image(1);
    const std::size_t last = atTheEnd.size() - 4;
    put(atTheEnd, kDescriptors + 12, 0x1000 + (last - 0x200), 4);
    std::memcpy(atTheEnd.data() + last, "abc", 3);
    atTheEnd[last + 3] = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(importsOf(atTheEnd, names));
    EXPECT_EQ(names, std::vector<std::string>{"abc"});
    atTheEnd[last + 3] = 'd';
    EXPECT_FALSE(importsOf(atTheEnd, names)) << "a name running off the file's end";
}

TEST(ModuleImports, OfTheBuiltPluginFile)
{
    std::ifstream file(builtPluginPath, std::ios::binary);
    ASSERT_TRUE(file) << builtPluginPath;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
#if defined(_WIN32)
    ASSERT_TRUE(importsOf(bytes, names));
    bool kernel = false;
    for (const std::string& name : names) kernel = kernel || name == "KERNEL32.dll";
    EXPECT_TRUE(kernel) << "no KERNEL32.dll among " << names.size() << " imports";
#else
    EXPECT_FALSE(importsOf(bytes, names)) << "an ELF file is no PE file";
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: module_imports_tests PLUGIN_FILE\n");
        return 2;
    }
    builtPluginPath = argv[1];
    return RUN_ALL_TESTS();
}
