#include "pe_file.h"

#include <cstdio>

namespace {

struct Reader {
    const std::vector<unsigned char>& bytes;

    bool has(long long offset, long long size) const
    {
        return offset >= 0 && size >= 0 && offset + size <= static_cast<long long>(bytes.size());
    }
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

} // namespace

long long PeFile::offsetOf(uint32_t rva) const
{
    for (const PeSection& s : sections) {
        const uint32_t size = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva < s.virtualAddress + size) {
            return static_cast<long long>(s.rawOffset) + (rva - s.virtualAddress);
        }
    }
    return -1;
}

bool readPeFile(const std::string& path, PeFile& file, std::string& error)
{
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
    const long long pe = r.u32(0x3c);
    if (!r.has(pe, 24) || r.u32(pe) != 0x00004550u) {
        error = "no PE signature";
        return false;
    }
    const long long coff = pe + 4;
    file.machine = r.u16(coff);
    const uint16_t sectionCount = r.u16(coff + 2);
    file.timeDateStamp = r.u32(coff + 4);
    const uint16_t optionalSize = r.u16(coff + 16);
    file.characteristics = r.u16(coff + 18);

    const long long opt = coff + 20;
    if (!r.has(opt, optionalSize) || optionalSize < 112) {
        error = "truncated optional header";
        return false;
    }
    file.optionalMagic = r.u16(opt);
    if (file.optionalMagic != kPeOptionalMagic64) {
        error = "not a PE32+ file";
        return false;
    }
    file.entryPoint = r.u32(opt + 16);
    file.dllCharacteristics = r.u16(opt + 70);
    const uint32_t directoryCount = r.u32(opt + 108);
    auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
        rva = size = 0;
        if (index < directoryCount && 112 + 8 * (index + 1) <= optionalSize) {
            rva = r.u32(opt + 112 + 8 * index);
            size = r.u32(opt + 116 + 8 * index);
        }
    };

    const long long sectionTable = opt + optionalSize;
    if (!r.has(sectionTable, 40LL * sectionCount)) {
        error = "truncated section table";
        return false;
    }
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const long long s = sectionTable + 40LL * i;
        PeSection section;
        for (int c = 0; c < 8 && file.bytes[s + c] != 0; ++c) {
            section.name.push_back(static_cast<char>(file.bytes[s + c]));
        }
        section.virtualSize = r.u32(s + 8);
        section.virtualAddress = r.u32(s + 12);
        section.rawSize = r.u32(s + 16);
        section.rawOffset = r.u32(s + 20);
        file.sections.push_back(section);
    }

    uint32_t rva, size;
    directory(0, rva, size);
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
        for (uint32_t i = 0; i < nameCount && r.has(names + 4LL * i, 4); ++i) {
            file.exports.push_back(r.cString(file.offsetOf(r.u32(names + 4LL * i))));
        }
    }

    directory(1, rva, size);
    if (rva != 0) {
        for (long long d = file.offsetOf(rva); r.has(d, 20); d += 20) {
            const uint32_t lookup = r.u32(d) != 0 ? r.u32(d) : r.u32(d + 16);
            const uint32_t nameRva = r.u32(d + 12);
            if (lookup == 0 && nameRva == 0) {
                break;
            }
            PeImport import;
            import.dll = r.cString(file.offsetOf(nameRva));
            for (long long t = file.offsetOf(lookup); r.has(t, 8) && r.u64(t) != 0; t += 8) {
                const uint64_t thunk = r.u64(t);
                if (thunk >> 63) {
                    ++import.byOrdinal;
                } else {
                    import.names.push_back(r.cString(file.offsetOf(static_cast<uint32_t>(thunk)) + 2));
                }
            }
            file.imports.push_back(import);
        }
    }

    directory(2, file.resourceRva, file.resourceSize);
    return true;
}
