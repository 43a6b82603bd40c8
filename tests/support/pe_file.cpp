/*
 * Reads a 64-bit Windows module from an in-memory copy of the file. readPeFile loads the bytes,
 * checks the headers, lists exports and imports and notes where the resources lie;
 * readVersionStrings later works on that result, walking the resource tree to the version block
 * and collecting its strings recursively. Module addresses are translated to file offsets through
 * the section table, with -1 for one that cannot be translated, and the bounds check refuses
 * negative offsets.
 */
#include "pe_file.h"

#include <cstdio>
#include <cstring>

namespace {

struct Reader {
    const std::vector<unsigned char>& bytes;

    // Offsets and sizes are signed 64-bit, so adding a 32-bit field from the file does not wrap. A
    // range may end exactly at the end: with 100 bytes, (60, 40) fits and (61, 40) does not.
    bool has(long long offset, long long size) const
    {
        return offset >= 0 && size >= 0 && offset + size <= static_cast<long long>(bytes.size());
    }
    // Little-endian whatever the host: bytes 34 12 give 0x1234. These readers do not check the
    // range, so has() must come first.
    uint16_t u16(long long offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
    uint32_t u32(long long offset) const { return uint32_t(u16(offset)) | uint32_t(u16(offset + 2)) << 16; }
    uint64_t u64(long long offset) const { return uint64_t(u32(offset)) | uint64_t(u32(offset + 4)) << 32; }
    std::string cString(long long offset) const
    {
        std::string text;
        while (offset >= 0 && offset < static_cast<long long>(bytes.size()) && bytes[offset] != 0) {
            text.push_back(static_cast<char>(bytes[offset++]));
        }
        return text;
    }
};

bool readAll(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return true;
}

}  // namespace

long long PeFile::offsetOf(uint32_t rva) const
{
    uint64_t offset = 0;
    return peFileOffsetOf(sections, rva, offset) ? static_cast<long long>(offset) : -1;
}

namespace {

bool readMemory(void* context, uint64_t offset, void* out, std::size_t length)
{
    std::memcpy(out, static_cast<const unsigned char*>(context) + offset, length);
    return true;
}

}  // namespace

bool readPeFile(const std::string& path, PeFile& file, std::string& error)
{
    // Also empties the byte vector, to which readAll appends. After a later failure the fields
    // read so far stay filled in.
    file = PeFile{};
    if (!readAll(path, file.bytes)) {
        error = "cannot read the file";
        return false;
    }
    const Reader r{file.bytes};
    if (!r.has(0, 64) || file.bytes[0] != 'M' || file.bytes[1] != 'Z') {
        error = "no MZ header";
        return false;
    }
    ModuleFileReader bytes;
    bytes.size = file.bytes.size();
    bytes.read = readMemory;
    bytes.context = file.bytes.data();
    PeProblem problem;
    PeFileHeader header;
    if (!readPeFileHeader(bytes, header, problem)) {
        error = "no PE signature";
        return false;
    }
    file.machine = header.machine;
    file.timeDateStamp = header.timeDateStamp;
    file.characteristics = header.characteristics;
    PeOptionalHeader optional;
    // 112 bytes is the PE32+ optional header up to its data directories. This is tested before the
    // magic, so a shorter header counts as truncated whatever its format.
    if (!readPeOptionalHeader(bytes, header, optional, problem) || header.optionalHeaderSize < 112) {
        error = "truncated optional header";
        return false;
    }
    file.optionalMagic = optional.magic;
    if (file.optionalMagic != kPeOptionalMagic64) {
        error = "not a PE32+ file";
        return false;
    }
    file.entryPoint = optional.entryPoint;
    file.dllCharacteristics = optional.dllCharacteristics;
    if (!readPeSectionTable(bytes, header, file.sections, problem)) {
        error = "truncated section table";
        return false;
    }

    uint32_t rva = optional.directory(0).address;
    if (rva != 0) {
        const long long e = file.offsetOf(rva);
        if (!r.has(e, 40)) {
            error = "bad export directory";
            return false;
        }
        file.exportTimeDateStamp = r.u32(e + 4);
        file.exportName = r.cString(file.offsetOf(r.u32(e + 12)));
        const uint32_t nameCount = r.u32(e + 24);
        const long long names = file.offsetOf(r.u32(e + 32));
        // nameCount comes from the file, so the loop also stops where the name table leaves the
        // data; a table offset of -1 ends it at once. Exports by ordinal alone are not listed.
        for (uint32_t i = 0; i < nameCount && r.has(names + 4LL * i, 4); ++i) {
            file.exports.push_back(r.cString(file.offsetOf(r.u32(names + 4LL * i))));
        }
    }

    rva = optional.directory(1).address;
    if (rva != 0) {
        // The descriptors carry no count: an entry with neither table nor name ends the list, as
        // does the end of the data.
        for (long long d = file.offsetOf(rva); r.has(d, 20); d += 20) {
            // Some linkers leave the lookup table address zero; the address table, at offset 16,
            // then serves in its place.
            const uint32_t lookup = r.u32(d) != 0 ? r.u32(d) : r.u32(d + 16);
            const uint32_t nameRva = r.u32(d + 12);
            if (lookup == 0 && nameRva == 0) {
                break;
            }
            PeImport import;
            import.dll = r.cString(file.offsetOf(nameRva));
            for (long long t = file.offsetOf(lookup); r.has(t, 8) && r.u64(t) != 0; t += 8) {
                const uint64_t thunk = r.u64(t);
                // The top bit marks an import by ordinal, which has no name and is only counted.
                // Otherwise the value is the address of a two-byte hint with the name behind it,
                // hence the + 2.
                if (thunk >> 63) {
                    ++import.byOrdinal;
                } else {
                    import.names.push_back(r.cString(file.offsetOf(static_cast<uint32_t>(thunk)) + 2));
                }
            }
            file.imports.push_back(import);
        }
    }

    file.resourceRva = optional.directory(2).address;
    file.resourceSize = optional.directory(2).size;
    return true;
}

namespace {

constexpr uint32_t kResourceTypeVersion = 16;

// UTF-16LE, ASCII only (all the version strings are), up to a zero unit.
std::string narrowString(const Reader& r, long long offset, long long end, long long& after)
{
    std::string text;
    while (offset + 2 <= end && r.has(offset, 2)) {
        const uint16_t unit = r.u16(offset);
        offset += 2;
        if (unit == 0) break;
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    after = offset;
    return text;
}

long long alignTo4(long long offset, long long base)
{
    // Padding is counted from base, not from the start of the file: base 102 and offset 109 give
    // 102 + 8 = 110, and 110 stays 110.
    return base + (((offset - base) + 3) & ~3LL);
}

// One VS_VERSIONINFO-style block at `offset`: wLength, wValueLength, wType,
// key, padding, value, padding, children. Collects String blocks.
void readBlock(const Reader& r, long long base, long long offset, int depth,
               std::map<std::string, std::string>& strings)
{
    // The root block is depth 0 and the String blocks are at depth 3; the limit bounds the
    // recursion on deeper nesting.
    if (depth > 4 || !r.has(offset, 6)) return;
    const uint16_t length = r.u16(offset);
    const uint16_t valueLength = r.u16(offset + 2);
    const uint16_t type = r.u16(offset + 4);
    const long long end = offset + length;
    if (length < 6 || !r.has(offset, length)) return;
    long long cursor;
    const std::string key = narrowString(r, offset + 6, end, cursor);
    cursor = alignTo4(cursor, base);
    if (depth == 3 && type == 1) {  // a String: its value is text
        long long after;
        strings[key] = narrowString(r, cursor, end, after);
        return;
    }
    // A text value's length counts two-byte units and a binary one's counts bytes, so 5 means 10
    // bytes or 5.
    cursor += type == 1 ? 2LL * valueLength : valueLength;
    cursor = alignTo4(cursor, base);
    while (cursor + 6 <= end) {
        const uint16_t childLength = r.u16(cursor);
        // A zero length would leave the cursor where it is and loop forever.
        if (childLength == 0) break;
        readBlock(r, base, cursor, depth + 1, strings);
        cursor = alignTo4(cursor + childLength, base);
    }
}

}  // namespace

bool readVersionStrings(const PeFile& file, std::map<std::string, std::string>& strings, std::string& error)
{
    strings.clear();
    if (file.resourceRva == 0) {
        error = "no resource directory";
        return false;
    }
    const Reader r{file.bytes};
    const long long root = file.offsetOf(file.resourceRva);
    // Descends type -> name -> language, taking the first entry below the
    // version type; returns the offset of the entry's data, or -1.
    auto firstEntry = [&](long long directory, bool matchVersion) -> long long {
        if (!r.has(directory, 16)) return -1;
        const int count = r.u16(directory + 12) + r.u16(directory + 14);
        for (int i = 0; i < count; ++i) {
            const long long entry = directory + 16 + 8LL * i;
            if (!r.has(entry, 8)) return -1;
            // Named entries have the top bit of this field set, so they never equal the numeric
            // type.
            if (matchVersion && r.u32(entry) != kResourceTypeVersion) continue;
            return entry;
        }
        return -1;
    };
    long long entry = firstEntry(root, true);
    // At most two steps down, name and language. A tree that reaches its data sooner is accepted;
    // one that still points to a directory afterwards is refused below.
    for (int level = 0; level < 2 && entry >= 0; ++level) {
        const uint32_t target = r.u32(entry + 4);
        if ((target & 0x80000000u) == 0) break;
        entry = firstEntry(root + (target & 0x7fffffffu), false);
    }
    if (entry < 0) {
        error = "no version resource";
        return false;
    }
    const uint32_t target = r.u32(entry + 4);
    if (target & 0x80000000u) {
        error = "malformed resource directory";
        return false;
    }
    const long long dataEntry = root + target;
    if (!r.has(dataEntry, 16)) {
        error = "malformed resource data entry";
        return false;
    }
    // Offsets inside the tree count from the resource root, but this field is a module address and
    // needs translating.
    const long long data = file.offsetOf(r.u32(dataEntry));
    const uint32_t size = r.u32(dataEntry + 4);
    if (!r.has(data, size)) {
        error = "version resource outside the file";
        return false;
    }
    // The block is its own alignment base. If several string tables hold the same key, the last
    // one read wins.
    readBlock(r, data, data, 0, strings);
    if (strings.empty()) {
        error = "version resource without strings";
        return false;
    }
    return true;
}
