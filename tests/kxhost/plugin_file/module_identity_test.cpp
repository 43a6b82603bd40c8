// The build identity read from a plug-in file as data: from the built file,
// and from small ELF and PE images that hold the record whole, damaged, or
// not at all.
#include <gtest/gtest.h>

#include "file_argument_main.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module_identity.h"

namespace {

// Used only by the test on the built file; the other tests make their images in memory.
std::string modulePath;

using Bytes = std::vector<uint8_t>;

void put32(Bytes& bytes, std::size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
void put16(Bytes& bytes, std::size_t at, uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}
void put64(Bytes& bytes, std::size_t at, uint64_t value)
{
    std::memcpy(bytes.data() + at, &value, 8);
}

// One note: sizes, type, owner and text, each padded to 4 bytes.
Bytes note(const std::string& owner, uint32_t type, const std::string& text, bool terminated = true)
{
    // The owner's size counts its NUL: "KX" is stored as 3 and padded to 4.
    const std::string name = owner + std::string(1, '\0');
    // Without the terminator the padding may still put a zero byte after the text, but outside the
    // stated size, so a reader must go by the size.
    const std::string body = terminated ? text + std::string(1, '\0') : text;
    // (n + 3) / 4 * 4 rounds up to a multiple of 4. For owner "KX" and kGood that is 12 + 4 + 44 =
    // 60 bytes. The size fields below keep the unpadded numbers.
    Bytes bytes(12 + (name.size() + 3) / 4 * 4 + (body.size() + 3) / 4 * 4, 0);
    put32(bytes, 0, static_cast<uint32_t>(name.size()));
    put32(bytes, 4, static_cast<uint32_t>(body.size()));
    put32(bytes, 8, type);
    std::memcpy(bytes.data() + 12, name.data(), name.size());
    std::memcpy(bytes.data() + 12 + (name.size() + 3) / 4 * 4, body.data(), body.size());
    return bytes;
}

// A 64-bit ELF header, one PT_NOTE program header, the notes.
Bytes elfWith(const Bytes& notes)
{
    Bytes bytes(120 + notes.size(), 0);
    std::memcpy(bytes.data(),
                "\x7f"
                "ELF",
                4);
    bytes[4] = 2;
    bytes[5] = 1;
    put16(bytes, 18, 62);
    put64(bytes, 32, 64);
    put16(bytes, 54, 56);
    put16(bytes, 56, 1);
    put32(bytes, 64, 4);
    put64(bytes, 64 + 8, 120);
    put64(bytes, 64 + 32, notes.size());
    if (!notes.empty()) std::memcpy(bytes.data() + 120, notes.data(), notes.size());
    return bytes;
}

// A DOS header, PE headers without an optional header, one section
// `name` whose raw data is `data` padded to 512 bytes.
Bytes peWith(const Bytes& data, const char* name = ".kxid")
{
    // The headers fill the first 512 bytes and the data is rounded up to whole blocks of 512: 60
    // bytes take one block, none take none.
    Bytes bytes(512 + (data.size() + 511) / 512 * 512, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The field at 0x3c tells where the PE signature stands.
    put32(bytes, 0x3c, 64);
    std::memcpy(bytes.data() + 64, "PE\0\0", 4);
    put16(bytes, 68, 0x8664);
    put16(bytes, 70, 1);
    // 4 bytes of signature and 20 of file header follow offset 64. The optional header's size
    // stays 0, so the section table comes at once.
    const std::size_t section = 64 + 24;
    // The name field has 8 bytes, zero-padded. A longer name would run into the virtual size,
    // which is written next.
    std::memcpy(bytes.data() + section, name, std::strlen(name));
    // The virtual size is the data's true length, while the raw size after it is the padded one.
    put32(bytes, section + 8, static_cast<uint32_t>(data.size()));
    put32(bytes, section + 16, static_cast<uint32_t>((data.size() + 511) / 512 * 512));
    put32(bytes, section + 20, 512);
    if (!data.empty()) std::memcpy(bytes.data() + 512, data.data(), data.size());
    return bytes;
}

// 43 bytes, with a line feed after the last line too; the case "a line without its end" leaves out
// just that one.
const std::string kGood = "version=0.2.0\ncommit=1a2b3c4\nbuild=release\n";

TEST(ModuleIdentity, BuiltFileNamesItsVersion)
{
    ModuleIdentity identity;
    std::string error;
    ASSERT_TRUE(readModuleIdentityFromPath(modulePath, identity, error)) << error;
    EXPECT_TRUE(identity.present);
    EXPECT_EQ(identity.version, KX_VERSION);
    EXPECT_FALSE(identity.commit.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix; what follows
    // it is free.
    EXPECT_TRUE(identity.build == "release" || identity.build.rfind("not a release build: ", 0) == 0) << identity.build;
}

TEST(ModuleIdentity, ReadFromBothFormats)
{
    // Another owner's note stands first, so the reader must step over it by padded sizes: 12 + 4 +
    // 20 = 36. With the text's unpadded 17 bytes it would land at 33 and misread the next note.
    const Bytes other = note("GNU", 3, "0123456789abcdef");
    Bytes notes = other;
    const Bytes ours = note("KX", 1, kGood);
    notes.insert(notes.end(), ours.begin(), ours.end());
    for (const Bytes& file : {elfWith(notes), peWith(ours)}) {
        ModuleIdentity identity;
        std::string error;
        ASSERT_TRUE(readModuleIdentity(file.data(), file.size(), identity, error)) << error;
        EXPECT_TRUE(identity.present);
        EXPECT_EQ(identity.version, "0.2.0");
        EXPECT_EQ(identity.commit, "1a2b3c4");
        EXPECT_EQ(identity.build, "release");
    }
}

// A file without the record is no error: it names no build.
TEST(ModuleIdentity, FilesWithoutTheRecord)
{
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"ELF, no notes", elfWith({})},
        {"ELF, another owner's note", elfWith(note("GNU", 1, kGood))},
        {"ELF, our owner, another type", elfWith(note("KX", 2, kGood))},
        {"ELF, a note that runs past its segment",
         [] {
             Bytes notes = note("KX", 1, kGood);
             put32(notes, 4, 4000);
             return elfWith(notes);
         }()},
        {"PE, no .kxid section", peWith(note("KX", 1, kGood), ".rdata")},
        {"neither format", Bytes(200, 'x')},
    };
    for (const auto& c : cases) {
        ModuleIdentity identity;
        std::string error;
        EXPECT_TRUE(readModuleIdentity(c.file.data(), c.file.size(), identity, error)) << c.what << ": " << error;
        EXPECT_FALSE(identity.present) << c.what;
    }
}

// A damaged record is named, and leaves nothing half read.
TEST(ModuleIdentity, DamagedRecords)
{
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"text without its NUL", elfWith(note("KX", 1, kGood, false)), "does not end"},
        {"no build line", elfWith(note("KX", 1, "version=0.2.0\ncommit=1a2b3c4\n")), "missing"},
        {"a line without its end", elfWith(note("KX", 1, "version=0.2.0\ncommit=1a2b3c4\nbuild=release")),
         "without its end"},
        {"a commit given twice", elfWith(note("KX", 1, "commit=1\n" + kGood)), "commit= given twice"},
        {"an empty version", elfWith(note("KX", 1, "version=\ncommit=1a2b3c4\nbuild=release\n")), "empty"},
        {"a control byte", elfWith(note("KX", 1, "version=0.2.0\ncommit=1a\x1b[2J\nbuild=release\n")), "not printable"},
        {"a value of 101 bytes", elfWith(note("KX", 1, "version=" + std::string(101, '9') + "\ncommit=1\nbuild=r\n")),
         "too long"},
        {"PE, .kxid without the record", peWith(note("GNU", 1, kGood)), "without its record"},
        {"PE, .kxid of 8 KB", peWith(Bytes(8192, 0)), "8192 bytes"},
        {"PE, .kxid past the end",
         [] {
             Bytes file = peWith(note("KX", 1, kGood));
             file.resize(520);
             return file;
         }(),
         "outside the file"},
    };
    for (const auto& c : cases) {
        ModuleIdentity identity;
        std::string error;
        EXPECT_FALSE(readModuleIdentity(c.file.data(), c.file.size(), identity, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(identity.present) << c.what;
        EXPECT_TRUE(identity.version.empty() && identity.commit.empty()) << c.what;
    }
}

// The sizes at which the reader's limits take hold, each side of them: the
// smallest file it reads (an ELF header's 64 bytes), and the largest record
// area it takes (4096 bytes).
TEST(ModuleIdentity, SizesAtEachLimit)
{
    // An ELF header of 64 bytes whose program headers lie past its end: read,
    // and so damaged; one byte less is too short to be read at all.
    Bytes header = elfWith(note("KX", 1, kGood));
    header.resize(64);
    Bytes shorter = header;
    shorter.resize(63);
    // A .kxid section of exactly 4096 bytes that holds the record, and one
    // of 4097.
    Bytes largest = note("KX", 1, kGood);
    largest.resize(4096, 0);
    Bytes tooLarge = largest;
    tooLarge.resize(4097, 0);
    // A note segment of 4096 bytes is read; one of 4097 is not looked into.
    Bytes segment = note("KX", 1, kGood);
    segment.resize(4096, 0);
    Bytes tooLargeSegment = segment;
    tooLargeSegment.resize(4097, 0);
    // A note that ends at the last byte of its segment, and one a byte past.
    const Bytes exact = note("KX", 1, kGood);
    Bytes pastTheEnd = exact;
    put32(pastTheEnd, 4, static_cast<uint32_t>(kGood.size() + 1 + 4));

    const struct {
        const char* what;
        Bytes file;
        bool read;
        bool present;
        const char* reason;
    } cases[] = {
        {"a 64-byte ELF header", header, false, false, "outside the file"},
        {"63 bytes of an ELF header", shorter, true, false, ""},
        {"PE, .kxid of 4096 bytes", peWith(largest), true, true, ""},
        {"PE, .kxid of 4097 bytes", peWith(tooLarge), false, false, "4097 bytes"},
        {"ELF, notes of 4096 bytes", elfWith(segment), true, true, ""},
        {"ELF, notes of 4097 bytes", elfWith(tooLargeSegment), true, false, ""},
        {"ELF, a note ending at its segment's last byte", elfWith(exact), true, true, ""},
        {"ELF, a note ending past its segment", elfWith(pastTheEnd), true, false, ""},
    };
    for (const auto& c : cases) {
        ModuleIdentity identity;
        std::string error;
        EXPECT_EQ(readModuleIdentity(c.file.data(), c.file.size(), identity, error), c.read) << c.what << ": " << error;
        EXPECT_EQ(identity.present, c.present) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        if (c.present) {
            EXPECT_EQ(identity.version, "0.2.0") << c.what;
        }
    }
}

// Each value is of 1 to 100 printable bytes, each key given once; keys a
// later build may add are passed over, whatever they hold.
TEST(ModuleIdentity, ValuesAtTheirBounds)
{
    const std::string v99(99, '9'), v100(100, '0'), v101(101, '1');
    const struct {
        const char* what;
        std::string text;
        bool read;
        const char* reason;
        const char* version;
    } cases[] = {
        {"a version of 99 bytes", "version=" + v99 + "\ncommit=c\nbuild=b\n", true, "", v99.c_str()},
        {"a version of 100 bytes", "version=" + v100 + "\ncommit=c\nbuild=b\n", true, "", v100.c_str()},
        {"a version of 101 bytes", "version=" + v101 + "\ncommit=c\nbuild=b\n", false,
         "version= given twice, empty or too long", ""},
        {"a commit of 100 bytes", "version=v\ncommit=" + v100 + "\nbuild=b\n", true, "", "v"},
        {"a commit of 101 bytes", "version=v\ncommit=" + v101 + "\nbuild=b\n", false,
         "commit= given twice, empty or too long", ""},
        {"a build of 100 bytes", "version=v\ncommit=c\nbuild=" + v100 + "\n", true, "", "v"},
        {"a build of 101 bytes", "version=v\ncommit=c\nbuild=" + v101 + "\n", false,
         "build= given twice, empty or too long", ""},
        {"a value of one byte", "version=1\ncommit=c\nbuild=b\n", true, "", "1"},
        {"an empty build", "version=v\ncommit=c\nbuild=\n", false, "build= given twice, empty or too long", ""},
        {"a version given twice, the same both times", "version=v\nversion=v\ncommit=c\nbuild=b\n", false,
         "version= given twice", ""},
        {"a build given twice after the others", "version=v\ncommit=c\nbuild=b\nbuild=b\n", false, "build= given twice",
         ""},
        {"an unknown key of 101 bytes", "version=v\nlater=" + v101 + "\ncommit=c\nbuild=b\n", true, "", "v"},
        {"an unknown key holding a control byte", "later=\x1b\nversion=v\ncommit=c\nbuild=b\n", true, "", "v"},
        {"an empty line", "version=v\n\ncommit=c\nbuild=b\n", true, "", "v"},
        {"a key without its =", "version\ncommit=c\nbuild=b\n", false, "missing", ""},
        {"a value with DEL", "version=v\x7f\ncommit=c\nbuild=b\n", false, "not printable", ""},
        {"a value with a byte above ASCII", "version=v\xc3\xa9\ncommit=c\nbuild=b\n", false, "not printable", ""},
        {"a value of printable ASCII's ends", "version= ~\ncommit=c\nbuild=b\n", true, "", " ~"},
    };
    for (const auto& c : cases) {
        for (const Bytes& file : {elfWith(note("KX", 1, c.text)), peWith(note("KX", 1, c.text))}) {
            ModuleIdentity identity;
            std::string error;
            EXPECT_EQ(readModuleIdentity(file.data(), file.size(), identity, error), c.read) << c.what << ": " << error;
            EXPECT_EQ(identity.present, c.read) << c.what;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(identity.version, c.version) << c.what;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return runTestsOnFile(argc, argv, modulePath, "PLUGIN_FILE");
}
