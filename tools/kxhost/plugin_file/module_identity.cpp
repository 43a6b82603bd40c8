#include "module_identity.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "elf_headers.h"
#include "pe_headers.h"
#include "system_reason.h"
#include "utf8_files.h"

namespace {

// More than any record a build writes; a larger one is damage, not a name.
constexpr uint64_t kLargestRecordArea = 4096;
constexpr std::size_t kLongestValue = 100;
constexpr uint32_t kIdentityType = 1;

template <typename T>
T fieldAt(const uint8_t* bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

bool within(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

bool readBytes(const ModuleFileReader& file, uint64_t offset, uint64_t length, std::vector<uint8_t>& out,
               std::string& error)
{
    // Tested before resize, so a length out of a damaged header cannot ask for more memory than
    // the file has bytes.
    if (!within(offset, length, file.size)) {
        error = "the build identity lies outside the file";
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    if (length > 0 && !file.read(file.context, offset, out.data(), out.size())) {
        error = "cannot read the build identity";
        return false;
    }
    return true;
}

// A header read that stopped, in the words of readBytes.
bool identityUnreadable(const PeProblem& problem, std::string& error)
{
    error = problem.kind == PeProblem::kUnreadable ? "cannot read the build identity"
                                                   : "the build identity lies outside the file";
    return false;
}

// "version=...\ncommit=...\nbuild=...\n": three known keys, each once,
// printable ASCII values of bounded length.
bool parseText(const std::string& text, ModuleIdentity& identity, std::string& error)
{
    // The three arrays share one index: which picks the key, the field it fills and its seen mark.
    std::string* fields[3] = {&identity.version, &identity.commit, &identity.build};
    const char* keys[3] = {"version=", "commit=", "build="};
    bool seen[3] = {false, false, false};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            error = "damaged build identity: a line without its end";
            return false;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        int which = -1;
        for (int i = 0; i < 3; ++i) {
            if (line.compare(0, std::strlen(keys[i]), keys[i]) == 0) which = i;
        }
        if (which < 0) continue;  // a later build may add keys
        const std::string value = line.substr(std::strlen(keys[which]));
        if (seen[which] || value.empty() || value.size() > kLongestValue) {
            error = std::string("damaged build identity: ") + keys[which] + " given twice, empty or too long";
            return false;
        }
        for (char c : value) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned they fail the second.
            if (c < 0x20 || c > 0x7e) {
                error = std::string("damaged build identity: ") + keys[which] + " holds a byte that is not printable";
                return false;
            }
        }
        *fields[which] = value;
        seen[which] = true;
    }
    if (!seen[0] || !seen[1] || !seen[2]) {
        error = "damaged build identity: version, commit or build missing";
        return false;
    }
    // Set last, after all three keys are known to be there; the callers take present as the sign
    // of a complete record.
    identity.present = true;
    return true;
}

// Walks the notes in `area`; takes the one of owner "KX", type 1.
bool findIdentityNote(const std::vector<uint8_t>& area, ModuleIdentity& identity, std::string& error)
{
    std::size_t at = 0;
    // Each note starts with three 4-byte numbers: name size, text size and type. Fewer than 12
    // bytes left cannot hold another note.
    while (at + 12 <= area.size()) {
        const uint32_t nameSize = fieldAt<uint32_t>(area.data(), at);
        const uint32_t textSize = fieldAt<uint32_t>(area.data(), at + 4);
        const uint32_t type = fieldAt<uint32_t>(area.data(), at + 8);
        // Name and text are each padded to a multiple of 4. The sums are made in 64 bits, since a
        // size near 2^32 would wrap in 32. A name of 3 and a text of 45 bytes take 4 and 48, so
        // the note after one at 0 starts at 12 + 4 + 48 = 64.
        const uint64_t nameRoom = (static_cast<uint64_t>(nameSize) + 3) / 4 * 4;
        const uint64_t textRoom = (static_cast<uint64_t>(textSize) + 3) / 4 * 4;
        const uint64_t name = at + 12;
        if (!within(name, nameRoom + textRoom, area.size())) return true;  // not a note of ours: none found
        const uint8_t* text = area.data() + name + nameRoom;
        // The name size counts the end mark, so "KX" is 3 bytes and memcmp compares the zero as
        // well.
        if (nameSize == 3 && std::memcmp(area.data() + name, "KX", 3) == 0 && type == kIdentityType) {
            // The size is tested first, because textSize - 1 would wrap for an empty text.
            if (textSize == 0 || text[textSize - 1] != 0) {
                error = "damaged build identity: its text does not end";
                return false;
            }
            return parseText(std::string(reinterpret_cast<const char*>(text), textSize - 1), identity, error);
        }
        at = static_cast<std::size_t>(name + nameRoom + textRoom);
    }
    return true;
}

bool readElfIdentity(const ModuleFileReader& file, ModuleIdentity& identity, std::string& error)
{
    std::vector<uint8_t> header;
    if (!readBytes(file, 0, kElfHeaderSize, header, error)) return false;
    const ElfHeader elf = decodeElfHeader(header.data());
    for (uint16_t i = 0; i < elf.programHeaderCount && elf.programHeaderSize >= kElfProgramHeaderSize; ++i) {
        std::vector<uint8_t> entry;
        if (!readBytes(file, elf.programHeaderOffset + static_cast<uint64_t>(i) * elf.programHeaderSize,
                       kElfProgramHeaderSize, entry, error)) {
            return false;
        }
        const ElfProgramHeader segment = decodeElfProgramHeader(entry.data());
        if (segment.type != kElfNoteSegment) continue;
        if (segment.fileSize > kLargestRecordArea) continue;
        std::vector<uint8_t> notes;
        if (!readBytes(file, segment.offset, segment.fileSize, notes, error)) return false;
        if (!findIdentityNote(notes, identity, error)) return false;
        if (identity.present) return true;
    }
    return true;
}

bool readPeIdentity(const ModuleFileReader& file, ModuleIdentity& identity, std::string& error)
{
    PeProblem problem;
    PeFileHeader header;
    // A file without the signature holds no record of ours.
    if (!readPeFileHeader(file, header, problem) && problem.kind != PeProblem::kNoSignature) {
        return identityUnreadable(problem, error);
    }
    if (problem.kind == PeProblem::kNoSignature) return true;
    for (uint16_t i = 0; i < header.sectionCount; ++i) {
        PeSectionHeader section;
        if (!readPeSectionHeader(file, header, i, section, problem)) return identityUnreadable(problem, error);
        if (section.name != ".kxid") continue;
        // The raw data is padded to the file alignment; the record is the
        // section's own size.
        const uint64_t size =
            section.virtualSize != 0 && section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
        if (size > kLargestRecordArea) {
            error = "damaged build identity: a section .kxid of " + std::to_string(size) + " bytes";
            return false;
        }
        std::vector<uint8_t> notes;
        if (!readBytes(file, section.rawOffset, size, notes, error)) return false;
        if (!findIdentityNote(notes, identity, error)) return false;
        if (!identity.present) {
            error = "damaged build identity: a section .kxid without its record";
            return false;
        }
        return true;
    }
    return true;
}

struct MemoryBytes {
    const uint8_t* bytes;
};

bool readMemory(void* context, uint64_t offset, void* out, std::size_t length)
{
    std::memcpy(out, static_cast<MemoryBytes*>(context)->bytes + offset, length);
    return true;
}

#if defined(_WIN32)
bool readStream(void* context, uint64_t offset, void* out, std::size_t length)
{
    std::FILE* file = static_cast<std::FILE*>(context);
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0 && std::fread(out, 1, length, file) == length;
}
#else
bool readDescriptor(void* context, uint64_t offset, void* out, std::size_t length)
{
    const int descriptor = *static_cast<int*>(context);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            pread(descriptor, static_cast<char*>(out) + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
#endif

}  // namespace

bool readModuleIdentity(const ModuleFileReader& file, ModuleIdentity& identity, std::string& error)
{
    identity = ModuleIdentity{};
    if (file.size < 64) return true;
    std::vector<uint8_t> magic;
    if (!readBytes(file, 0, 4, magic, error)) return false;
    bool read = true;
    if (std::memcmp(magic.data(),
                    "\x7f"
                    "ELF",
                    4) == 0) {
        read = readElfIdentity(file, identity, error);
    } else if (magic[0] == 'M' && magic[1] == 'Z') {
        read = readPeIdentity(file, identity, error);
    }
    if (!read) identity = ModuleIdentity{};
    return read;
}

bool readModuleIdentity(const uint8_t* bytes, std::size_t size, ModuleIdentity& identity, std::string& error)
{
    MemoryBytes memory{bytes};
    ModuleFileReader reader;
    reader.size = size;
    reader.read = readMemory;
    reader.context = &memory;
    return readModuleIdentity(reader, identity, error);
}

bool readModuleIdentityFromPath(const std::string& path, ModuleIdentity& identity, std::string& error)
{
    identity = ModuleIdentity{};
    ModuleFileReader reader;
    bool read = false;
#if defined(_WIN32)
    std::FILE* file = openUtf8File(path, "rb");
    if (file == nullptr || _fseeki64(file, 0, SEEK_END) != 0) {
        // errno is read before fclose, which may change it.
        error = describeErrno(errno);
        if (file != nullptr) std::fclose(file);
        return false;
    }
    reader.size = static_cast<uint64_t>(_ftelli64(file));
    reader.read = readStream;
    reader.context = file;
    read = readModuleIdentity(reader, identity, error);
    std::fclose(file);
#else
    // O_NONBLOCK keeps open from waiting for a writer when the path is a named pipe; the fstat
    // test below then refuses it. O_CLOEXEC keeps the descriptor from being passed on through
    // exec.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = describeErrno(errno);
        return false;
    }
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || (opened.st_mode & S_IFMT) != S_IFREG) {
        close(descriptor);
        error = "not a regular file";
        return false;
    }
    reader.size = static_cast<uint64_t>(opened.st_size);
    reader.read = readDescriptor;
    // The reader holds a pointer to this local, so the descriptor has to stay open until the read
    // below is done.
    reader.context = &descriptor;
    read = readModuleIdentity(reader, identity, error);
    close(descriptor);
#endif
    return read;
}
