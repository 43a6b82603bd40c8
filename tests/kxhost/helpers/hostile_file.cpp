// hostile_file KIND IN OUT: writes to OUT a copy of the plug-in file IN
// damaged in one way, as a broken build, download or attacker leaves it:
//   load-end             cut right after the last byte the loader maps
//                        (the last loadable segment or section): still whole
//   inside-last          cut one byte before that end: no longer whole
//   aarch64              the file header names another processor
//   table-near-2^64      the ELF program header table 8 bytes below 2^64
//   tiny-entries         (IN unused) an 80-byte ELF file of 8-byte program headers
//   strtab-outside       the dynamic section's string table far outside the image
//   symtab-outside       its symbol table far outside the image
//   hash-outside         its hash tables far outside the image
//   dynamic-unterminated its DT_NULL end overwritten
//   huge-relocations     its relocation size huge
//   needed-out-of-range  a needed library's name offset past the string table
//   overlapping-segments the second loadable segment moved over the first
// Exit status 0 when OUT was written, 2 when IN has not what KIND needs.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
T get(const Bytes& b, std::size_t at)
{
    T value;
    std::memcpy(&value, b.data() + at, sizeof value);
    return value;
}

template <typename T>
void put(Bytes& b, std::size_t at, T value)
{
    std::memcpy(b.data() + at, &value, sizeof value);
}

bool isElf(const Bytes& b)
{
    return b.size() >= 64 && std::memcmp(b.data(),
                                         "\x7f"
                                         "ELF",
                                         4) == 0;
}
bool isPe(const Bytes& b)
{
    return b.size() >= 64 && b[0] == 'M' && b[1] == 'Z';
}

struct Program {
    std::size_t header;  // where its program header is
    uint32_t type;
};

std::vector<Program> programs(const Bytes& b)
{
    std::vector<Program> all;
    const uint64_t table = get<uint64_t>(b, 32);
    const uint16_t size = get<uint16_t>(b, 54), count = get<uint16_t>(b, 56);
    for (uint16_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(table) + i * size;
        all.push_back({at, get<uint32_t>(b, at)});
    }
    return all;
}

// The end of the last range the loader maps from the file.
uint64_t loadEnd(const Bytes& b)
{
    uint64_t end = 0;
    if (isElf(b)) {
        for (const Program& p : programs(b)) {
            if (p.type != 1) continue;
            const uint64_t e = get<uint64_t>(b, p.header + 8) + get<uint64_t>(b, p.header + 32);
            if (e > end) end = e;
        }
    } else if (isPe(b)) {
        const uint32_t pe = get<uint32_t>(b, 0x3c);
        const uint16_t sections = get<uint16_t>(b, pe + 6);
        const std::size_t table = pe + 24 + get<uint16_t>(b, pe + 20);
        for (uint16_t i = 0; i < sections; ++i) {
            const std::size_t at = table + i * 40;
            const uint64_t e = uint64_t(get<uint32_t>(b, at + 20)) + get<uint32_t>(b, at + 16);
            if (get<uint32_t>(b, at + 16) > 0 && e > end) end = e;
        }
    }
    return end;
}

// The file offset of each tag of the dynamic section, in order.
std::vector<std::size_t> dynamicEntries(const Bytes& b)
{
    std::vector<std::size_t> entries;
    for (const Program& p : programs(b)) {
        if (p.type != 2) continue;
        const uint64_t offset = get<uint64_t>(b, p.header + 8), size = get<uint64_t>(b, p.header + 32);
        for (uint64_t at = offset; at + 16 <= offset + size; at += 16) entries.push_back(static_cast<std::size_t>(at));
    }
    return entries;
}

// Sets the value of every dynamic entry with one of `tags`; false if none.
bool setDynamic(Bytes& b, std::initializer_list<int64_t> tags, uint64_t value)
{
    bool any = false;
    for (std::size_t at : dynamicEntries(b)) {
        for (int64_t tag : tags) {
            if (get<int64_t>(b, at) == tag) {
                put<uint64_t>(b, at + 8, value);
                any = true;
            }
        }
    }
    return any;
}

constexpr uint64_t kFarAway = 0x7ff0000000ull;

bool damage(const std::string& kind, Bytes& b)
{
    if (kind == "load-end" || kind == "inside-last") {
        const uint64_t end = loadEnd(b);
        if (end == 0 || end > b.size()) return false;
        b.resize(static_cast<std::size_t>(kind == "load-end" ? end : end - 1));
        return true;
    }
    if (kind == "aarch64") {
        if (isElf(b))
            put<uint16_t>(b, 18, 183);
        else if (isPe(b))
            put<uint16_t>(b, get<uint32_t>(b, 0x3c) + 4, 0xaa64);
        else
            return false;
        return true;
    }
    if (kind == "tiny-entries") {
        b.assign(80, 0);
        std::memcpy(b.data(),
                    "\x7f"
                    "ELF\x02\x01\x01",
                    7);
        put<uint16_t>(b, 16, 3);   // a shared object
        put<uint16_t>(b, 18, 62);  // x86-64
        put<uint32_t>(b, 20, 1);
        put<uint64_t>(b, 32, 64);  // program headers right after the header
        put<uint16_t>(b, 52, 64);
        put<uint16_t>(b, 54, 8);  // ... of 8 bytes each
        put<uint16_t>(b, 56, 2);
        put<uint32_t>(b, 64, 1);  // the first one loadable
        return true;
    }
    if (!isElf(b)) return false;
    if (kind == "table-near-2^64") {
        put<uint64_t>(b, 32, 0xfffffffffffffff8ull);
        return true;
    }
    if (kind == "strtab-outside") return setDynamic(b, {5}, kFarAway);
    if (kind == "symtab-outside") return setDynamic(b, {6}, kFarAway);
    if (kind == "hash-outside") return setDynamic(b, {4, 0x6ffffef5}, kFarAway);
    if (kind == "huge-relocations") return setDynamic(b, {8, 2}, 0x7ffffffffff0ull);
    if (kind == "needed-out-of-range") return setDynamic(b, {1}, 0x7ffffff0ull);
    if (kind == "dynamic-unterminated") {
        bool any = false;
        for (std::size_t at : dynamicEntries(b)) {
            if (get<int64_t>(b, at) == 0) {
                put<int64_t>(b, at, 21);  // DT_DEBUG, which the loader fills in
                any = true;
            }
        }
        return any;
    }
    if (kind == "overlapping-segments") {
        std::vector<std::size_t> loads;
        for (const Program& p : programs(b))
            if (p.type == 1) loads.push_back(p.header);
        if (loads.size() < 2) return false;
        // The second segment's addresses onto the first's.
        put<uint64_t>(b, loads[1] + 16, get<uint64_t>(b, loads[0] + 16));
        put<uint64_t>(b, loads[1] + 24, get<uint64_t>(b, loads[0] + 24));
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hostile_file KIND IN OUT\n");
        return 2;
    }
    Bytes bytes;
    const std::string kind = argv[1];
    if (kind != "tiny-entries") {
        std::FILE* in = std::fopen(argv[2], "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "hostile_file: cannot open %s\n", argv[2]);
            return 2;
        }
        uint8_t chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(in);
    }
    if (!damage(kind, bytes)) {
        std::fprintf(stderr, "hostile_file: %s: nothing to damage for %s\n", argv[2], kind.c_str());
        return 2;
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "hostile_file: cannot create %s\n", argv[3]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
