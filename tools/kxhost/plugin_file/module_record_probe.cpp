/*
 * Checks the record of a loaded plug-in against the memory ranges of its image before anything
 * follows the record's pointers. mapImage, one version for Windows and one for the ELF loader,
 * fills an Image with the readable ranges; probeModuleRecord then tests the record, its two
 * functions and the server table against them. Each structure is tested for lying in the image
 * before its fields are read, so the order of the checks must stay. The first failure ends the
 * probe with its reason in `error`.
 */
#include "module_record_probe.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

// One mapped range of the plug-in's image, as the loader laid it out.
struct ImageRange {
    std::uintptr_t begin;
    std::uintptr_t end;
    bool code;
};

// Ranges are kept as the loader's headers give them and are not merged, so an object that
// straddles two neighbouring ranges counts as outside.
struct Image {
    std::vector<ImageRange> ranges;
    std::size_t recordSize = 0;  // the symbol's size where the format keeps one, else 0

    // The range holding [address, address + length), or null.
    const ImageRange* holding(const void* address, std::size_t length) const
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
        for (const ImageRange& range : ranges) {
            // Compares the length with the room left instead of adding it to the address, which
            // could wrap. In a range from 0x1000 to 0x2000, 8 bytes at 0x1ff8 fit and 16 do not.
            if (at >= range.begin && at <= range.end && length <= range.end - at) return &range;
        }
        return nullptr;
    }
    bool holdsCode(const void* address) const
    {
        const ImageRange* range = holding(address, 1);
        return range != nullptr && range->code;
    }
};

#if defined(_WIN32)

// A module handle on Windows is the address where the image is mapped, so the headers are read
// straight from memory. PE keeps no symbol size, so recordSize stays 0 and the probe skips its
// size check.
bool mapImage(const ModuleFile& module, Image& image, std::string& error)
{
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(module.library);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        error = "the loaded image has no 64-bit PE headers";
        return false;
    }
    image.ranges.push_back({base, base + nt->OptionalHeader.SizeOfHeaders, false});
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // A section without read access is left out, because a pointer into it would fault when
        // followed.
        if ((section->Characteristics & IMAGE_SCN_MEM_READ) == 0) continue;
        const std::uintptr_t begin = base + section->VirtualAddress;
        image.ranges.push_back(
            {begin, begin + section->Misc.VirtualSize, (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
    }
    return true;
}

#else

struct Search {
    std::uintptr_t loadAddress;
    const char* name;
    Image* image;
    bool found;
};

// Called by dl_iterate_phdr once for each loaded object. Returning 0 goes on to the next object;
// returning 1 ends the walk once the plug-in's segments are collected.
int collectSegments(dl_phdr_info* info, std::size_t, void* data)
{
    Search& search = *static_cast<Search*>(data);
    // The load address is the difference between the addresses in the file and those in memory, so
    // two objects can share one; the name must match as well.
    if (info->dlpi_addr != search.loadAddress || info->dlpi_name == nullptr ||
        std::strcmp(info->dlpi_name, search.name) != 0) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        // Uses the size in memory, not the size in the file, so that zero-initialised data at the
        // end of a segment counts as part of the image.
        search.image->ranges.push_back({begin, begin + segment.p_memsz, (segment.p_flags & PF_X) != 0});
    }
    search.found = true;
    return 1;
}

bool mapImage(const ModuleFile& module, Image& image, std::string& error)
{
    link_map* map = nullptr;
    if (dlinfo(module.library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        error = "the loader cannot say where the plug-in's image lies";
        return false;
    }
    Search search{static_cast<std::uintptr_t>(map->l_addr), map->l_name, &image, false};
    dl_iterate_phdr(collectSegments, &search);
    if (!search.found) {
        error = "the loader cannot say where the plug-in's image lies";
        return false;
    }
    Dl_info info;
    void* entry = nullptr;
    // dladdr1 finds the symbol nearest to the address, which may be another one that starts lower.
    // Its size is used only if it starts exactly at the record; otherwise recordSize stays 0,
    // meaning unknown.
    if (dladdr1(module.record, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != nullptr &&
        info.dli_saddr == module.record) {
        image.recordSize = static_cast<std::size_t>(static_cast<const ElfW(Sym)*>(entry)->st_size);
    }
    return true;
}

#endif

// A name the host compares: it must end inside the image, and not be
// absurdly long.
bool checkName(const Image& image, const char* name, const std::string& what, std::string& error)
{
    if (name == nullptr) return true;
    const ImageRange* range = image.holding(name, 1);
    if (range == nullptr) {
        error = what + " points outside the plug-in's image";
        return false;
    }
    // At least 1, since holding() found the first byte. The search for the terminator stops at the
    // range's end or after 4096 bytes, whichever comes first: with 10 bytes of room only 10 are
    // looked at, and the message says the name runs off the image.
    const std::size_t room = range->end - reinterpret_cast<std::uintptr_t>(name);
    constexpr std::size_t kLongestName = 4096;
    if (std::memchr(name, '\0', room < kLongestName ? room : kLongestName) == nullptr) {
        error =
            what + (room < kLongestName ? " runs off the end of the plug-in's image" : " is longer than 4096 bytes");
        return false;
    }
    return true;
}

bool checkCode(const Image& image, const void* function, const std::string& what, std::string& error)
{
    if (function == nullptr || image.holdsCode(function)) return true;
    error = what + " points outside the plug-in's code";
    return false;
}

template <typename Function>
const void* addressOf(Function function)
{
    const void* address;
    static_assert(sizeof function == sizeof address, "a function pointer the size of a data pointer");
    // Copies the pointer's bytes, since C++ does not guarantee a cast from a function pointer to a
    // data pointer on every platform.
    std::memcpy(&address, &function, sizeof address);
    return address;
}

}  // namespace

bool probeModuleRecord(const ModuleFile& module, std::string& error)
{
    Image image;
    if (!mapImage(module, image, error)) return false;
    const ModuleRecord* record = module.record;
    // Only a symbol smaller than the record is refused, as reading the record would go past its
    // end; a larger one passes.
    if (image.recordSize != 0 && image.recordSize < sizeof(ModuleRecord)) {
        error = "_mod_descrip is " + std::to_string(image.recordSize) + " bytes, smaller than a record (" +
                std::to_string(sizeof(ModuleRecord)) + " bytes)";
        return false;
    }
    if (image.holding(record, sizeof(ModuleRecord)) == nullptr) {
        error = "_mod_descrip does not lie within the plug-in's image";
        return false;
    }
    if (!checkCode(image, addressOf(record->startup), "_mod_descrip's startup function", error) ||
        !checkCode(image, addressOf(record->shutdown), "_mod_descrip's shutdown function", error)) {
        return false;
    }
    if (record->servers == nullptr) return true;
    // No real module has anywhere near this many servers; the table must
    // end (with an all-null entry) well before.
    constexpr int kLongestTable = 1024;
    // The all-null entry must come at index 1023 or before, which leaves room for at most 1023
    // servers.
    for (int i = 0; i < kLongestTable; ++i) {
        const ServerEntry* entry = record->servers + i;
        const std::string what = "server table entry " + std::to_string(i);
        if (image.holding(entry, sizeof *entry) == nullptr) {
            error = i == 0 ? "the server table points outside the plug-in's image"
                           : "the server table runs off the plug-in's image at entry " + std::to_string(i) +
                                 " without its all-null end";
            return false;
        }
        // All three pointers must be null to end the table. An entry with a null class name but an
        // activate function is not the end: its null passes checkName and its function is still
        // checked.
        if (entry->className == nullptr && entry->serverName == nullptr && entry->activate == nullptr) return true;
        if (!checkName(image, entry->className, what + "'s class name", error) ||
            !checkName(image, entry->serverName, what + "'s server name", error) ||
            !checkCode(image, addressOf(entry->activate), what + "'s activate function", error)) {
            return false;
        }
    }
    error = "the server table has no all-null end within " + std::to_string(kLongestTable) + " entries";
    return false;
}
